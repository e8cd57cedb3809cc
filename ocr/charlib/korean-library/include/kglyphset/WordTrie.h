// WordTrie.h - the Korean word trie of KGLYPHSET.dll: a double array over Hangul syllables,
// its builder from a word list and its reader (Kelistksc.db is a bare trie file).
//
// Index
//   TrieItem, TrieDictCreator       one packed state; the object every function works on
//   InitTrieDictCreator             empties an object
//   DeleteTrieDictCreator           releases an object and everything it owns
//   OpenTrieCreator (3 forms)       binds a dictionary from memory, a file, or two files
//   IsWordTrieCreator (2 forms)     looks a text up
//   IsWordWithKeyWordIndex          keyword lookup (reports no hits)
//   OpenStore / CreateStates / CreateDict   build a dictionary file from a word list
//   TrieSyllableIndex               the syllable index of the character at a position
//
// Notes
//  1. Files are little-endian. A bare trie: 2350 uint16 syllable offsets, uint32 n, n states
//     of 6 bytes. A main dictionary: int32 line count, int32 text length L, L bytes of word
//     list, the main bare trie, the keyword bare trie, int32 k and k entries of {int32 m, m int32}.
//  2. Syllable index: lead 0xB0 or more with a non-zero trail: (lead - 0xB0) x 94 +
//     ((trail - 0xA1) mod 256); leads 0xA1..0xAF (symbols) have none; leads 0x80..0xA0 give 0;
//     a one-byte character gives its byte value. Only 0..2349 take part; others are skipped.
//  3. Every dictionary image is validated before it is bound: the counts must fit the bytes
//     present, and the trie must hold its root. A refused image leaves the object without a
//     trie, and a lookup on an object without a trie answers -1.
//  4. Reads from an image go through byte copies, so a table may sit at any offset.
//  5. The word list has one word per CR LF line; the list ends at the first empty line or at
//     the end of the text (a last line without CR LF counts).
//  6. A word-list line longer than 255 bytes is not built. More than 65536 build states, or a
//     packed array beyond 65535 slots (base and check are 16-bit), make CreateStates or
//     CreateDict fail.
//  7. OpenStore returns -1 when the word list cannot be read; CreateDict returns 1 when the
//     file was written and -1 otherwise, writing a temporary file that replaces the target only
//     when complete.
//  8. The object is allocated by the caller with operator new (the library and its callers
//     share one allocator); DeleteTrieDictCreator deletes it.
#pragma once

#include <cstdint>

#define KGLYPHSET_EXPORT __attribute__((visibility("default")))

struct TrieItem {
  std::uint16_t base;   // child range start; 0xFFFF: no children
  std::uint16_t check;  // parent state; 0xFFFF in the root
  std::uint8_t terminal;  // 1: a word ends here; 0xFF otherwise
  std::uint8_t reserved;
};
static_assert(sizeof(TrieItem) == 6, "a packed state is 6 bytes");

struct TrieBuildItem {
  std::uint16_t syllable;
  std::uint16_t wordEnd;
  std::uint16_t child;
};

struct TrieChildList {
  TrieBuildItem* items;
  std::int32_t count;
};

struct TrieKeywordEntry {
  std::int32_t* list;
  std::int32_t count;
};

struct TrieDictCreator {
  TrieChildList** childLists;       // build only: one per build state
  std::uint16_t* syllableOffsets;   // built, or inside the image
  std::uint32_t stateCount;
  std::int32_t lineCount;
  std::uint32_t* wordOffsets;       // build only
  char* text;                       // the word list
  std::int32_t textLength;
  char* cursor;
  char* textEnd;
  TrieItem* states;                 // inside the image
  TrieDictCreator* keywordTrie;
  TrieKeywordEntry* keywordIndex;
  std::int32_t keywordIndexCount;
  char* storePath;
  char* dictPath;
  char* image;                      // the dictionary file image, owned
};

constexpr int kTrieSyllables = 2350;
constexpr int kTrieMaxLine = 255;

KGLYPHSET_EXPORT int InitTrieDictCreator(TrieDictCreator* t);
KGLYPHSET_EXPORT int DeleteTrieDictCreator(TrieDictCreator* t);
// Takes the image over (it must come from new[]); size is the number of bytes it holds. Returns
// 0, or -1 when the image is refused.
KGLYPHSET_EXPORT int OpenTrieCreator(TrieDictCreator* t, char* image, int size, int mode);
KGLYPHSET_EXPORT int OpenTrieCreator(TrieDictCreator* t, const char* path, int mode);
KGLYPHSET_EXPORT int OpenTrieCreator(TrieDictCreator* t, const char* mainPath, const char* keywordPath);
KGLYPHSET_EXPORT int IsWordTrieCreator(TrieDictCreator* t, const char* text, int byteLength, TrieItem** item);
KGLYPHSET_EXPORT int IsWordTrieCreator(TrieDictCreator* t, const char* text, int byteLength);
KGLYPHSET_EXPORT int IsWordWithKeyWordIndex(TrieDictCreator* t, char* text, int byteLength, int* hits, int& count);
KGLYPHSET_EXPORT int OpenStore(TrieDictCreator* t, const char* path);
KGLYPHSET_EXPORT int CreateStates(TrieDictCreator* t);
KGLYPHSET_EXPORT int CreateDict(TrieDictCreator* t, const char* path);

// Syllable index of the character at text[at] (bytes up to end); sets `length` to the bytes
// it takes. -1 when the character has no index.
KGLYPHSET_EXPORT int TrieSyllableIndex(const unsigned char* text, int at, int end, int& length);
