// tiff_lzw.cpp - the LZW coding of TIFF strips.
//
// libtiff's own coder takes about one and a half times as long on a grainy grey page, and the
// deskewed page the engine saves is such a page; the codes are the same.
#include "tiff_lzw.h"

#include <algorithm>

namespace area {
namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstCode = 258;
// The table is started again when the next code would be 4094, as TIFF readers expect.
constexpr uint32_t kLastCode = 4094;
constexpr int kMinBits = 9;
// The number of a table is kept in the bits of a key above its 20 bits of prefix and byte.
constexpr uint32_t kKeyBits = 20;
constexpr uint32_t kTables = 1u << (32 - kKeyBits);

// Codes of up to 12 bits, most significant bit first, gathered in a word and written four bytes
// at a time.
class CodeWriter {
 public:
  explicit CodeWriter(uint8_t* out) : out_(out) {}
  void Put(uint32_t code, int bits) {
    word_ = (word_ << bits) | code;
    pending_ += bits;
    if (pending_ >= 32) {
      pending_ -= 32;
      const auto v = uint32_t(word_ >> pending_);
      out_[0] = uint8_t(v >> 24);
      out_[1] = uint8_t(v >> 16);
      out_[2] = uint8_t(v >> 8);
      out_[3] = uint8_t(v);
      out_ += 4;
    }
  }
  // Writes what is left, the last byte filled with zero bits; returns the end of the output.
  uint8_t* Finish() {
    while (pending_ >= 8) {
      pending_ -= 8;
      *out_++ = uint8_t(word_ >> pending_);
    }
    if (pending_ > 0) *out_++ = uint8_t(word_ << (8 - pending_));
    pending_ = 0;
    return out_;
  }

 private:
  uint8_t* out_;
  uint64_t word_ = 0;
  int pending_ = 0;
};

}  // namespace

TiffLzwCoder::TiffLzwCoder() : keys_(kSlots, 0), codes_(kSlots, 0) {}

void TiffLzwCoder::NewTable() {
  if (++table_ == kTables) {
    std::fill(keys_.begin(), keys_.end(), 0u);
    table_ = 1;
  }
}

std::span<const uint8_t> TiffLzwCoder::EncodeStrip(const uint8_t* data, size_t size) {
  // At most one code a byte and one clear code every 3836 codes, none over 12 bits: two bytes a
  // byte of input with room for the codes around them.
  if (out_.size() < 2 * size + 16) out_.resize(2 * size + 16);
  CodeWriter writer(out_.data());
  int bits = kMinBits;
  uint32_t next = kFirstCode;
  NewTable();
  writer.Put(kClear, bits);
  if (size == 0) {
    writer.Put(kEnd, bits);
    return {out_.data(), size_t(writer.Finish() - out_.data())};
  }
  uint32_t* const keys = keys_.data();
  uint16_t* const codes = codes_.data();
  constexpr uint32_t kTableMask = ~((1u << kKeyBits) - 1);
  uint32_t tag = table_ << kKeyBits;
  uint32_t current = data[0];
  for (size_t i = 1; i < size; ++i) {
    // The string of the current code and the next byte: known, or a new code.
    const uint32_t string = (current << 8) | data[i];
    const uint32_t key = tag | string;
    uint32_t slot = (string * 2654435761u) >> (32 - kSlotBits);
    bool known = false;
    for (;;) {
      const uint32_t held = keys[slot];
      if (held == key) {
        known = true;
        break;
      }
      if ((held & kTableMask) != tag) break;
      slot = (slot + 1) & (kSlots - 1);
    }
    if (known) {
      current = codes[slot];
      continue;
    }
    writer.Put(current, bits);
    keys[slot] = key;
    codes[slot] = uint16_t(next++);
    current = data[i];
    if (next == kLastCode) {
      writer.Put(kClear, bits);
      NewTable();
      tag = table_ << kKeyBits;
      next = kFirstCode;
      bits = kMinBits;
    } else if (next > (1u << bits) - 1) {
      ++bits;
    }
  }
  writer.Put(current, bits);
  // A reader adds a table entry for the last code too, and so may widen its codes before the end
  // code.
  ++next;
  if (next == kLastCode) {
    writer.Put(kClear, bits);
    bits = kMinBits;
  } else if (next > (1u << bits) - 1) {
    ++bits;
  }
  writer.Put(kEnd, bits);
  return {out_.data(), size_t(writer.Finish() - out_.data())};
}

}  // namespace area
