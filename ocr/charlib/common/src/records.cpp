// Node resets and chain release of the recognition result list.
#include "charlib/records.h"

namespace charlib {

// Tests for Hangul codes, and resets or releases the nodes of a result list; a release follows the
// next links, a region freeing its lines and a line its characters.
int IsHangulCode(std::uint16_t code) {
  const int lead = code & 0xFF;
  const int trail = code >> 8;
  return lead >= 0xB0 && lead <= 0xC9 && trail >= 0xA0 && trail <= 0xFE ? 1 : 0;
}

void InitCharNode(_charinfo* node) {
  // Fields not named here keep their values.
  node->nCand = 0;
  node->spaceKind = 0;
  node->type = 0;
  node->next = nullptr;
}

void InitLineNode(_lineinfo* node) {
  node->nChars = 0;
  node->chars = nullptr;
  node->next = nullptr;
}

void InitRegionNode(_regioninfo* node) {
  node->nLines = 0;
  node->lines = nullptr;
  node->flags = 0;
  node->next = nullptr;
}

void FreeCharList(_charinfo* first) {
  while (first) {
    // The link has to be read before its node is deleted.
    _charinfo* next = first->next;
    delete first;
    first = next;
  }
}

void FreeLineList(_lineinfo* first) {
  while (first) {
    _lineinfo* next = first->next;
    // Deleting the line first would lose the head of its characters.
    FreeCharList(first->chars);
    delete first;
    first = next;
  }
}

void FreeRegionList(_regioninfo* first) {
  while (first) {
    _regioninfo* next = first->next;
    FreeLineList(first->lines);
    delete first;
    first = next;
  }
}

}  // namespace charlib
