// WordCheck.h - the word check of the dictionary pass: a run of Hangul characters is read
// through the word trie with each character's best or second-best candidate.
//
// Index
//   KRecogContext   the part of the recognition context the word check reads (the trie)
//   SplitEnding     the stem length of a word and its last stem character
//   CheckWord       finds a reading that is a word and puts it first
//
// Notes
//  1. A known two- or three-syllable ending is stripped; a last syllable that is a particle
//     marks the word (its last character's second distance grows by 40) and the stem without
//     it is tried as well.
//  2. Stems of 2 to 5 syllables are tried in every reading of each character's best and second
//     candidates, the last syllable changing fastest; a glyph under 36 pixels high (small print)
//     adds its third candidate when that is no more than 20 above the best distance. A second
//     candidate more than 30 above its character's best distance, or a candidate without a
//     Hangul code, is never used.
//  3. On a hit, the characters read with their second or third candidate exchange its code with
//     the first (the distances stay).
//  4. SplitEnding and CheckWord are visible for the dictionary tools and tests; no caller
//     outside the library needs them.
//  5. A word that is not found, ends in no known ending and whose last syllable is read as no
//     particle with a particle second, no more than 10 behind (내용온 for 내용은), has its stem
//     without that syllable looked up; when the stem is a word, the particle is read.
//  6. The base-form check (본 read as 보, 한 as 하, followed by 다) uses a character node of
//     the call's own, linked after the stem only while it runs.
//  7. Before the formal endings 니다 and 니까 the syllable ahead carries the ending's ㅂ: a
//     reading of it with a final ㅁ gives way to its close second with ㅂ (ㅁ니다 is no Korean);
//     one with ㅂ keeps it and the stem is looked up without the ㅂ (바랍니다: 바라), or ends
//     before a carrier 습 or 입 (있습니다, 예정입니다). The carrier's reading is not exchanged.
//  8. A word that is not found, or is too long to be examined, and holds a form of 하 (하 해 했
//     한 할 함 합) with two or more syllables ahead is a verb of a noun and 하다: the syllables
//     before the first such 하 are looked up as the noun (참여합니다: 참여).
#pragma once

#include "charlib/records.h"
#include "kglyphset/WordTrie.h"

struct KRecogContext {
  TrieDictCreator* trie = nullptr;
};

constexpr int kWordCheckCannotExamine = static_cast<int>(0x80000002u);

// Returns the stem length (negative when the word ends in a particle) and sets *stemEnd.
KGLYPHSET_EXPORT int SplitEnding(_charinfo* first, _charinfo* last, _charinfo** stemEnd);
// 1 when a word was found; -1 when none; kWordCheckCannotExamine without a trie, with a null
// first or last, or a stem length outside 2..5. length 0 derives the stem from the ending.
KGLYPHSET_EXPORT int CheckWord(_charinfo* first, _charinfo* last, int length, KRecogContext* ctx);
