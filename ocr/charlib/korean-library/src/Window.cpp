// The three-slot commit window of a recognition call and the building of result characters.
#include <algorithm>
#include <cstring>
#include <new>

#include "Recognition.h"
#include "charlib/korean_classes.h"

namespace kglyphset {

// Pointers are dropped here, not freed, so pending characters must already belong to a line. The
// -1 entries make each slot read as empty, while box and dist keep old values until CommitToWindow
// fills them.
void ResetSecondStage(RecogCall& call) {
  call.waitingLine = nullptr;
  call.pendingFirst = call.pendingLast = nullptr;
  call.windowState = 0;
  call.counter = 0;
  call.lastWord = 0;
  call.splitDisabled = 0;
  call.forceMiddle = 0;
  call.noDictionary = false;
  call.direction = 'H';
  for (WindowSlot& s : call.slot) {
    for (int i = 0; i < 10; ++i) s.sorted[i] = s.committed[i] = -1;
    s.gapKind = 0;
    s.lineEnd = 0;
  }
}

// Ascending exchange sort that stops at -1 or n and moves both arrays in step. Classes {5, 9, 7,
// -1} with distances {30, 12, 20} become {9, 7, 5, -1} and {12, 20, 30}, and 3 is returned. The
// closing -1 is written at the count, so classes needs room for n + 1 entries.
int SortCandidates(std::int32_t* classes, std::int32_t* distances, int n) {
  int i = 0;
  for (; i < n && classes[i] != -1; ++i)
    for (int j = i + 1; j < n && classes[j] != -1; ++j)
      if (distances[i] > distances[j]) {
        std::swap(classes[i], classes[j]);
        std::swap(distances[i], distances[j]);
      }
  classes[i] = -1;
  return i;
}

// Emission runs one character behind: filling a slot releases the one before it, whose right
// neighbour is now known. The newest character stays in the window until another commit or a
// direct EmitCharacter call.
int CommitToWindow(RecogCall& call, const std::int32_t* classes, const std::int32_t* distances, int counter,
                   int maxCount) {
  WindowSlot& s = call.slot[counter % 3];
  int n = 0;
  for (; n < maxCount && classes[n] != -1; ++n) {
    s.sorted[n] = s.committed[n] = classes[n];
    s.dist[n] = distances[n];
    s.mark[n] = 0;
  }
  s.sorted[n] = s.committed[n] = -1;
  s.box = call.current;
  s.aux0 = n > 0 ? call.candAux[0] : 0;
  if (call.windowState != 1 && call.windowState != 2) call.windowState = 1;
  if (counter == 0) return 1;
  // Adding 2 steps back one slot without a negative remainder: counter 4 fills slot 1 and releases
  // slot 0. Sorting comes before ContextFix and emission, because EmitCharacter takes sorted[0] as
  // the best class.
  const int p = (counter + 2) % 3;
  SortCandidates(call.slot[p].sorted, call.slot[p].dist, maxCount);
  ContextFix(call, counter);
  EmitCharacter(call, p);
  return 1;
}

namespace {

constexpr char kCategories[] = "SFKHYXLBWZ";

}  // namespace

// The commonest low byte of type among the pending characters picks one letter for the whole line;
// ties go to the lower value and the higher type bits survive. The line then owns the list, so the
// pending pointers must be cleared.
void CloseWaitingLine(RecogCall& call) {
  _lineinfo* line = call.waitingLine;
  if (!line) return;
  line->chars = call.pendingFirst;
  int n = 0, counts[11] = {};
  for (_charinfo* c = call.pendingFirst; c; c = c->next) {
    ++n;
    const int v = c->type & 0xFF;
    if (v <= 10) ++counts[v];
  }
  line->nChars = static_cast<std::int16_t>(n);
  int best = 0;
  for (int v = 1; v < 10; ++v)
    if (counts[v] > counts[best]) best = v;
  for (_charinfo* c = call.pendingFirst; c; c = c->next)
    c->type = (c->type & ~0xFF) | static_cast<unsigned char>(kCategories[best]);
  call.waitingLine = nullptr;
  call.pendingFirst = call.pendingLast = nullptr;
}

void ReportLine(RecogCall& call) {
  std::string& text = *call.text;
  call.lineOut(text.data());
  char newline[] = "\n";
  call.lineOut(newline);
  text.clear();
}

// The node is linked before the waiting line closes, so it counts towards that line. ReportLine
// runs before the character's own bytes are added, so they open the next text.
void EmitCharacter(RecogCall& call, int slotIndex) {
  WindowSlot& s = call.slot[slotIndex];
  _charinfo* node = new (std::nothrow) _charinfo;
  if (node) {
    std::memset(node, 0, sizeof *node);
    charlib::InitCharNode(node);
    const BoxRecord& b = s.box;
    // In a vertical line the along axis runs down the page and across runs leftwards: leftL 100
    // with along 30 gives top 100 and bottom 129.
    if (call.lineVertical) {
      node->top = b.leftL;
      node->bottom = b.leftL + b.along - 1;
      node->right = b.topL;
      node->left = b.topL - b.across + 1;
    } else {
      node->top = b.topL;
      node->bottom = b.topL + b.across - 1;
      node->left = b.leftL;
      node->right = b.leftL + b.along - 1;
    }
    if (b.boxFlags & 0x1C) node->type |= 0x200;
    const std::int32_t best = s.sorted[0];
    if (best >= 0) {
      node->score[0] = static_cast<std::uint16_t>(s.dist[0]);
      if (s.sorted[1] != -1) {
        // Only the first score keeps its thousands, which the gap test below reads; a second
        // distance of 1040 is stored as 40.
        node->score[1] = static_cast<std::uint16_t>(s.dist[1] % 1000);
        if (s.sorted[2] != -1) node->score[2] = static_cast<std::uint16_t>(s.dist[2] % 1000);
      }
    }
    if (b.boxFlags & 0x20) node->score[0] = static_cast<std::uint16_t>(node->score[0] + 2000);
    if (b.boxFlags & 0x40) node->score[0] = static_cast<std::uint16_t>(node->score[0] + 3000);
    int n = 0;
    node->code[n++] = charlib::KoreanClassCode(best);
    for (int i = 0; i < 10 && n < 10 && s.committed[i] != -1; ++i)
      if (s.committed[i] != best) node->code[n++] = charlib::KoreanClassCode(s.committed[i]);
    node->nCand = static_cast<std::int16_t>(n);
    if (call.pendingLast)
      call.pendingLast->next = node;
    else
      call.pendingFirst = node;
    call.pendingLast = node;
  } else {
    // Out of memory: the line's pending characters go, and so does this one.
    charlib::FreeCharList(call.pendingFirst);
    call.pendingFirst = call.pendingLast = nullptr;
  }

  if (call.waitingLine) CloseWaitingLine(call);


  std::string& text = *call.text;
  if (s.lineEnd == 1) ReportLine(call);
  const std::int32_t best = s.sorted[0];
  if (best == -1 || !node) return;
  const std::uint16_t code = node->code[0];
  const std::uint8_t lead = code & 0xFF;
  const bool alnum = (lead >= '0' && lead <= '9') || (lead >= 'A' && lead <= 'Z') || (lead >= 'a' && lead <= 'z');
  // Gap kind 1 is weak evidence and needs support from the character or a score above 1000; kinds
  // 2 and up give a space unconditionally.
  if (s.gapKind == 1) {
    if (alnum || best < charlib::kKoreanFirstAscii || node->score[0] > 1000) {
      text += ' ';
      node->spaceKind = 1;
    }
  } else if (s.gapKind > 2) {
    text += ' ';
    node->spaceKind = 4;
  } else if (s.gapKind == 2) {
    text += ' ';
    node->spaceKind = 2;
  }
  if (lead == 0) return;
  text += static_cast<char>(lead);
  if (lead >= 0x80) text += static_cast<char>(code >> 8);
}

}  // namespace kglyphset
