// Node resets, chain release and copy of the recognition result list.
#include "charlib/records.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace charlib {

// Resets, frees and copies the linked result list of regions, lines and characters, and tests
// single character codes. Ownership runs downward: freeing a region frees its lines, and each line
// frees its characters. The copy leans on this, because one call on its head undoes a half-built
// list. The code test stands apart and takes the lead byte from the low half, so 0xA1B0 splits
// into lead 0xB0 and trail 0xA1 and gives 1.
int IsHangulCode(std::uint16_t code) {
  const int lead = code & 0xFF;
  const int trail = code >> 8;
  return lead >= 0xB0 && lead <= 0xC9 && trail >= 0xA0 && trail <= 0xFE ? 1 : 0;
}

void InitCharNode(_charinfo* node) {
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
    // The link is read before the delete, as the node cannot be touched afterwards.
    _charinfo* next = first->next;
    delete first;
    first = next;
  }
}

void FreeLineList(_lineinfo* first) {
  while (first) {
    _lineinfo* next = first->next;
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

_regioninfo* CopyRegionList(const _regioninfo* from) {
  _regioninfo* head = nullptr;
  // tail is the address of the link to fill next, so the first node needs no special case.
  _regioninfo** tail = &head;
  for (const _regioninfo* r = from; r; r = r->next) {
    // The braces null every link, so a partly built list can be freed at any moment.
    auto* nr = new (std::nothrow) _regioninfo{};
    if (!nr) { FreeRegionList(head); return nullptr; }
    nr->nLines = r->nLines; nr->flags = r->flags;
    nr->left = r->left; nr->top = r->top; nr->right = r->right; nr->bottom = r->bottom;
    *tail = nr;
    tail = &nr->next;
    _lineinfo** lt = &nr->lines;
    for (const _lineinfo* l = r->lines; l; l = l->next) {
      auto* nl = new (std::nothrow) _lineinfo{};
      // The current region is already linked, so freeing from head reaches it too.
      if (!nl) { FreeRegionList(head); return nullptr; }
      nl->nChars = l->nChars;
      nl->left = l->left; nl->top = l->top; nl->right = l->right; nl->bottom = l->bottom;
      *lt = nl;
      lt = &nl->next;
      _charinfo** ct = &nl->chars;
      for (const _charinfo* c = l->chars; c; c = c->next) {
        auto* nc = new (std::nothrow) _charinfo{};
        if (!nc) { FreeRegionList(head); return nullptr; }
        // Bounds the loop below to the arrays: 14 becomes 10 and -1 becomes 0.
        nc->nCand = static_cast<std::int16_t>(std::clamp<int>(c->nCand, 0, 10));
        nc->spaceKind = c->spaceKind;
        for (int i = 0; i < nc->nCand; ++i) { nc->code[i] = c->code[i]; nc->score[i] = c->score[i]; }
        nc->left = c->left; nc->top = c->top; nc->right = c->right; nc->bottom = c->bottom;
        nc->type = c->type;
        *ct = nc;
        ct = &nc->next;
      }
    }
  }
  return head;
}

}  // namespace charlib
