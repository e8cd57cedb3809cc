// tiff_lzw.h - the LZW coding of TIFF strips (bytes coded in codes of 9 to 12 bits, most significant
// bit first, a clear code at the start and whenever the table is full, the width switched one code
// early, an end code last), as any TIFF reader decodes it.
#ifndef AREA_SRC_TIFF_LZW_H_
#define AREA_SRC_TIFF_LZW_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace area {

// One coder for the strips of a picture; its string table is reused from strip to strip.
class TiffLzwCoder {
 public:
  TiffLzwCoder();
  // The coding of data[0..size) as one strip, valid until the next call.
  std::span<const uint8_t> EncodeStrip(const uint8_t* data, size_t size);

 private:
  // The string table: a slot holds the key of a string (its prefix code and last byte) under the
  // number of the table it belongs to, and the string's code. A slot of an older table is empty,
  // so that starting a new table clears nothing.
  static constexpr int kSlotBits = 13;
  static constexpr uint32_t kSlots = 1u << kSlotBits;
  void NewTable();
  std::vector<uint32_t> keys_;
  std::vector<uint16_t> codes_;
  std::vector<uint8_t> out_;
  uint32_t table_ = 0;
};

}  // namespace area

#endif  // AREA_SRC_TIFF_LZW_H_
