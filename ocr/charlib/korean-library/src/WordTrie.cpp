// The word trie: reading a bound image, the builder and the double-array packer.
#include "kglyphset/WordTrie.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

// Stores a word list as a trie packed into flat arrays and looks words up in it. To build,
// OpenStore loads the text, CreateStates turns its lines into child lists, and CreateDict packs
// these into slots and writes a file, in that order; OpenTrieCreator binds such a file and
// IsWordTrieCreator walks it. One table maps syllables to offsets, and a child lies at its
// parent's base plus its offset. A bound object's tables point into the image it owns, a built one
// has separate arrays, and freeing depends on which it is.
constexpr std::uint32_t kMaxBuildStates = 65536;
constexpr std::uint32_t kMaxSlots = 0xFFFF;  // slot numbers must stay below the 0xFFFF marker
constexpr std::size_t kTableBytes = 2 * kTrieSyllables;
constexpr std::size_t kBareHeader = kTableBytes + 4;

// Copied with memcpy because the text ahead of the tables may have any length: after a text of 5
// bytes the main table starts at byte 13, where a direct 16-bit read would be misaligned.
std::uint16_t Load16(const void* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::uint32_t Load32(const void* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint16_t OffsetOf(const TrieDictCreator* t, int syllable) { return Load16(t->syllableOffsets + syllable); }
TrieItem StateAt(const TrieDictCreator* t, std::uint32_t s) {
  TrieItem item;
  std::memcpy(&item, reinterpret_cast<const unsigned char*>(t->states) + 6 * std::size_t{s}, 6);
  return item;
}

char* CopyString(const char* s) {
  if (!s) return nullptr;
  const std::size_t n = std::strlen(s);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy) std::memcpy(copy, s, n + 1);
  return copy;
}

// A bare trie at image[at]; the bytes it takes, or 0 when it does not fit or lacks a root.
std::size_t CheckBare(const char* image, std::size_t size, std::size_t at) {
  if (at > size || size - at < kBareHeader) return 0;
  const std::uint32_t n = Load32(image + at + kTableBytes);
  if (n == 0 || n > kMaxSlots) return 0;
  const std::size_t bytes = kBareHeader + 6 * std::size_t{n};
  return size - at < bytes ? 0 : bytes;
}

void BindBare(TrieDictCreator* t, char* at) {
  t->syllableOffsets = reinterpret_cast<std::uint16_t*>(at);
  t->stateCount = Load32(at + kTableBytes);
  t->states = reinterpret_cast<TrieItem*>(at + kBareHeader);
}

void ClearImageFields(TrieDictCreator* t) {
  t->syllableOffsets = nullptr;
  t->wordOffsets = nullptr;
  t->text = nullptr;
  t->states = nullptr;
}

bool ReadWholeFile(const char* path, std::vector<char>& bytes) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  file.seekg(0);
  file.read(bytes.data(), size);
  return file.gcount() == size;
}

// Next word-list line into `line`; false at the end of the list.
bool NextLine(TrieDictCreator* t, std::string& line, std::uint32_t& lineOffset) {
  if (!t->cursor || t->cursor >= t->textEnd) return false;
  const char* start = t->cursor;
  const char* p = start;
  while (p < t->textEnd && !(p[0] == '\r' && p + 1 < t->textEnd && p[1] == '\n')) ++p;
  line.assign(start, p);
  lineOffset = static_cast<std::uint32_t>(start - t->text);
  t->cursor = p < t->textEnd ? const_cast<char*>(p) + 2 : t->textEnd;
  // An empty line ends the list too: from A, an empty line and B, the builder takes just A.
  return !line.empty();
}

// A state that has its slot but whose children are still to be placed. wordEnd travels along
// because the slot's terminal field is written when the entry leaves the queue.
struct PackEntry {
  std::uint32_t slot;
  std::uint16_t state;
  bool wordEnd;
  std::int32_t children;
};

}  // namespace

// Maps the character at `at` to a table index and sets how many bytes it took. Leads from 0xB0
// count 94 codes each: B3 B2 gives 3 * 94 + 17 = 299. Leads 0xA1 to 0xAF give -1, and 0x80 to 0xA0
// give 0. A lead with no byte after it in the range is taken as a single byte. The result can
// exceed the table, so callers compare it with kTrieSyllables.
int TrieSyllableIndex(const unsigned char* text, int at, int end, int& length) {
  const unsigned lead = text[at];
  const unsigned trail = at + 1 < end ? text[at + 1] : 0;
  if (lead >= 0x80 && trail != 0) {
    length = 2;
    if (lead >= 0xB0) return static_cast<int>((lead - 0xB0) * 94 + ((trail - 0xA1) & 0xFF));
    if (lead >= 0xA1) return -1;
    return 0;
  }
  length = 1;
  return static_cast<int>(lead);
}

// Zeroes the object except lineCount and textLength. Pointers are overwritten, not freed, so it
// must own nothing yet.
int InitTrieDictCreator(TrieDictCreator* t) {
  if (!t) return -1;
  const std::int32_t lineCount = t->lineCount, textLength = t->textLength;
  std::memset(t, 0, sizeof *t);
  t->lineCount = lineCount;
  t->textLength = textLength;
  return 0;
}

int DeleteTrieDictCreator(TrieDictCreator* t) {
  if (!t) return -1;
  if (t->image) {
    delete[] t->image;
    t->image = nullptr;
    // These pointers led into the image just freed; the delete[] calls further down must find null
    // instead.
    ClearImageFields(t);
    if (t->keywordTrie) {
      // The keyword index lists lie in this image, and so do the keyword trie's tables unless
      // it holds an image of its own.
      if (!t->keywordTrie->image) ClearImageFields(t->keywordTrie);
      delete[] t->keywordIndex;
      t->keywordIndex = nullptr;
      t->keywordIndexCount = 0;
    }
  }
  if (t->childLists) {
    for (std::uint32_t s = 0; s < kMaxBuildStates; ++s) {
      if (!t->childLists[s]) continue;
      delete[] t->childLists[s]->items;
      delete t->childLists[s];
    }
    delete[] t->childLists;
  }
  delete[] t->syllableOffsets;
  delete[] t->wordOffsets;
  delete[] t->text;
  delete[] reinterpret_cast<char*>(t->states);
  DeleteTrieDictCreator(t->keywordTrie);
  if (t->keywordIndex) {
    // An index still set here was not cleared with the image above, so its lists are freed as
    // arrays of their own.
    for (int i = 0; i < t->keywordIndexCount; ++i)
      if (t->keywordIndex[i].count != 0) delete[] t->keywordIndex[i].list;
    delete[] t->keywordIndex;
  }
  delete[] t->storePath;
  delete[] t->dictPath;
  delete t;
  return 0;
}

// Takes over `image` on success and failure alike, so the caller must not free it. Mode 1 expects
// line count, text length, text, main trie, keyword trie, list count and the keyword lists, one
// after the other. Any other mode expects a bare trie at byte 0 and ignores what follows it.
int OpenTrieCreator(TrieDictCreator* t, char* image, int size, int mode) {
  if (!t || !image || size < 0) {
    delete[] image;
    return -1;
  }
  const std::size_t total = static_cast<std::size_t>(size);
  // Validate everything before binding anything.
  std::size_t at = 0, mainAt = 0, keywordAt = 0;
  std::int32_t k = 0;
  std::vector<std::size_t> listAt;
  std::vector<std::int32_t> listCount;
  bool ok = true;
  if (mode == 1) {
    ok = total >= 8;
    std::int32_t length = 0;
    if (ok) {
      length = static_cast<std::int32_t>(Load32(image + 4));
      ok = length >= 0 && total - 8 >= static_cast<std::size_t>(length);
    }
    if (ok) {
      mainAt = 8 + static_cast<std::size_t>(length);
      const std::size_t mainBytes = CheckBare(image, total, mainAt);
      keywordAt = mainAt + mainBytes;
      const std::size_t keywordBytes = mainBytes ? CheckBare(image, total, keywordAt) : 0;
      at = keywordAt + keywordBytes;
      ok = keywordBytes != 0 && total - at >= 4;
    }
    if (ok) {
      k = static_cast<std::int32_t>(Load32(image + at));
      at += 4;
      ok = k >= 0;
      for (std::int32_t i = 0; ok && i < k; ++i) {
        // Each entry takes at least its 4-byte count, so a huge k runs out of image here and never
        // reaches the allocation of k entries below.
        ok = total - at >= 4;
        if (!ok) break;
        const std::int32_t m = static_cast<std::int32_t>(Load32(image + at));
        at += 4;
        const std::size_t bytes = m > 0 ? 4 * static_cast<std::size_t>(m) : 0;
        ok = total - at >= bytes;
        listAt.push_back(at);
        listCount.push_back(m);
        at += bytes;
      }
    }
  } else {
    ok = CheckBare(image, total, 0) != 0;
  }
  // The object owns the image from here on, also when it is refused.
  if (t->image) {
    // Re-binding: nothing may keep pointing into the previous image.
    TrieDictCreator* old = t->keywordTrie;
    if (old && !old->image) ClearImageFields(old);
    delete[] t->keywordIndex;
    t->keywordIndex = nullptr;
    t->keywordIndexCount = 0;
    delete[] t->image;
    ClearImageFields(t);
  }
  t->image = image;
  if (!ok) return -1;

  if (mode != 1) {
    BindBare(t, image);
    return 0;
  }
  TrieDictCreator* keyword = new (std::nothrow) TrieDictCreator{};
  TrieKeywordEntry* index = k > 0 ? new (std::nothrow) TrieKeywordEntry[k] : nullptr;
  if (!keyword || (k > 0 && !index)) {
    delete keyword;
    delete[] index;
    return -1;
  }
  t->lineCount = static_cast<std::int32_t>(Load32(image));
  t->textLength = static_cast<std::int32_t>(Load32(image + 4));
  t->text = image + 8;
  t->cursor = t->text;
  t->textEnd = t->text + t->textLength;
  BindBare(t, image + mainAt);
  BindBare(keyword, image + keywordAt);
  DeleteTrieDictCreator(t->keywordTrie);
  t->keywordTrie = keyword;
  delete[] t->keywordIndex;
  t->keywordIndex = index;
  t->keywordIndexCount = k;
  for (std::int32_t i = 0; i < k; ++i) {
    // The lists lie in the image; their counts are read through the same byte copies.
    index[i].count = listCount[i];
    index[i].list = listCount[i] > 0 ? reinterpret_cast<std::int32_t*>(image + listAt[i]) : nullptr;
  }
  return 0;
}

int OpenTrieCreator(TrieDictCreator* t, const char* path, int mode) {
  if (!t || !path) return -1;
  delete[] t->dictPath;
  t->dictPath = CopyString(path);
  std::vector<char> bytes;
  try {
    if (!ReadWholeFile(path, bytes)) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (bytes.size() > 0x7FFFFFFF) return -1;
  char* image = new (std::nothrow) char[bytes.size() + 1];
  if (!image) return -1;
  std::memcpy(image, bytes.data(), bytes.size());
  return OpenTrieCreator(t, image, static_cast<int>(bytes.size()), mode);
}

// Binds the main dictionary, then puts the trie from keywordPath in place of the one inside it;
// the main file's keyword index stays. If the second file fails, the result is -1 but t remains
// bound to the main dictionary with its own keyword trie.
int OpenTrieCreator(TrieDictCreator* t, const char* mainPath, const char* keywordPath) {
  if (OpenTrieCreator(t, mainPath, 1) != 0) return -1;
  TrieDictCreator* keyword = new (std::nothrow) TrieDictCreator{};
  if (!keyword) return -1;
  const int result = OpenTrieCreator(keyword, keywordPath, 0);
  if (result != 0) {
    DeleteTrieDictCreator(keyword);
    return -1;
  }
  TrieDictCreator* old = t->keywordTrie;
  // The old trie's tables lie in the main image, which stays in use; without this, its deletion
  // would pass pointers into that image to delete[].
  if (old && !old->image) ClearImageFields(old);
  DeleteTrieDictCreator(old);
  t->keywordTrie = keyword;
  return result;
}

// Returns 1 for a whole word and -1 otherwise, also for a mere prefix. With 가나 and 가다 in the list,
// the offsets of 가, 나 and 다 are 0, 1 and 2: 가다 goes from the root to slot 1 + 0 = 1, whose base is
// 1, then to slot 1 + 2 = 3, a leaf. `item` receives a pointer into the trie's own table, not a
// copy.
int IsWordTrieCreator(TrieDictCreator* t, const char* text, int byteLength, TrieItem** item) {
  if (!t || !text || !t->syllableOffsets || !t->states || t->stateCount == 0) return -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // The root's base is taken as 1 without reading it: CreateDict places the root's children first,
  // in empty slots, and its search starts at 1.
  std::uint32_t s = 0, base = 1;
  int at = 0;
  while (at < byteLength) {
    int length = 1;
    const int index = TrieSyllableIndex(bytes, at, byteLength, length);
    at += length;
    if (index < 0 || index >= kTrieSyllables) continue;
    const std::uint16_t offset = OffsetOf(t, index);
    if (offset == 0xFFFF) return -1;
    const std::uint32_t next = base + offset;
    // Two parents may share a base, so the check field must name the slot just left. A leaf's base
    // is 0xFFFF, which puts any further step at or past stateCount and ends the walk.
    if (next >= t->stateCount || StateAt(t, next).check != s) return -1;
    s = next;
    base = StateAt(t, s).base;
  }
  if (s == 0) return -1;
  const TrieItem end = StateAt(t, s);
  // CreateDict sets terminal to 1 only for words that continue into longer ones; a leaf is known
  // by its base of 0xFFFF.
  if (end.terminal != 1 && end.base != 0xFFFF) return -1;
  if (item) *item = reinterpret_cast<TrieItem*>(reinterpret_cast<unsigned char*>(t->states) + 6 * std::size_t{s});
  return 1;
}

int IsWordTrieCreator(TrieDictCreator* t, const char* text, int byteLength) {
  return IsWordTrieCreator(t, text, byteLength, nullptr);
}

int IsWordWithKeyWordIndex(TrieDictCreator*, char*, int, int*, int& count) {
  if (count > 0) count = 0;
  return 0;
}

// Loads the word list for CreateStates and sets the cursor to its start. An empty file is refused.
// The text has no closing zero; textEnd marks its end.
int OpenStore(TrieDictCreator* t, const char* path) {
  if (!t || !path) return -1;
  delete[] t->storePath;
  t->storePath = CopyString(path);
  std::vector<char> bytes;
  try {
    if (!ReadWholeFile(path, bytes) || bytes.empty() || bytes.size() > 0x7FFFFFFF) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  char* text = new (std::nothrow) char[bytes.size()];
  if (!text) return -1;
  std::memcpy(text, bytes.data(), bytes.size());
  if (!t->image) delete[] t->text;  // a text inside a dictionary image belongs to the image
  t->text = text;
  t->textLength = static_cast<std::int32_t>(bytes.size());
  t->cursor = text;
  t->textEnd = text + bytes.size();
  return 0;
}

// Turns the text from the cursor on into numbered states, with 0 as the root. Once childLists is
// allocated a further call is refused, even if the build failed.
int CreateStates(TrieDictCreator* t) {
  // States are built once, on an object that holds no dictionary image.
  if (!t || t->image || t->childLists) return -1;
  t->childLists = new (std::nothrow) TrieChildList*[kMaxBuildStates]();
  if (!t->childLists) return -1;
  delete[] t->wordOffsets;
  t->wordOffsets = new (std::nothrow) std::uint32_t[kMaxBuildStates]();
  if (!t->wordOffsets) return -1;
  delete[] t->syllableOffsets;
  t->syllableOffsets = new (std::nothrow) std::uint16_t[kTrieSyllables];
  if (!t->syllableOffsets) return -1;
  std::memset(t->syllableOffsets, 0xFF, kTableBytes);
  t->lineCount = 0;
  std::uint32_t nextState = 1;
  std::uint16_t nextOffset = 0;
  const bool noteOffsets = t->keywordTrie != nullptr;
  std::string line;
  std::uint32_t lineOffset = 0;

  auto offsetFor = [&](int syllable) {
    // Offsets are handed out in order of first use, so a newly seen syllable gets the largest so
    // far.
    if (t->syllableOffsets[syllable] == 0xFFFF) t->syllableOffsets[syllable] = nextOffset++;
    return t->syllableOffsets[syllable];
  };
  // With a keyword trie present, a word's end state records where its line starts in the text, and
  // the later line wins for a word listed twice. Without one it records 0.
  auto noteEnd = [&](std::uint32_t state) { t->wordOffsets[state] = noteOffsets ? lineOffset : 0; };
  auto newList = [&](std::uint32_t state, TrieBuildItem item) {
    auto* list = new (std::nothrow) TrieChildList{new (std::nothrow) TrieBuildItem[1]{item}, 1};
    if (!list || !list->items) {
      delete list;
      return false;
    }
    t->childLists[state] = list;
    return true;
  };

  while (NextLine(t, line, lineOffset)) {
    ++t->lineCount;
    if (line.size() > static_cast<std::size_t>(kTrieMaxLine)) continue;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const int end = static_cast<int>(line.size());
    int at = 0;
    std::uint32_t state = 0;
    // Walk down the existing states.
    while (t->childLists[state] && at < end) {
      int length = 1;
      const int syllable = TrieSyllableIndex(bytes, at, end, length);
      at += length;
      if (syllable < 0 || syllable >= kTrieSyllables) continue;
      const bool last = at >= end;
      const std::uint16_t offset = offsetFor(syllable);
      TrieChildList* list = t->childLists[state];
      // The list is ordered by offset, not by syllable number, and CreateDict relies on the last
      // item having the largest offset. The search finds the syllable or the place to insert it.
      int lo = 0, hi = list->count;
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (t->syllableOffsets[list->items[mid].syllable] < offset) lo = mid + 1;
        else hi = mid;
      }
      if (lo < list->count && list->items[lo].syllable == syllable) {
        if (last) {
          list->items[lo].wordEnd = 1;
          noteEnd(list->items[lo].child);
          break;
        }
        state = list->items[lo].child;
        continue;
      }
      // State numbers are stored in 16 bits and index arrays of kMaxBuildStates entries, so 65535
      // is the last one.
      if (nextState >= kMaxBuildStates) return -1;
      auto* items = new (std::nothrow) TrieBuildItem[list->count + 1];
      if (!items) return -1;
      std::copy(list->items, list->items + lo, items);
      items[lo] = {static_cast<std::uint16_t>(syllable), static_cast<std::uint16_t>(last),
                   static_cast<std::uint16_t>(nextState)};
      std::copy(list->items + lo, list->items + list->count, items + lo + 1);
      delete[] list->items;
      list->items = items;
      ++list->count;
      state = nextState++;
      if (last) noteEnd(state);
      break;
    }
    // Append the rest as a chain of new states.
    while (at < end) {
      int length = 1;
      const int syllable = TrieSyllableIndex(bytes, at, end, length);
      at += length;
      if (syllable < 0 || syllable >= kTrieSyllables) continue;
      const bool last = at >= end;
      if (nextState >= kMaxBuildStates) return -1;
      offsetFor(syllable);
      if (!newList(state, {static_cast<std::uint16_t>(syllable), static_cast<std::uint16_t>(last),
                           static_cast<std::uint16_t>(nextState)}))
        return -1;
      state = nextState++;
      if (last) noteEnd(state);
    }
  }
  t->stateCount = nextState;
  return 0;
}

// Gives states their slots and bases and writes the layout OpenTrieCreator reads. Success is 1,
// not the 0 of the other steps. For 가나 and 가다 the root gets base 1 and 가 slot 1; 가 also gets base
// 1, with 나 in slot 2 and 다 in slot 3, so 4 slots are written.
int CreateDict(TrieDictCreator* t, const char* path) {
  if (!t || !path || !t->childLists || !t->syllableOffsets || t->stateCount == 0) return -1;
  std::vector<TrieItem> slots;
  try {
    // A base of 0 marks a free slot; used slots hold a real base of 1 or more, or 0xFFFF.
    slots.assign(4 * std::size_t{t->stateCount}, TrieItem{0, 0, 0, 0});
    slots[0] = {0xFFFF, 0xFFFF, 0xFF, 0};
    std::uint32_t minBase = 1, highest = 0;
    std::vector<PackEntry> queue;
    PackEntry current{0, 0, false, 0};
    for (;;) {
      const TrieChildList* list = t->childLists[current.state];
      if (!list || list->count == 0) {
        // Only the root of an empty list gets here.
        slots[current.slot].base = 1;
        slots[current.slot].terminal = current.wordEnd ? 1 : 0xFF;
      } else {
        const std::uint32_t maxOff = t->syllableOffsets[list->items[list->count - 1].syllable];
        // Slots beyond `highest` are free, so the search below ends at base highest + 1 at the
        // latest. This makes room for that base plus the largest offset.
        if (maxOff + highest + 1 >= slots.size()) slots.resize(maxOff + highest + 1 + 128, TrieItem{0, 0, 0, 0});
        std::uint32_t b = minBase;
        for (int i = 0; i < list->count;) {
          if (slots[b + t->syllableOffsets[list->items[i].syllable]].base != 0) {
            ++b;
            i = 0;
          } else {
            ++i;
          }
        }
        // Base and check are 16 bits wide and 0xFFFF marks a leaf, so a trie that would need that
        // slot is refused.
        if (b + maxOff >= kMaxSlots) return -1;
        slots[current.slot].base = static_cast<std::uint16_t>(b);
        slots[current.slot].terminal = current.wordEnd ? 1 : 0xFF;
        // After a search that ran 300 or more past its start, later ones begin 3 higher: with
        // minBase 1 and b 301, the next starts at 4. This gives up a few gaps for shorter
        // searches.
        if (b - minBase >= 300) minBase += 3;
        for (int i = 0; i < list->count; ++i) {
          const TrieBuildItem& child = list->items[i];
          const std::uint32_t slot = b + t->syllableOffsets[child.syllable];
          slots[slot] = {0xFFFF, static_cast<std::uint16_t>(current.slot), 0xFF, 0};
          const TrieChildList* grand = t->childLists[child.child];
          if (!grand || grand->count == 0) continue;
          const PackEntry entry{slot, child.child, child.wordEnd != 0, grand->count};
          // Longer child lists come first, since they need more free slots at once; a new entry
          // goes ahead of those with the same count.
          auto pos = queue.begin();
          while (pos != queue.end() && pos->children > entry.children) ++pos;
          queue.insert(pos, entry);
        }
        if (maxOff + b > highest) highest = maxOff + b;
      }
      if (queue.empty()) break;
      current = queue.front();
      queue.erase(queue.begin());
    }

    std::string out;
    auto put32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    // A keyword trie selects the mode 1 layout; without one the file is a bare trie.
    const bool main = t->keywordTrie != nullptr;
    if (main) {
      put32(static_cast<std::uint32_t>(t->lineCount));
      put32(static_cast<std::uint32_t>(t->textLength));
      out.append(t->text ? t->text : "", t->text ? static_cast<std::size_t>(t->textLength) : 0);
    }
    out.append(reinterpret_cast<const char*>(t->syllableOffsets), kTableBytes);
    put32(highest + 1);
    out.append(reinterpret_cast<const char*>(slots.data()), 6 * (std::size_t{highest} + 1));
    if (main) {
      const TrieDictCreator* k = t->keywordTrie;
      if (k->syllableOffsets && k->states) {
        out.append(reinterpret_cast<const char*>(k->syllableOffsets), kTableBytes);
        put32(k->stateCount);
        out.append(reinterpret_cast<const char*>(k->states), 6 * std::size_t{k->stateCount});
      }
      if (t->keywordIndex) {
        put32(static_cast<std::uint32_t>(t->keywordIndexCount));
        for (int i = 0; i < t->keywordIndexCount; ++i) {
          const std::int32_t m = t->keywordIndex[i].count;
          put32(static_cast<std::uint32_t>(m));
          if (m > 0 && t->keywordIndex[i].list)
            out.append(reinterpret_cast<const char*>(t->keywordIndex[i].list), 4 * std::size_t(m));
        }
      }
    }
    // The data goes to a neighbouring file that is renamed at the end, so a failed write does not
    // leave `path` half written.
    const std::string temp = std::string(path) + ".tmp";
    {
      std::ofstream file(temp, std::ios::binary | std::ios::trunc);
      if (!file) return -1;
      file.write(out.data(), static_cast<std::streamsize>(out.size()));
      // Closing flushes the buffer, so a late write error still shows in the test that follows.
      file.close();
      if (!file) {
        std::remove(temp.c_str());
        return -1;
      }
    }
    if (std::rename(temp.c_str(), path) != 0) {
      std::remove(temp.c_str());
      return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}
