// kelist.h - turning a Hunspell Korean word list into the CR LF EUC-KR list the word-trie
// builder reads.
//
// Index
//   ComposeHangul       conjoining jamo (U+1100..) composed into syllables (U+AC00..)
//   ReadHunspellWords   the words of a .dic file that are made only of KS X 1001 syllables
//   SelectWords         the words the budget of trie states holds
//
// Notes
//  1. A .dic line is "word/flags"; its first line is a count and is skipped. Words come as
//     UTF-8, possibly decomposed; they are composed and converted to EUC-KR, and kept only when
//     every character is one of the 2350 KS X 1001 Hangul syllables.
//  2. The trie holds at most 65536 build states; SelectWords keeps, while the states they need
//     stay within the budget, the words of two syllables, then those of three to five (the
//     other lengths the word check looks up) that add one state, two states and so on, then
//     the others, each group in code order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelist {

std::u32string ComposeHangul(const std::u32string& text);
// EUC-KR words, sorted and without repeats; empty when the file cannot be read.
std::vector<std::string> ReadHunspellWords(const std::string& path);
std::vector<std::string> SelectWords(const std::vector<std::string>& words, std::size_t maxStates);

}  // namespace kelist
