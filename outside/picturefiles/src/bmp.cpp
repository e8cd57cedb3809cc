// bmp.cpp - header checks, the file reader and the writers of BMP files.
#include "picturefiles/bmp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace picturefiles {
namespace {

// Assembles little-endian values byte by byte, so p needs no alignment.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bytes of the headers that the checks look at: file header, a 124-byte info header and the
// 16 bytes of masks after a 40-byte one.
constexpr size_t kHeadBytes = kBmpFileHeaderSize + kBmpLargestInfoHeader + 16;

// Reads exactly size bytes at an absolute offset, leaving the descriptor's file position alone.
// Short reads are continued and interrupted ones retried; reaching the end of the file early is a
// failure.
bool ReadAt(int fd, uint64_t offset, void* data, size_t size) {
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(data);
  while (done < size) {
    const ssize_t n = pread(fd, out + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

// Each field is read only after a check that its bytes are present. Results gather in a local
// layout, so the caller's stays untouched unless the answer is kOk.
BmpCheck ParseBmpHeaders(std::span<const uint8_t> head, uint64_t fileSize, const BmpRules& rules,
                         BmpLayout& layout) {
  const uint8_t* d = head.data();
  const size_t n = std::min<uint64_t>(head.size(), fileSize);
  if (n < kBmpFileHeaderSize) return BmpCheck::kRefused;
  if (d[0] != 'B' || d[1] != 'M') return BmpCheck::kNotBmp;
  // Four more bytes are needed for biSize, which decides the header form below.
  if (n < kBmpFileHeaderSize + 4) return BmpCheck::kRefused;
  BmpLayout l;
  l.fileSize = fileSize;
  std::memcpy(&l.fileHeader, d, sizeof l.fileHeader);
  l.headerSize = rules.checkHeaderSize ? U32(d + kBmpFileHeaderSize) : kBmpInfoHeaderSize;
  const bool core = l.headerSize == kBmpCoreHeaderSize;
  // Accepts exactly 12, or 40 up to largestHeader; the sizes between 13 and 39 fit neither form.
  if (core ? !rules.coreHeader
           : l.headerSize < kBmpInfoHeaderSize || l.headerSize > rules.largestHeader)
    return BmpCheck::kRefused;
  if (uint64_t(kBmpFileHeaderSize) + l.headerSize > fileSize) return BmpCheck::kRefused;
  // The whole declared header must fit in the file, but head needs only the part parsed here; the
  // tail of a longer info header is not looked at.
  const size_t fixedPart = core ? kBmpCoreHeaderSize : kBmpInfoHeaderSize;
  if (n < kBmpFileHeaderSize + fixedPart) return BmpCheck::kRefused;
  const uint8_t* h = d + kBmpFileHeaderSize;
  if (core) {
    // Core headers hold unsigned 16-bit sizes, so such a file is never top-down. The fields it
    // lacks stay 0, including biClrUsed, which then means a full palette.
    l.info.biSize = kBmpCoreHeaderSize;
    l.info.biWidth = U16(h + 4);
    l.info.biHeight = U16(h + 6);
    l.info.biPlanes = U16(h + 8);
    l.info.biBitCount = U16(h + 10);
  } else {
    std::memcpy(&l.info, h, sizeof l.info);
  }
  const BmpInfoHeader& ih = l.info;
  // Widened before the sign is removed: the lowest 32-bit height has no positive counterpart in 32
  // bits.
  const int64_t rawHeight = ih.biHeight;
  const bool negative = rawHeight < 0;
  if (negative && rules.rowOrder == BmpRowOrder::kRefuseTopDown) return BmpCheck::kRefused;
  const int64_t width = ih.biWidth, height = negative ? -rawHeight : rawHeight;
  // Under kTopDownAsBottomUp this stays false although the height was negative, so PictureRow
  // treats the rows as bottom-up.
  l.topDown = negative && rules.rowOrder == BmpRowOrder::kAsStored;
  if (rules.checkPlanes && ih.biPlanes != 1) return BmpCheck::kRefused;
  if (width <= 0 || height <= 0 || width > rules.maxSide || height > rules.maxSide ||
      width * height > rules.maxPixels)
    return BmpCheck::kRefused;
  l.bits = ih.biBitCount;
  // The limit of 32 is tested first because biBitCount can be as high as 65535, and shifting a
  // 64-bit value by 64 or more is undefined.
  if (l.bits > 32 || !(rules.depths >> l.bits & 1)) return BmpCheck::kRefused;
  l.compression = core ? kBmpRgb : ih.biCompression;
  if (l.compression == kBmpBitFields || l.compression == kBmpAlphaBitFields) {
    if (!rules.bitFields || (l.bits != 16 && l.bits != 32)) return BmpCheck::kRefused;
    // Byte 54 serves both forms: the masks follow a 40-byte header directly, and longer headers
    // keep them at the same place inside.
    const size_t at = kBmpFileHeaderSize + kBmpInfoHeaderSize;
    const size_t count = l.compression == kBmpAlphaBitFields ? 4 : 3;
    if (n < at + 4 * count) return BmpCheck::kRefused;
    for (size_t i = 0; i < count; ++i) l.masks[i] = U32(d + at + 4 * i);
  } else if (l.compression == kBmpRgb) {
    // Without explicit masks, 16-bit pixels are 5-5-5 and 32-bit pixels hold blue, green, red and
    // an unused byte. The alpha mask stays 0.
    if (l.bits == 16) {
      l.masks[0] = 0x7C00;
      l.masks[1] = 0x03E0;
      l.masks[2] = 0x001F;
    } else if (l.bits == 32) {
      l.masks[0] = 0xFF0000;
      l.masks[1] = 0xFF00;
      l.masks[2] = 0xFF;
    }
  } else {
    return BmpCheck::kRefused;  // run-length and embedded JPEG/PNG data are not read
  }
  l.width = int(width);
  l.height = int(height);
  // For example, 10 pixels of 24 bits are 240 bits, which round up to 8 words, or 32 bytes.
  l.stride = BmpStride(width, l.bits);
  const uint64_t pixelBytes = uint64_t(l.stride) * uint64_t(height);
  if (pixelBytes > rules.maxPixelBytes) return BmpCheck::kRefused;

  // The palette.
  l.paletteEntrySize = core ? 3 : 4;
  l.paletteOffset = kBmpFileHeaderSize + l.headerSize;
  const uint64_t offBits = l.fileHeader.bfOffBits;
  const uint64_t maxEntries = l.bits <= 8 ? uint64_t(1) << l.bits : 0;
  uint64_t entries = 0;
  if (rules.paletteSize == BmpPaletteSize::kUpToPixels) {
    if (l.bits <= 8) {
      // A count of 0 or one beyond the depth's maximum means the full palette, which the pixel
      // offset may then shorten. With 8 bits, a 40-byte header and bfOffBits 118, (118 - 54) / 4
      // leaves 16 entries instead of 256.
      entries = ih.biClrUsed && ih.biClrUsed <= maxEntries ? ih.biClrUsed : maxEntries;
      // Writers that leave the count at 0 with a shorter palette: the pixel offset tells its end.
      if (offBits > l.paletteOffset && (offBits - l.paletteOffset) / l.paletteEntrySize < entries)
        entries = (offBits - l.paletteOffset) / l.paletteEntrySize;
      // No entries remain when the pixels start less than one entry after the headers; an indexed
      // picture without colours is refused.
      if (entries == 0 || l.paletteOffset + entries * l.paletteEntrySize > fileSize)
        return BmpCheck::kRefused;
    }
  } else if (rules.paletteSize == BmpPaletteSize::kColoursUsed) {
    // Above 8 bits maxEntries is 0, so any non-zero count is refused in this mode.
    if (ih.biClrUsed > maxEntries) return BmpCheck::kRefused;
    entries = ih.biClrUsed ? ih.biClrUsed : maxEntries;
  }
  l.paletteEntries = int(entries);

  // The pixels.
  const uint64_t headerEnd = kBmpFileHeaderSize + uint64_t(l.headerSize);
  switch (rules.pixelStart) {
    case BmpPixelStart::kOffsetField:
      if (offBits < headerEnd) return BmpCheck::kRefused;
      l.pixelOffset = offBits;
      break;
    case BmpPixelStart::kAfterPalette: {
      // An offset pointing into the palette, or left at 0, is replaced by the palette's end.
      const uint64_t paletteEnd = l.paletteOffset + entries * uint64_t(l.paletteEntrySize);
      l.pixelOffset = offBits >= paletteEnd ? offBits : paletteEnd;
      break;
    }
    case BmpPixelStart::kAfterInfoHeader:
      l.pixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
      break;
  }
  // The first comparison keeps the unsigned subtraction from wrapping. Bytes after the pixels are
  // allowed.
  if (l.pixelOffset > fileSize || fileSize - l.pixelOffset < pixelBytes) return BmpCheck::kRefused;
  layout = l;
  return BmpCheck::kOk;
}

BmpFileReader::~BmpFileReader() {
  if (fd_ >= 0) close(fd_);
}

BmpCheck BmpFileReader::Open(const std::string& path, const BmpRules& rules) {
  // Reopening drops the earlier file first. If the new one fails, fd_ stays -1 and every read
  // method returns false, though layout_ still describes the earlier file.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Regular files only, opened without blocking: a FIFO or a device cannot hold the open.
  const int fd = platform::OpenRegularFd(path);
  if (fd < 0) return BmpCheck::kCannotOpen;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return BmpCheck::kCannotOpen;
  }
  const uint64_t fileSize = uint64_t(st.st_size);
  uint8_t head[kHeadBytes] = {};
  // A short file is read only to its end, because ReadAt would fail on a full-size request.
  const size_t want = size_t(std::min<uint64_t>(fileSize, sizeof head));
  if (!ReadAt(fd, 0, head, want)) {
    close(fd);
    return BmpCheck::kCannotOpen;
  }
  BmpLayout layout;
  const BmpCheck check = ParseBmpHeaders(std::span<const uint8_t>(head, want), fileSize, rules, layout);
  if (check != BmpCheck::kOk) {
    close(fd);
    return check;
  }
  // The reader takes over the descriptor only now; each failure path above closes it itself.
  fd_ = fd;
  layout_ = layout;
  return BmpCheck::kOk;
}

// Rows come in file order, so a caller counting from the top converts with PictureRow first. data
// must hold count * stride bytes. The sum is 64-bit so that a large count cannot overflow past the
// check.
bool BmpFileReader::ReadRows(int storedRow, int count, uint8_t* data) const {
  if (fd_ < 0 || storedRow < 0 || count < 0 || storedRow + int64_t(count) > layout_.height)
    return false;
  return ReadAt(fd_, layout_.pixelOffset + uint64_t(storedRow) * layout_.stride, data,
                size_t(count) * layout_.stride);
}

bool BmpFileReader::ReadPalette(std::vector<BmpPaletteEntry>& palette) const {
  if (fd_ < 0) return false;
  const size_t entrySize = size_t(layout_.paletteEntrySize);
  std::vector<uint8_t> raw(size_t(layout_.paletteEntries) * entrySize);
  if (!ReadAt(fd_, layout_.paletteOffset, raw.data(), raw.size())) return false;
  palette.assign(size_t(layout_.paletteEntries), BmpPaletteEntry{});
  // After a core header only blue, green and red are copied, leaving reserved at 0; four-byte
  // entries are copied whole.
  for (size_t i = 0; i < palette.size(); ++i) std::memcpy(&palette[i], &raw[i * entrySize], entrySize);
  return true;
}

bool BmpFileReader::ReadBytes(uint64_t offset, void* data, size_t size) const {
  return fd_ >= 0 && ReadAt(fd_, offset, data, size);
}

void MakeBmpHeaders(const BmpNewFile& file, BmpFileHeader& fileHeader, BmpInfoHeader& info) {
  // A 10 x 2 picture of 24 bits has a stride of 32, so 64 pixel bytes; with the pixels at 54,
  // bfSize is 118.
  const uint64_t pixelBytes = uint64_t(BmpStride(file.width, file.bits)) * uint64_t(file.height);
  const uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize +
                          uint32_t(file.paletteEntries) * uint32_t(sizeof(BmpPaletteEntry));
  fileHeader = BmpFileHeader{};
  fileHeader.bfType = kBmpSignature;
  fileHeader.bfSize = uint32_t(offset + pixelBytes);
  fileHeader.bfOffBits = offset;
  info = BmpInfoHeader{};
  info.biSize = kBmpInfoHeaderSize;
  info.biWidth = file.width;
  info.biHeight = file.height;
  info.biPlanes = 1;
  info.biBitCount = uint16_t(file.bits);
  info.biSizeImage = file.sizeImage ? uint32_t(pixelBytes) : 0;
  info.biXPelsPerMeter = file.pixelsPerMetre;
  info.biYPelsPerMeter = file.pixelsPerMetre;
  // Left at 0 otherwise; ParseBmpHeaders can still find a shorter palette's length from bfOffBits.
  if (file.coloursCounted) info.biClrUsed = info.biClrImportant = uint32_t(file.paletteEntries);
}

namespace {

// Lays the file out through put(data, size); false when put fails or the headers describe no
// picture.
bool LayOut(const BmpFileHeader& fileHeader, const BmpInfoHeader& info,
            std::span<const BmpPaletteEntry> palette, const BmpStoredRow& row,
            const uint8_t* storedRows, const std::function<bool(const void*, size_t)>& put) {
  const int64_t width = info.biWidth;
  const int64_t height = info.biHeight < 0 ? -int64_t(info.biHeight) : int64_t(info.biHeight);
  if (width <= 0 || height <= 0 || info.biBitCount == 0 || info.biBitCount > 32) return false;
  const size_t stride = BmpStride(width, info.biBitCount);
  if (!put(&fileHeader, sizeof fileHeader) || !put(&info, sizeof info) ||
      !put(palette.data(), palette.size_bytes()))
    return false;
  // Must come before the loop: callers passing storedRows give an empty row function, and calling
  // that would throw.
  if (storedRows) return put(storedRows, stride * size_t(height));
  // Asks for each row once, in file order; a null row ends the layout as a failure.
  for (int64_t r = 0; r < height; ++r) {
    const uint8_t* bytes = row(int(r));
    if (!bytes || !put(bytes, stride)) return false;
  }
  return true;
}

}  // namespace

namespace {

// Opening empties an existing file, and a failure later on can leave a partial one behind.
bool WriteFile(const std::string& path, const BmpFileHeader& fileHeader, const BmpInfoHeader& info,
               std::span<const BmpPaletteEntry> palette, const BmpStoredRow& row,
               const uint8_t* storedRows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Rows go out through a large buffer: a sheet has thousands of them.
  std::setvbuf(f, nullptr, _IOFBF, size_t(1) << 18);
  bool ok = LayOut(fileHeader, info, palette, row, storedRows, [f](const void* data, size_t size) {
    // An empty palette arrives as size 0 and counts as written.
    return size == 0 || std::fwrite(data, 1, size, f) == size;
  });
  // fclose stands on the left so that it runs even after a failed write. Buffered data may reach
  // the disk only here, so its result counts too.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

bool WriteBmpFile(const std::string& path, const BmpFileHeader& fileHeader,
                  const BmpInfoHeader& info, std::span<const BmpPaletteEntry> palette,
                  const BmpStoredRow& row) {
  return WriteFile(path, fileHeader, info, palette, row, nullptr);
}

bool WriteBmpFile(const std::string& path, const BmpFileHeader& fileHeader,
                  const BmpInfoHeader& info, std::span<const BmpPaletteEntry> palette,
                  const uint8_t* storedRows) {
  // A null pointer is refused here, since LayOut would take it as a request to use the row
  // function, which is empty in this overload.
  return storedRows && WriteFile(path, fileHeader, info, palette, nullptr, storedRows);
}

bool EncodeBmp(const BmpFileHeader& fileHeader, const BmpInfoHeader& info,
               std::span<const BmpPaletteEntry> palette, const BmpStoredRow& row,
               std::vector<uint8_t>& out) {
  // Built aside and moved out only on success, so out keeps its contents when a row is missing or
  // the headers are refused.
  std::vector<uint8_t> bytes;
  const bool ok = LayOut(fileHeader, info, palette, row, nullptr, [&bytes](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
  });
  if (ok) out = std::move(bytes);
  return ok;
}

}  // namespace picturefiles
