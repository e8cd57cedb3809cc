// JpegDecoder.cpp - CRgbPicture::DecodeJpeg: the library's own baseline JPEG decoder.
//
//   JpegBitReader      bytes of the marker segments and bits of the entropy-coded data
//   Marker handlers    frame (C0), Huffman (C4), quantisation (DB), restart interval (DD),
//                      number of lines (DC), application 0 (E0), end (D9), scan (DA)
//   BuildHuffman       canonical codes from the 16 counts
//   DecodeBlock        DC and AC coefficients, dequantisation, inverse DCT
//   ColourMcu          samples repeated over the pixels they cover, YCbCr to RGB
#include <algorithm>
#include <cmath>
#include <cstring>

#include "RgbPicture.h"

namespace titleseek {

// Indexed by a coefficient's place in the stream, giving row * 8 + column in the block: entry 2 is
// 8, which is row 1, column 0. DecodeBlock uses it to undo the zigzag order before the inverse
// transform.
const uint8_t kZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

constexpr double kPi = 3.1415925;  // the decoder's own value of pi
// Also sets the size of the colour tables below, through kMcuSide.
constexpr int kMaxSamplingFactor = 4;
// A Huffman symbol can be any byte up to 255; this bound on DC sizes keeps the shifts in ReadBits
// and Extend within an int.
constexpr int kMaxDcSize = 15;

// One position serves both byte and bit reads. Bit reading starts with an empty bit buffer once
// Scan has consumed the scan header. The buffer is borrowed and must outlive the reader.
class JpegBitReader {
 public:
  JpegBitReader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

  bool ReadByte(int& value) {
    if (position_ >= length_) return valid_ = false;
    value = bytes_[position_++];
    return true;
  }
  // High byte first: 01 2C reads as 300. The value is left alone when either byte is missing.
  bool Read16(int& value) {
    int hi = 0, lo = 0;
    if (!ReadByte(hi) || !ReadByte(lo)) return false;
    value = hi << 8 | lo;
    return true;
  }
  // Every read checks the end before it advances, so position_ stays at or below length_ and the
  // difference cannot wrap.
  size_t Remaining() const { return length_ - position_; }
  // Goes byte by byte so that each step is checked against the end.
  bool Skip(int count) {
    int ignored = 0;
    for (int i = 0; i < count; ++i) {
      if (!ReadByte(ignored)) return false;
    }
    return true;
  }

  // Entropy-coded data: most significant bit first; FF must be followed by 00, which is skipped.
  bool ReadBit(int& bit) {
    // bitPosition_ counts the unread bits of current_; at 0 the next byte is loaded. A failed load
    // does not advance, so later calls fail at the same place.
    if (bitPosition_ == 0) {
      if (position_ >= length_) return valid_ = false;
      current_ = bytes_[position_];
      step_ = 1;
      if (current_ == 0xFF) {
        if (position_ + 1 >= length_ || bytes_[position_ + 1] != 0x00) return valid_ = false;
        step_ = 2;
      }
      position_ += step_;
      bitPosition_ = 8;
    }
    --bitPosition_;
    bit = (current_ >> bitPosition_) & 1;
    return true;
  }
  // Bits 1, 0, 1 give 5. A count of 0 succeeds with the value 0 and consumes nothing.
  bool ReadBits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      int bit = 0;
      if (!ReadBit(bit)) return false;
      value = value << 1 | bit;
    }
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t position_ = 0;
  size_t length_;
  int bitPosition_ = 0;
  bool valid_ = true;
  int current_ = 0;
  int step_ = 1;
};

// A value of size bits whose top bit is 0 is negative.
int Extend(int value, int size) {
  // A size of 0 carries no bits, and the shift below would be by -1.
  if (size == 0) return 0;
  // With size 3, the bits 101 stay 5, while 010 becomes 2 - 7 = -5.
  return (value >> (size - 1)) != 0 ? value : value - ((1 << size) - 1);
}

// Codes of one length are consecutive, and the first code of the next length is the following code
// doubled. With no codes of length 1, one of length 2 and five of length 3, length 2 holds code 0
// and length 3 holds codes 2 to 6, with firstIndex 1. The caller must have set symbolCount.
bool BuildHuffman(JpegHuffmanTable& t) {
  int code = 0, index = 0;
  for (int length = 1; length <= 16; ++length) {
    const int count = t.counts[length - 1];
    t.firstIndex[length] = index;
    if (count == 0) {
      t.firstCode[length] = code;
      // Every code is greater than -1, so DecodeSymbol moves on to the next length.
      t.lastCode[length] = -1;
    } else {
      t.firstCode[length] = code;
      t.lastCode[length] = code + count - 1;
      if (t.lastCode[length] >= (1 << length)) return false;  // over-full code tree
    }
    code += count;
    index += count;
    code <<= 1;
  }
  return index == t.symbolCount;
}

// Lengthens the code bit by bit until it is within the last code of its length. With the table
// traced at BuildHuffman, the bits 100 pass lengths 1 and 2 and stop at length 3 with code 4,
// which is symbol index 1 + 4 - 2 = 3.
bool DecodeSymbol(JpegBitReader& reader, const JpegHuffmanTable& t, int& symbol) {
  int code = 0, bit = 0;
  if (!reader.ReadBit(bit)) return false;
  code = bit;
  int length = 1;
  while (code > t.lastCode[length]) {
    if (length == 16) return false;  // a code longer than 16 bits
    if (!reader.ReadBit(bit)) return false;
    code = code << 1 | bit;
    ++length;
  }
  const int index = t.firstIndex[length] + code - t.firstCode[length];
  if (index < 0 || index >= t.symbolCount) return false;
  symbol = t.symbols[index];
  return true;
}

// Serves one decoding. Run walks the markers, the handlers gather frame and tables in the
// picture's jpeg state, and the scan handler decodes the pixels from them, so what a scan uses
// must come before it in the file.
class Decoder {
 public:
  Decoder(CRgbPicture& picture, const uint8_t* bytes, size_t length)
      : p_(picture), s_(picture.jpeg), reader_(bytes, length), bytes_(bytes), length_(length) {}

  int Run() {
    if (length_ < 2 || bytes_[0] != 0xFF || bytes_[1] != 0xD8) return 0;
    ResetTables();
    if (!reader_.Skip(2)) return 0;
    for (;;) {
      int byte = 0;
      if (!reader_.ReadByte(byte)) return 0;
      if (byte == 0xFF) {
        // The flag survives a run of FF fill bytes; the first other byte after them is the marker
        // code.
        s_.markerFlag = true;
        continue;
      }
      // Bytes of segments without a handler are passed over here one at a time.
      if (!s_.markerFlag) continue;
      s_.markerFlag = false;
      switch (byte) {
        case 0xC0: if (!Frame()) return 0; break;
        case 0xC4: if (!Huffman()) return 0; break;
        case 0xDB: if (!Quantisation()) return 0; break;
        case 0xDD: if (!reader_.Skip(2) || !reader_.Read16(s_.restartInterval)) return 0; break;
        case 0xDC: if (!Lines()) return 0; break;
        case 0xE0: if (!Application0()) return 0; break;
        // The end of the image before any scan means there is nothing to decode.
        case 0xD9: return 0;
        // The first scan decides the result, and nothing after it is read.
        case 0xDA: return Scan();
        default: break;
      }
    }
  }

 private:
  // The state lives in the picture and may hold values from an earlier decoding; clearing the
  // defined flags keeps a scan from using tables its own file never supplied.
  void ResetTables() {
    s_.markerFlag = false;
    s_.height = s_.width = s_.componentCount = 0;
    for (auto& c : s_.components) c = JpegComponent{};
    for (bool& d : s_.quantDefined) d = false;
    for (auto& t : s_.dcTables) t.defined = false;
    for (auto& t : s_.acTables) t.defined = false;
    s_.restartInterval = 0;
    for (int u = 0; u < 8; ++u) {
      for (int k = 0; k < 8; ++k) {
        // These are the factors of the orthonormal 8-point cosine transform; for u = 0 the factor
        // is sqrt(2) / 4, about 0.3536.
        const double b = u == 0 ? std::sqrt(2.0) / 4 : std::cos((2 * k + 1) * u * kPi / 16) / 2;
        s_.basis[u][k] = b;
        // The same values with the indices swapped, so that the column pass of InverseDct reads
        // them in sequence.
        s_.basisTransposed[k][u] = b;
      }
    }
  }

  bool Frame() {
    int precision = 0, count = 0;
    if (!reader_.Skip(2) || !reader_.ReadByte(precision) || precision != 8) return false;
    // The height comes before the width in the segment. A height of 0 is accepted here because
    // Lines may supply it before the scan.
    if (!reader_.Read16(s_.height) || !reader_.Read16(s_.width) || !reader_.ReadByte(count)) {
      return false;
    }
    if (count < 1 || count > kMaxJpegComponents) return false;
    s_.componentCount = count;
    for (int i = 0; i < count; ++i) {
      JpegComponent& c = s_.components[i];
      int sampling = 0;
      if (!reader_.ReadByte(c.id) || !reader_.ReadByte(sampling) || !reader_.ReadByte(c.quant)) {
        return false;
      }
      // A sampling byte of 21 hex means h = 2 and v = 1. The ranges are checked later, in
      // SamplingSupported.
      c.h = sampling >> 4;
      c.v = sampling & 0x0F;
      if (c.quant > 3) return false;
    }
    return true;
  }

  bool Huffman() {
    int classAndId = 0;
    if (!reader_.Skip(2) || !reader_.ReadByte(classAndId)) return false;
    const int id = classAndId & 0x0F;
    if (id > 1) return false;
    JpegHuffmanTable& t = (classAndId >> 4) == 0 ? s_.dcTables[id] : s_.acTables[id];
    t.defined = false;
    int total = 0;
    for (int i = 0; i < 16; ++i) {
      int count = 0;
      if (!reader_.ReadByte(count)) return false;
      t.counts[i] = uint8_t(count);
      total += count;
    }
    // Sixteen counts can add up to 4080, so the total is checked before any symbol is stored.
    if (total > 256) return false;
    for (int i = 0; i < total; ++i) {
      int symbol = 0;
      if (!reader_.ReadByte(symbol)) return false;
      t.symbols[i] = uint8_t(symbol);
    }
    // Must precede BuildHuffman, which compares its own total with it.
    t.symbolCount = total;
    if (!BuildHuffman(t)) return false;
    t.defined = true;
    return true;
  }

  bool Quantisation() {
    int precisionAndId = 0;
    if (!reader_.Skip(2) || !reader_.ReadByte(precisionAndId)) return false;
    if ((precisionAndId >> 4) != 0) return false;  // 16-bit entries
    const int id = precisionAndId & 0x0F;
    if (id > 3) return false;
    for (int i = 0; i < 64; ++i) {
      int q = 0;
      if (!reader_.ReadByte(q)) return false;
      // The factors stay in the file's zigzag order, and DecodeBlock multiplies before it
      // reorders.
      s_.quant[id][i] = uint8_t(q);
    }
    s_.quantDefined[id] = true;
    return true;
  }

  bool Lines() {
    int lines = 0;
    if (!reader_.Skip(2) || !reader_.Read16(lines)) return false;
    // A height given by the frame wins; the segment matters only when the frame left it at 0.
    if (s_.height == 0) s_.height = lines;
    return true;
  }

  bool Application0() {
    int id[4] = {};
    if (!reader_.Skip(2)) return false;
    for (int& b : id) {
      if (!reader_.ReadByte(b)) return false;
    }
    return id[0] == 'J' || id[1] == 'F' || id[2] == 'I' || id[3] == 'F';
  }

  int Scan() {
    // A scan needs a frame: a height set by a number-of-lines segment alone is not one.
    if (!reader_.Skip(2) || s_.height == 0 || s_.componentCount == 0) return 0;
    int count = 0;
    // All components of the frame must be interleaved in this one scan.
    if (!reader_.ReadByte(count) || count != s_.componentCount) return 0;
    for (int i = 0; i < count; ++i) {
      int selector = 0, tables = 0;
      if (!reader_.ReadByte(selector) || !reader_.ReadByte(tables)) return 0;
      JpegComponent* match = nullptr;
      for (int k = 0; k < s_.componentCount && match == nullptr; ++k) {
        if (s_.components[k].id == selector) match = &s_.components[k];
      }
      if (match == nullptr) return 0;
      // The high half of the byte names the DC table, the low half the AC table. They are stored
      // in the component, so they move with it when DecodeScan sorts.
      match->dc = tables >> 4;
      match->ac = tables & 0x0F;
    }
    // Passes the spectral range and approximation bytes, which baseline decoding does not need;
    // the entropy-coded data starts right after them.
    if (!reader_.Skip(3)) return 0;
    return DecodeScan() ? 1 : 0;
  }

  // Has to pass before anything divides by the sampling factors, stores blocks or looks up tables.
  bool SamplingSupported(int hMax, int vMax) const {
    for (int k = 0; k < s_.componentCount; ++k) {
      const JpegComponent& c = s_.components[k];
      if (c.h < 1 || c.v < 1 || c.h > kMaxSamplingFactor || c.v > kMaxSamplingFactor) return false;
      // Block row r and column col go to slot v * r + col, so the highest slot plus one is v * (v
      // - 1) + h: 3 for h = 1 and v = 2, 4 for 2 x 2.
      if (c.v * (c.v - 1) + c.h > kBlockSlots) return false;
      // Each sample must cover a whole number of pixels; a factor of 2 beside a maximum of 3 is
      // refused.
      if (hMax % c.h != 0 || vMax % c.v != 0) return false;
      // The table numbers are tested first, because the checks after them use the numbers as array
      // indices.
      if (c.dc > 1 || c.ac > 1 || !s_.dcTables[c.dc].defined || !s_.acTables[c.ac].defined ||
          !s_.quantDefined[c.quant]) {
        return false;
      }
    }
    return true;
  }

  bool DecodeScan() {
    // From here on the position decides a component's role: first luminance, then Cb, then Cr. It
    // is also the order in which the blocks of an MCU are read.
    std::stable_sort(s_.components, s_.components + s_.componentCount,
                     [](const JpegComponent& a, const JpegComponent& b) { return a.id < b.id; });
    int hMax = 0, vMax = 0;
    for (int k = 0; k < s_.componentCount; ++k) {
      hMax = std::max(hMax, s_.components[k].h);
      vMax = std::max(vMax, s_.components[k].v);
    }
    if (!SamplingSupported(hMax, vMax)) return false;
    s_.mcuWidth = 8 * hMax;
    s_.mcuHeight = 8 * vMax;
    // Rounds up, since the data holds whole MCUs even at the edges: a width of 100 with 16-pixel
    // MCUs gives 115 / 16 = 7 across.
    const int across = (s_.width + s_.mcuWidth - 1) / s_.mcuWidth;
    const int down = (s_.height + s_.mcuHeight - 1) / s_.mcuHeight;
    s_.mcuCount = across * down;
    // Every block takes two bits at least (a DC and an end-of-block code): a frame that declares
    // more blocks than the rest of the file can hold is refused before its picture is made.
    int64_t blocksPerMcu = 0;
    for (int k = 0; k < s_.componentCount; ++k) blocksPerMcu += s_.components[k].h * s_.components[k].v;
    // For 1600 x 1200 with 2 x 2 luminance and single chroma blocks there are 7500 MCUs of 6
    // blocks, so at least 90000 bits, or 11250 bytes, must remain.
    if (int64_t(s_.mcuCount) * blocksPerMcu * 2 > int64_t(reader_.Remaining()) * 8) return false;
    if (p_.Create(s_.width, s_.height) == 0) return false;
    PrepareColourTables(hMax, vMax);
    for (auto& prediction : s_.dcPrediction) prediction = 0;
    double scratch[64];
    for (s_.mcuCounter = 0; s_.mcuCounter < s_.mcuCount; ++s_.mcuCounter) {
      for (int k = 0; k < s_.componentCount; ++k) {
        const JpegComponent& c = s_.components[k];
        for (int r = 0; r < c.v; ++r) {
          for (int col = 0; col < c.h; ++col) {
            // Blocks of a component past the third add nothing to the colour, but their bits must
            // still be consumed to reach the next block.
            double* out = k < 3 ? s_.samples[k][c.v * r + col] : scratch;
            if (!DecodeBlock(c, s_.dcPrediction[k], out)) return false;
          }
        }
      }
      // With 7 MCUs across and a size of 16 x 16, MCU 9 lies in column 2 of row 1, so its corner
      // is at (32, 16).
      ColourMcu((s_.mcuCounter % across) * s_.mcuWidth, (s_.mcuCounter / across) * s_.mcuHeight);
    }
    return true;
  }

  bool DecodeBlock(const JpegComponent& c, int64_t& prediction, double* out) {
    int zigzag[64] = {};
    int size = 0, bits = 0;
    if (!DecodeSymbol(reader_, s_.dcTables[c.dc], size) || size > kMaxDcSize) return false;
    if (!reader_.ReadBits(size, bits)) return false;
    // The stream holds differences, so the sum carries over to the component's next block. It is
    // 64 bits wide so that many large differences cannot overflow it.
    prediction += Extend(bits, size);
    const int64_t dc = prediction;
    const JpegHuffmanTable& ac = s_.acTables[c.ac];
    for (int k = 1; k < 64;) {
      int symbol = 0;
      if (!DecodeSymbol(reader_, ac, symbol)) return false;
      // End of block: the remaining coefficients keep the zeros they started with.
      if (symbol == 0x00) break;
      if (symbol == 0xF0) {
        // A run of sixteen zeros may end exactly at 64, from k = 48, but not beyond it.
        if (k + 16 > 64) return false;
        k += 16;
        continue;
      }
      // Symbol 23 hex skips two zeros and then reads a 3-bit value, so from k = 1 the value lands
      // at 3.
      const int run = symbol >> 4, acSize = symbol & 0x0F;
      if (acSize == 0) return false;
      k += run;
      if (k > 63) return false;  // a coefficient past the 64th
      if (!reader_.ReadBits(acSize, bits)) return false;
      zigzag[k++] = Extend(bits, acSize);
    }
    double natural[64] = {};
    const uint8_t* q = s_.quant[c.quant];
    natural[0] = double(dc) * q[0];
    for (int i = 1; i < 64; ++i) natural[kZigzagToNatural[i]] = double(zigzag[i]) * q[i];
    InverseDct(natural, out);
    return true;
  }

  // out(y, x) = sum over v, u of basis[v][y] basis[u][x] F(v, u), plus 128: rows first, then
  // columns. Zero coefficients add exact zeros, so they are skipped without changing a sum.
  void InverseDct(const double* f, double* out) const {
    double rows[64];
    bool rowUsed[8];
    for (int v = 0; v < 8; ++v) {
      const double* fv = f + v * 8;
      rowUsed[v] = false;
      for (int u = 0; u < 8; ++u) rowUsed[v] = rowUsed[v] || fv[u] != 0;
      for (int x = 0; x < 8; ++x) {
        double sum = 0;
        if (rowUsed[v]) {
          for (int u = 0; u < 8; ++u) {
            if (fv[u] != 0) sum += fv[u] * s_.basis[u][x];
          }
        }
        rows[v * 8 + x] = sum;
      }
    }
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double sum = 0;
        for (int v = 0; v < 8; ++v) {
          if (rowUsed[v]) sum += s_.basisTransposed[y][v] * rows[v * 8 + x];
        }
        // A block with only a DC value of 80 gives 80 / 8 = 10 everywhere, so 138 after the shift.
        // The result can leave 0 to 255 and is clamped only after the colour conversion.
        out[y * 8 + x] = sum + 128.0;
      }
    }
  }

  // The limits come first because converting a double outside int's range is undefined. The
  // fraction is dropped, not rounded: 200.9 becomes 200.
  static int Channel(double value) {
    if (value < 0) return 0;
    if (value > 255) return 255;
    return int(value);
  }

  // Where each MCU column and row finds its sample, per component: the block slot's column and
  // row parts and the position inside the block. They depend on the position in the MCU only.
  void PrepareColourTables(int hMax, int vMax) {
    for (int k = 0; k < 3 && k < s_.componentCount; ++k) {
      const JpegComponent& c = s_.components[k];
      for (int x = 0; x < s_.mcuWidth; ++x) {
        // With hMax 2, a component with h = 2 finds pixel 13 in slot 1, column 5; one with h = 1
        // finds pixel 5 in slot 0, column 2, since each sample covers two pixels.
        slotOfColumn_[k][x] = x / (8 * hMax / c.h);
        blockColumn_[k][x] = (x / (hMax / c.h)) % 8;
      }
      for (int y = 0; y < s_.mcuHeight; ++y) {
        // The factor c.v repeats the slot formula of DecodeScan; the two must change together.
        slotOfRow_[k][y] = (y / (8 * vMax / c.v)) * c.v;
        blockRow_[k][y] = (y / (vMax / c.v)) % 8;
      }
    }
  }

  void ColourMcu(int left, int top) {
    const int colourComponents = std::min(s_.componentCount, 3);
    // Edge MCUs reach past the picture, and the extra pixels are dropped here.
    for (int y = 0; y < s_.mcuHeight && top + y < s_.height; ++y) {
      for (int x = 0; x < s_.mcuWidth && left + x < s_.width; ++x) {
        // A missing component stays at 128, which makes its chroma term 0, so a one-component file
        // comes out grey.
        double sample[3] = {128.0, 128.0, 128.0};
        for (int k = 0; k < colourComponents; ++k) {
          const int slot = slotOfRow_[k][y] + slotOfColumn_[k][x];
          sample[k] = s_.samples[k][slot][blockRow_[k][y] * 8 + blockColumn_[k][x]];
        }
        const double yy = sample[0], cb = sample[1] - 128.0, cr = sample[2] - 128.0;
        // With Y 100, Cb 128 and Cr 228, cr is 100: red is 240, green 28 and blue 100, packed
        // below as 641CF0 hex with red in the lowest byte.
        const int red = Channel(yy + 1.402 * cr);
        const int green = Channel(yy - 0.34414 * cb - 0.71414 * cr);
        const int blue = Channel(yy + 1.772 * cb);
        p_.SetPixel(left + x, top + y, uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16);
      }
    }
  }

  static constexpr int kMcuSide = 8 * kMaxSamplingFactor;
  int slotOfColumn_[3][kMcuSide] = {};
  int blockColumn_[3][kMcuSide] = {};
  int slotOfRow_[3][kMcuSide] = {};
  int blockRow_[3][kMcuSide] = {};
  CRgbPicture& p_;
  JpegDecoderState& s_;
  JpegBitReader reader_;
  const uint8_t* bytes_;
  size_t length_;
};

}  // namespace

int CRgbPicture::DecodeJpeg(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr) return 0;
  const int result = Decoder(*this, bytes, length).Run();
  // A scan can fail after the picture was created and partly filled, so it is released and no
  // half-decoded picture remains. A null pointer returns earlier and leaves the picture as it was.
  if (result == 0) Release();
  return result;
}

}  // namespace titleseek
