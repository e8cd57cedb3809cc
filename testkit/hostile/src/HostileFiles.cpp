// HostileFiles.cpp - the hostile files of the test kit.
#include "testkit/HostileFiles.h"

#include <sys/resource.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace testkit::hostile {
namespace {

// Builds small JPEG, BMP and PDF files in memory, either well-formed or with headers and nesting
// that ask far more of a reader than their size suggests. SmallJpeg encodes through libjpeg, and
// JpegDeclaring patches the size in its finished bytes. The BMP makers write fields at fixed
// offsets into a zeroed buffer, so a field left out reads as zero. PdfStrokingLines wraps its
// contents with PdfStream and hands them to PdfOfObjects, which numbers objects by position. No
// state lasts between calls.
struct JpegError {
  // Must stay the first member: libjpeg passes OnJpegError a pointer to mgr, and the cast back to
  // JpegError needs both to share one address.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// leaves the C frames at once and SmallJpeg throws in its own frame.
[[noreturn]] void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void Put16Be(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

void Put32Le(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> SmallJpeg(int width, int height, bool progressive, int quality,
                               bool fullColour) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      // Ramps from 0 to 255 across the width: at width 16, x = 8 gives 136 and x = 15 gives 255. A
      // width of one divides by 1 instead of 0.
      p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
      p[2] = uint8_t((x + y) * 4);
    }
  jpeg_compress_struct info;
  JpegError err;
  // Set before jpeg_create_compress, which can itself report an error. jpeg_std_error fills in
  // every callback, so the own error_exit has to follow it.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw std::runtime_error("JPEG encoding failed");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads in_color_space, so that comes first; it also resets quality, sampling and scan script,
  // so those are set after it.
  jpeg_set_defaults(&info);
  // TRUE keeps quantiser entries within 255 as baseline needs; larger ones would change the frame
  // marker from C0, which JpegDeclaring looks for.
  jpeg_set_quality(&info, quality, TRUE);
  if (fullColour)
    for (int c = 0; c < info.num_components; ++c)
      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[size_t(info.next_scanline) * size_t(width) * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The buffer and size are final only after jpeg_finish_compress. libjpeg allocates the buffer
  // with malloc and leaves it to the caller, hence the copy and free.
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<uint8_t> JpegDeclaring(uint16_t width, uint16_t height, bool progressive,
                                   bool fullColour) {
  std::vector<uint8_t> jpeg = SmallJpeg(16, 16, progressive, 90, fullColour);
  // Markers up to the frame header: FF xx, a two-byte length, the segment.
  for (size_t at = 2; at + 9 < jpeg.size();) {
    if (jpeg[at] != 0xFF) break;
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xC0 || marker == 0xC2) {
      Put16Be(jpeg, at + 5, height);  // FF Cn, length (2), precision (1), height, width
      Put16Be(jpeg, at + 7, width);
      return jpeg;
    }
    // The length counts its own two bytes but not the marker's: a segment of length 16 at 2 leads
    // to 20.
    at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  throw std::runtime_error("no frame header in the encoded JPEG");
}

std::vector<uint8_t> BmpHeadersOnly(int32_t width, int32_t height) {
  std::vector<uint8_t> b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  // File size and pixel offset are both 54, so the pixels would begin exactly where the file ends.
  Put32Le(b, 2, 54);
  Put32Le(b, 10, 54);
  Put32Le(b, 14, 40);
  Put32Le(b, 18, uint32_t(width));
  Put32Le(b, 22, uint32_t(height));
  b[26] = 1;   // planes
  b[28] = 24;  // bits per pixel
  return b;
}

// Lays out file header, info header, masks, palette and rows in that order. The form is not
// checked, so bits and headerSize must be among those BmpForm lists; a core header ignores topDown
// and bitFields.
std::vector<uint8_t> SmallBmp(int width, int height, const BmpForm& form) {
  const bool core = form.headerSize == 12;
  const bool indexed = form.bits <= 8;
  const uint32_t paletteEntries = indexed ? 1u << form.bits : 0;
  const uint32_t entrySize = core ? 3 : 4;
  // Only the 40-byte header needs extra room for masks. Longer ones hold them inside, at the same
  // file offset 54, so one write below serves both.
  const uint32_t masks = form.bitFields && form.headerSize == 40 ? 12 : 0;
  const uint32_t offset = 14 + form.headerSize + masks + paletteEntries * entrySize;
  // Rows are padded to four bytes: 5 pixels of 24 bits make 120 bits, and (120 + 31) / 32 * 4 = 16
  // bytes.
  const size_t stride = (size_t(width) * size_t(form.bits) + 31) / 32 * 4;
  std::vector<uint8_t> b(offset + stride * size_t(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32Le(b, 2, uint32_t(b.size()));
  Put32Le(b, 10, offset);
  Put32Le(b, 14, form.headerSize);
  if (core) {
    b[18] = uint8_t(width);
    b[19] = uint8_t(width >> 8);
    b[20] = uint8_t(height);
    b[21] = uint8_t(height >> 8);
    b[22] = 1;
    b[24] = uint8_t(form.bits);
  } else {
    Put32Le(b, 18, uint32_t(width));
    Put32Le(b, 22, uint32_t(form.topDown ? -height : height));
    b[26] = 1;
    b[28] = uint8_t(form.bits);
    Put32Le(b, 30, form.bitFields ? 3 : 0);
    Put32Le(b, 34, uint32_t(stride * size_t(height)));
    if (form.bitFields) {
      const uint32_t m16[3] = {0xF800, 0x07E0, 0x001F}, m32[3] = {0xFF0000, 0xFF00, 0xFF};
      for (int i = 0; i < 3; ++i) Put32Le(b, 54 + 4 * size_t(i), form.bits == 16 ? m16[i] : m32[i]);
    }
  }
  for (uint32_t i = 0; i < paletteEntries; ++i) {
    const size_t at = 14 + form.headerSize + i * entrySize;
    b[at] = uint8_t(i * 255 / (paletteEntries - 1));
    b[at + 1] = uint8_t(255 - b[at]);
    b[at + 2] = uint8_t(i * 37);
  }
  // Here y counts stored rows, so topDown changes the header's sign but not the pixel bytes.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &b[offset + size_t(y) * stride];
    for (int x = 0; x < width; ++x) {
      const unsigned v = unsigned(x * 7 + y * 13);
      switch (form.bits) {
        case 1: case 4: case 8: {
          const size_t bit = size_t(x) * size_t(form.bits);
          // The leftmost pixel takes the highest bits: with 4 bits, x = 1 has bit = 4 and shift 0,
          // the low half of byte 0. OR-ing relies on the zeroed buffer.
          row[bit / 8] |= uint8_t((v & ((1u << form.bits) - 1)) << (8 - form.bits - bit % 8));
          break;
        }
        case 16: row[2 * x] = uint8_t(v); row[2 * x + 1] = uint8_t(v >> 3); break;
        case 24: row[3 * x] = uint8_t(v); row[3 * x + 1] = uint8_t(x); row[3 * x + 2] = uint8_t(y); break;
        default: Put32Le(b, offset + size_t(y) * stride + 4 * size_t(x), v * 0x010203u); break;
      }
    }
  }
  return b;
}

std::string PdfOfObjects(const std::vector<std::string>& objects) {
  std::string body = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (const std::string& text : objects) {
    offsets.push_back(body.size());
    body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
  }
  const size_t xref = body.size();
  // One more than the objects, because entry 0 heads the free list. Each entry must be exactly 20
  // bytes, which the space before the newline completes.
  body += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
    body += entry;
  }
  body += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return body;
}

std::string PdfStream(const std::string& dictionary, const std::string& content) {
  return "<< " + dictionary + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream";
}

std::string PdfStrokingLines(int perStream, int levels) {
  auto repeat = [&](const std::string& op) {
    std::string content;
    for (int i = 0; i < perStream; ++i) content += op;
    return content;
  };
  // Each stream has its own resources, so the same name /F leads to a different object at each
  // level.
  auto drawing = [](int object) { return "/Resources << /XObject << /F " + std::to_string(object) + " 0 R >> >>"; };
  // 1 and 2: catalogue and page tree; 3: the page; 4: its content; 5 on: the forms, form k
  // (object 5 + k) drawing form k - 1 and the first form the line itself.
  const std::string box = "[0 0 595 842]", line = "10 10 m 585 832 l S\n";
  // With levels = 2 the page draws object 6, that form draws object 5, and object 5 strokes the
  // line. With levels = 0 the page strokes it directly.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " " +
                                          (levels > 0 ? drawing(4 + levels) : "") + " /Contents 4 0 R >>",
                                      PdfStream("", repeat(levels > 0 ? "/F Do\n" : line))};
  for (int k = 0; k < levels; ++k)
    objects.push_back(PdfStream("/Type /XObject /Subtype /Form /BBox " + box + " " + (k > 0 ? drawing(4 + k) : ""),
                                repeat(k > 0 ? "/F Do\n" : line)));
  return PdfOfObjects(objects);
}

// The peak never falls, so an earlier, larger allocation hides a later one; compare readings taken
// before and after the step measured.
int64_t PeakMemoryBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

}  // namespace testkit::hostile
