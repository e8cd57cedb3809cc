// prune.cpp - noisy and enclosed lines taken out of a Japanese recognition result.
#include "prune.h"

namespace rowsplit::japanese {

// A character counts as doubtful once, for a poor best score or for a box under 10 in either
// direction. Lines of 10 characters or fewer are not judged; of 12, at least 10 must be doubtful.
bool IsNoisyLine(const _lineinfo* line) {
  if (!line || line->nChars <= 10) return false;
  int doubtful = 0;
  for (const _charinfo* c = line->chars; c; c = c->next) {
    if (c->nCand > 0 && c->score[0] > 120) ++doubtful;
    else if (c->bottom - c->top < 10 || c->right - c->left < 10) ++doubtful;
  }
  return doubtful > (3 * line->nChars) / 4;
}

namespace {

void FreeLine(_lineinfo* line) {
  // Cuts the link first, because FreeLineList() takes a list and would otherwise receive the lines
  // that follow too.
  line->next = nullptr;
  charlib::FreeLineList(line);
}

// Unlinks `line` from region r and frees it.
void DropLine(_regioninfo* r, _lineinfo* line) {
  for (_lineinfo** p = &r->lines; *p; p = &(*p)->next)
    if (*p == line) {
      *p = line->next;
      FreeLine(line);
      --r->nLines;
      return;
    }
}

}  // namespace

void PruneRecognizedLines(_regioninfo* result) {
  for (_regioninfo* r = result; r; r = r->next) {
    if (r->nLines > 3 && r->lines) {
      if (IsNoisyLine(r->lines)) DropLine(r, r->lines);
      // Looked up after the first drop, since the head may have changed.
      _lineinfo* last = r->lines;
      while (last && last->next) last = last->next;
      if (last && IsNoisyLine(last)) DropLine(r, last);
    }
  }
  for (_regioninfo* r = result; r; r = r->next) {
    if (r->nLines < 2) continue;
    bool vertical = r->flags & 1;
    for (_lineinfo* L = r->lines; L;) {
      // Saved before the inner loop, which may free L.
      _lineinfo* nextL = L->next;
      bool small = L->bottom - L->top < 40 || L->right - L->left < 40;
      if (small && L->nChars <= 2) {
        for (_lineinfo* C = r->lines; C; C = C->next) {
          if (C == L) continue;
          if (!vertical) {
            // Only the rows are compared, not the columns. The break is needed because L is gone
            // after the drop.
            if (L->top >= C->top && L->bottom <= C->bottom) { DropLine(r, L); break; }
            // Ends the search at the first line wholly below L, which relies on lines listed from
            // top to bottom; the vertical branch likewise relies on right to left.
            if (L->bottom < C->top) break;
          } else {
            if (L->left >= C->left && L->right <= C->right) { DropLine(r, L); break; }
            if (C->right < L->left) break;
          }
        }
      }
      L = nextL;
    }
  }
}

}  // namespace rowsplit::japanese
