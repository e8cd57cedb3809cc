// kelist.h - turning a Hunspell Korean word list into the CR LF EUC-KR list the word-trie
// builder reads, and counting how often running text uses its words.
//
// Index
//   ComposeHangul       conjoining jamo (U+1100..) composed into syllables (U+AC00..)
//   ReadHunspellWords   the words of a .dic file that are made only of KS X 1001 syllables
//   WordUse             how many runs of a text each dictionary word begins
//   CountWordUse        adds the runs of one UTF-8 text to a WordUse
//   WriteWordUse        the table of a WordUse: "count word" lines, most used first
//   ReadWordUse         the words of such a table, most used first
//   SelectWords         the words the budget of trie states holds
//
// Notes
//  1. A .dic line is "word/flags"; its first line is a count and is skipped. Words come as
//     UTF-8, possibly decomposed; they are composed and converted to EUC-KR, and kept only when
//     every character is one of the 2350 KS X 1001 Hangul syllables.
//  2. The trie holds at most 65536 build states; SelectWords keeps, while the states they need
//     stay within the budget, the words of the ranked list that are in the dictionary, most
//     used first; then the words of two syllables, then those of three to five (the other
//     lengths the word check looks up) that add one state, two states and so on, then the
//     others, each group in code order.
//  3. A run is a stretch of KS X 1001 Hangul syllables; any other character, and a syllable
//     outside KS X 1001, ends it. A run counts once, for the longest dictionary word of two or
//     more syllables it begins with (도서관에서 for 도서관, 사용자가 for 사용자): Korean
//     writes a noun and its particles or endings as one run, and the longest word is its stem.
//  4. A word-use table is UTF-8; lines starting with '#' are comments. Words of a table that
//     are not made of KS X 1001 syllables, and lines without a count, are skipped; a word keeps
//     its first line's count; words of equal counts keep their table order.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kelist {

std::u32string ComposeHangul(const std::u32string& text);
// EUC-KR words, sorted and without repeats; empty when the file cannot be read.
std::vector<std::string> ReadHunspellWords(const std::string& path);

// EUC-KR word -> the runs it begins.
using WordUse = std::map<std::string, std::size_t>;
// `dictionary`: EUC-KR words, sorted (as ReadHunspellWords gives them).
void CountWordUse(const std::string& utf8, const std::vector<std::string>& dictionary, WordUse& use);
// Words used at least `minCount` times, by count and then in code order; false when the stream fails.
bool WriteWordUse(const WordUse& use, std::size_t minCount, std::ostream& out);
// EUC-KR words, most used first; empty when the file cannot be read.
std::vector<std::string> ReadWordUse(const std::string& path);

// `ranked`: EUC-KR words, most used first (may hold words that `words` does not).
std::vector<std::string> SelectWords(const std::vector<std::string>& words, std::size_t maxStates,
                                     const std::vector<std::string>& ranked = {});

}  // namespace kelist
