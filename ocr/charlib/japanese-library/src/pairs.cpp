// jcpost.db: the validating reader and the writer.
#include "jglyphset/pairs.h"

namespace jglyphset {
namespace {

// Low byte first. There is no bounds check, so the caller must know that at + 1 lies inside the
// buffer.
std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

// Reads a count n, n area words and the index words. Each index entry must lead to a list closed
// by a 0 inside the area, so a walk to the terminator stays within it.
std::optional<PairTable> ParsePairTable(const std::vector<std::uint8_t>& image) {
  if (image.size() < 2) return std::nullopt;
  const std::size_t n = Get16(image, 0);
  if (n == 0 || image.size() < 2 + 2 * n + 2 * std::size_t(kPairIndexEntries)) return std::nullopt;
  PairTable t;
  t.area_.resize(n);
  for (std::size_t i = 0; i < n; ++i) t.area_[i] = Get16(image, 2 + 2 * i);
  // endsBy[i]: a 0 stands at i or after it inside the area.
  std::vector<bool> ends(n, false);
  bool seen = false;
  // Going backwards settles every position in one pass: for {0, 5, 0, 7} positions 0 to 2 are
  // closed, 3 is not.
  for (std::size_t i = n; i-- > 0;) {
    if (t.area_[i] == 0) seen = true;
    ends[i] = seen;
  }
  t.index_.resize(kPairIndexEntries);
  for (int e = 0; e < kPairIndexEntries; ++e) {
    const std::uint16_t at = Get16(image, 2 + 2 * n + 2 * std::size_t(e));
    if (at >= n || !ends[at]) return std::nullopt;
    t.index_[e] = at;
  }
  return t;
}

// Area word 0 is a lone terminator, so index entries left at 0 mean an empty list.
std::vector<std::uint8_t> WritePairTable(const std::map<std::uint16_t, std::vector<std::uint16_t>>& neighbours) {
  std::vector<std::uint16_t> area = {0};
  std::vector<std::uint16_t> index(kPairIndexEntries, 0);
  std::vector<bool> taken(kPairIndexEntries, false);
  for (const auto& [code, list] : neighbours) {
    const int e = PairTable::IndexOf(code);
    // If several codes share an index entry, the lowest code with a non-empty list keeps it.
    if (taken[e] || list.empty()) continue;
    if (area.size() + list.size() + 1 > 0xFFFF) break;  // the count is 16 bits
    taken[e] = true;
    index[e] = static_cast<std::uint16_t>(area.size());
    // Zeros are dropped because a 0 would end the list early.
    for (std::uint16_t c : list)
      if (c != 0) area.push_back(c);
    area.push_back(0);
  }
  std::vector<std::uint8_t> out;
  out.reserve(2 + 2 * (area.size() + index.size()));
  Put16(out, static_cast<std::uint16_t>(area.size()));
  for (auto v : area) Put16(out, v);
  for (auto v : index) Put16(out, v);
  return out;
}

}  // namespace jglyphset
