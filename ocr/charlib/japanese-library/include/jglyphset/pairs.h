// pairs.h - jcpost.db, the character-pair table of the Japanese character library.
//
// Index
//   PairTable          a validated table: for a character, the characters that may stand next to it
//   ParsePairTable     validates a file image; nullopt when refused
//   WritePairTable     file image of lists of neighbours per character
//
// Notes
//  1. Layout, little-endian: uint16 n; the list area of n uint16 (lists of character codes,
//     lead + 256 x trail, each ended by 0); the index of 32768 uint16. Bytes after the index are
//     ignored.
//  2. Index entry (lead AND 0x7F) x 256 + trail gives the position of a character's list in the
//     list area.
//  3. Validation: the file holds the whole list area and the whole index, and every index entry
//     points inside the list area at a list that ends (a 0) inside it.
//  4. A file with n = 0 has no list for any entry to point at and is refused; the smallest valid
//     file has n = 1, the list area [0] and an index of zeros.
//  5. The writer puts an empty list first, so characters without neighbours point at
//     position 0.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace jglyphset {

constexpr int kPairIndexEntries = 32768;

class PairTable {
 public:
  // Index entry of a character by its lead and trail byte as the class table holds them, given
  // as lead + 256 x trail (for a two-byte character its code; a one-byte character of the class
  // table has lead = trail = its ASCII code).
  static int IndexOf(std::uint16_t bytes) { return ((bytes & 0x7F) << 8) | (bytes >> 8); }
  // The list of a character: pointer to its first entry; the list ends with 0.
  const std::uint16_t* ListFor(std::uint16_t bytes) const { return &area_[index_[IndexOf(bytes)]]; }
  int ListEntries() const { return static_cast<int>(area_.size()); }

 private:
  friend std::optional<PairTable> ParsePairTable(const std::vector<std::uint8_t>& image);
  std::vector<std::uint16_t> area_;
  std::vector<std::uint16_t> index_;
};

std::optional<PairTable> ParsePairTable(const std::vector<std::uint8_t>& image);

// For each character (lead + 256 x trail, as IndexOf takes it) the codes of the characters that
// may follow it. Characters whose index entries coincide share the list of the first of them.
std::vector<std::uint8_t> WritePairTable(const std::map<std::uint16_t, std::vector<std::uint16_t>>& neighbours);

}  // namespace jglyphset
