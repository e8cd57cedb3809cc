// PrintedForms.h - how the paste cards print a person's texts.
//
//   SpaceName      the name for the card's narrow name strip, two bytes a line: blanks removed,
//                  at most four pairs (a two-byte character or two one-byte ones, "Robert" gives
//                  "Ro be rt") with a blank between each two; "" gives " ", one pair gets a
//                  trailing blank
//   BreakCode      the code, trimmed, with a blank after its first n bytes (a code of n bytes or
//                  fewer gets a trailing blank)
//   BreakAuxText   an auxiliary text, trimmed: unchanged up to 16 bytes, else a blank after as
//                  many whole characters as 18 bytes hold (17 or 18)
//
// Notes
//  1. Texts are GBK bytes. Every break and cut falls between characters, never inside one: a
//     two-byte character is a lead byte 0x81..0xFE with the byte after it.
//  2. The forms are made when a card is drawn; the print set keeps the values as imported, so a
//     second print run of the same set prints the same texts and codes.
#pragma once

#include <string>

namespace cardprint {

std::string SpaceName(const std::string& gbk);
std::string BreakCode(const std::string& gbk, size_t n);
std::string BreakAuxText(const std::string& gbk);

}  // namespace cardprint
