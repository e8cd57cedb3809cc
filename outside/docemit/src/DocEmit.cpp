// DocEmit.cpp - PDF (libharu), HTML, RTF and sheet (libxlsxwriter) writers of a page given as blocks.
#include "docemit/DocEmit.h"

#include <hpdf.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

// Turns the blocks of an SPage list into one PDF, HTML, RTF or spreadsheet file. ExportToFile
// looks up the writer and the source code page for the format number, then Collect walks the pages
// once and decodes the text to UTF-8 items. One writer takes those items in their order. The HTML,
// RTF and sheet writers let text and tables flow and pass over pictures, while the PDF writer
// places everything by its coordinates. The items borrow their pictures from the page, so the page
// has to stay alive until the writer returns.
enum class Kind { kPdf, kHtml, kRtf, kSheet, kNone };

struct Format {
  Kind kind;
  int codePage;
};

// The number picks both the writer and the code page of the incoming text: 22 gives RTF from
// Shift-JIS, 6 a sheet from Big5. A number not listed gives kNone, which ExportToFile refuses
// before any file is opened.
Format FormatOf(int code) {
  switch (code) {
    case 0: return {Kind::kPdf, platform::kCpGbk};
    case 20: return {Kind::kPdf, platform::kCpShiftJis};
    case 30: return {Kind::kPdf, platform::kCpEucKr};
    case 1: return {Kind::kHtml, platform::kCpGbk};
    case 4: return {Kind::kHtml, platform::kCpBig5};
    case 21: return {Kind::kHtml, platform::kCpShiftJis};
    case 31: return {Kind::kHtml, platform::kCpEucKr};
    case 2: return {Kind::kRtf, platform::kCpGbk};
    case 3: return {Kind::kRtf, platform::kCpBig5};
    case 22: return {Kind::kRtf, platform::kCpShiftJis};
    case 32: return {Kind::kRtf, platform::kCpEucKr};
    case 5: return {Kind::kSheet, platform::kCpGbk};
    case 6: return {Kind::kSheet, platform::kCpBig5};
    case 23: return {Kind::kSheet, platform::kCpShiftJis};
    case 33: return {Kind::kSheet, platform::kCpEucKr};
    default: return {Kind::kNone, 0};
  }
}

// Tries the strict conversion first, then Big5 if the caller allows it, and the lossy conversion
// last. The order matters because many Big5 byte pairs are also valid GBK, so Big5 is tried only
// once the named code page has failed. Null gives an empty string.
std::string ToUtf8(const char* text, int codePage, bool big5Fallback) {
  if (!text) return {};
  const std::string bytes(text);
  if (auto u = platform::Convert(bytes, codePage, platform::kCpUtf8)) return *u;
  if (big5Fallback)
    if (auto u = platform::Convert(bytes, platform::kCpBig5, platform::kCpUtf8)) return *u;
  return platform::ConvertLossy(bytes, codePage, platform::kCpUtf8);
}

// Splits at line feeds and drops carriage returns, so "ABC\r\n" gives the single line "ABC". Lines
// at the end that are empty or hold only spaces are removed, while blank lines between others
// stay. Going byte by byte cannot cut a character, since multi-byte UTF-8 has no bytes below 0x80.
std::vector<std::string> Lines(const std::string& utf8) {
  std::vector<std::string> out;
  std::string line;
  for (char c : utf8) {
    if (c == '\r') continue;
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Text that does not end in a line feed still has its last line waiting here.
  if (!line.empty()) out.push_back(line);
  while (!out.empty() && out.back().find_first_not_of(' ') == std::string::npos) out.pop_back();
  return out;
}

// One text of the page, already in UTF-8, with its place.
struct Text {
  int left, top, width, height, charHeight;
  std::vector<std::string> lines;
  int32_t colour = 0;  // red | green << 8 | blue << 16
};

// left and top count from the table's corner, not the page's; WritePdf adds the two. The writers
// start a new row whenever the row number changes, so cells of one row must stand together.
struct Cell {
  int row, column, left, top, width, height;
  std::vector<std::string> lines;
};

struct Table {
  int left, top, width, height;
  std::vector<Cell> cells;
};

struct Image {
  const SPageImage* image;
};

// kind tells which of text, table and image is filled; the others keep their empty values.
struct Item {
  int kind;  // 1 text, 2 image, 3 table
  Text text;
  Table table;
  const SPageImage* image = nullptr;
};

std::vector<Item> Collect(const SPage* page, const Format& f) {
  std::vector<Item> items;
  // FormatOf has no PDF number for Big5, so the GBK one also accepts text that only converts as
  // Big5.
  const bool fallback = f.kind == Kind::kPdf && f.codePage == platform::kCpGbk;
  for (const SPage* p = page; p; p = p->next) {
    for (int i = 0; i < p->blockCount && p->blocks; ++i) {
      const SPageBlock& b = p->blocks[i];
      if (!b.block) continue;
      Item item{};
      item.kind = b.kind;
      if (b.kind == 1) {
        const auto* t = static_cast<const SPageText*>(b.block);
        // The mask drops the top byte, so stray bits there cannot make black text count as
        // coloured.
        item.text = {t->left, t->top, t->width, t->height, t->charHeight, Lines(ToUtf8(t->text, f.codePage, fallback)),
                     t->colour & 0xFFFFFF};
      } else if (b.kind == 2) {
        item.image = static_cast<const SPageImage*>(b.block);
      } else if (b.kind == 3) {
        const auto* t = static_cast<const SPageTable*>(b.block);
        item.table = {t->left, t->top, t->width, t->height, {}};
        for (int c = 0; c < t->cellCount && t->cells; ++c) {
          const SPageCell& sc = t->cells[c];
          // right is inclusive, hence the + 1: right 109 with width 10 gives left 100.
          Cell cell{sc.row, sc.column, sc.right - sc.width + 1, sc.top, sc.width, sc.height, {}};
          // The cast holds only for content kind 1. A cell with other content is still added,
          // without lines, so that the cells after it keep their places in the row.
          if (sc.contentKind == 1 && sc.content)
            cell.lines = Lines(ToUtf8(static_cast<const SPageText*>(sc.content)->text, f.codePage, fallback));
          item.table.cells.push_back(std::move(cell));
        }
      } else {
        continue;
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

// Each input character is escaped once, straight into a new string, so the ampersands it adds are
// never escaped again: "a<b" becomes "a&lt;b". Bytes of multi-byte characters pass unchanged.
std::string Html(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

bool WriteFile(const char* path, const std::string& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, as buffered bytes may fail to reach the disk only at that point.
  return std::fclose(f) == 0 && ok;
}

int WriteHtml(const std::vector<Item>& items, const char* path) {
  std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>OCR</title></head><body>\n";
  for (const Item& it : items) {
    if (it.kind == 1) {
      if (it.text.colour) {
        // The finished tag takes 25 characters and the terminator, as each masked colour byte
        // prints as exactly two digits.
        char style[40];
        // Red is the low byte, so the value 200 prints as #c80000.
        std::snprintf(style, sizeof style, "<p style=\"color:#%02x%02x%02x\">", it.text.colour & 0xFF,
                      it.text.colour >> 8 & 0xFF, it.text.colour >> 16 & 0xFF);
        out += style;
      } else {
        out += "<p>";
      }
      for (size_t i = 0; i < it.text.lines.size(); ++i) out += (i ? "<br>\n" : "") + Html(it.text.lines[i]);
      out += "</p>\n";
    } else if (it.kind == 3) {
      out += "<table border=\"1\" cellspacing=\"0\">\n";
      // -1 means that no row is open yet. Cells of rows 0, 0, 1 open a row, add two cells, close
      // it and open the next; the check after the loop closes the last one.
      int row = -1;
      for (const Cell& c : it.table.cells) {
        if (c.row != row) {
          if (row >= 0) out += "</tr>\n";
          out += "<tr>";
          row = c.row;
        }
        out += "<td>";
        for (size_t i = 0; i < c.lines.size(); ++i) out += (i ? "<br>" : "") + Html(c.lines[i]);
        out += "</td>";
      }
      if (row >= 0) out += "</tr>\n";
      out += "</table>\n";
    }
  }
  out += "</body></html>\n";
  return WriteFile(path, out) ? 1 : 0;
}

std::string Rtf(const std::string& utf8) {
  std::string out;
  const std::u16string wide = platform::Utf8ToUtf16(utf8).value_or(u"");
  for (char16_t c : wide) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += char(c);
    } else if (c < 0x80) {
      out += char(c);
    } else {
      out += "\\u" + std::to_string(int16_t(c)) + "?";
    }
  }
  return out;
}

int WriteRtf(const std::vector<Item>& items, const char* path) {
  // The colour table: black first (\cf0), then each text colour once.
  std::vector<int32_t> colours = {0};
  // Every text colour gets its entry before any text is written, as the table stands in the header
  // and the lookup below relies on finding each colour.
  for (const Item& it : items)
    if (it.kind == 1 && std::find(colours.begin(), colours.end(), it.text.colour) == colours.end())
      colours.push_back(it.text.colour);
  // The lone semicolon after \colortbl is entry 0, the default colour, which makes an index into
  // colours equal to its \cf number. \fs24 counts half points, so the text is 12 points high.
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Noto Sans CJK SC;}}{\\colortbl;";
  for (size_t i = 1; i < colours.size(); ++i)
    out += "\\red" + std::to_string(colours[i] & 0xFF) + "\\green" + std::to_string(colours[i] >> 8 & 0xFF) + "\\blue" +
           std::to_string(colours[i] >> 16 & 0xFF) + ";";
  out += "}\\f0\\fs24\n";
  for (const Item& it : items) {
    if (it.kind == 1) {
      const size_t cf = it.text.colour ? size_t(std::find(colours.begin(), colours.end(), it.text.colour) - colours.begin()) : 0;
      // The braces limit the colour to this block; the closing one brings back the default.
      if (cf) out += "{\\cf" + std::to_string(cf) + " ";
      for (const std::string& l : it.text.lines) out += Rtf(l) + "\\par\n";
      if (cf) out += "}";
      out += "\\par\n";
    } else if (it.kind == 3) {
      int row = -1;
      std::vector<const Cell*> cells;
      // RTF wants the right edges of all cells in a row before the first cell's content, so the
      // cells are gathered and written together once the row is complete.
      auto flush = [&]() {
        // The first cell of a table also triggers a flush, with nothing gathered yet.
        if (cells.empty()) return;
        out += "\\trowd\\trgaph108";
        int x = 0;
        for (const Cell* c : cells) {
          // Converts dots at 300 per inch to twips at 1440 per inch and adds them up, as \cellx
          // takes the right edge and not the width: widths 300 and 150 give 1440 and 2160. The
          // minimum of 1 still adds 4 twips, so the edges keep growing.
          x += std::max(1, c->width) * 1440 / 300;
          out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" + std::to_string(x);
        }
        out += "\n";
        for (const Cell* c : cells) {
          out += "\\pard\\intbl ";
          for (size_t i = 0; i < c->lines.size(); ++i) out += (i ? "\\line " : "") + Rtf(c->lines[i]);
          out += "\\cell\n";
        }
        out += "\\row\n";
        cells.clear();
      };
      for (const Cell& c : it.table.cells) {
        if (c.row != row) flush(), row = c.row;
        cells.push_back(&c);
      }
      // No change of row number follows the last row, so it is flushed here.
      flush();
      out += "\\pard\\par\n";
    }
  }
  out += "}\n";
  return WriteFile(path, out) ? 1 : 0;
}

// libxlsxwriter puts the file together in workbook_close, so the result of that call decides the
// answer.
int WriteSheet(const std::vector<Item>& items, const char* path) {
  lxw_workbook* book = workbook_new(path);
  if (!book) return 0;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_row_t row = 0;
  for (const Item& it : items) {
    if (it.kind == 1) {
      for (const std::string& l : it.text.lines) worksheet_write_string(sheet, row++, 0, l.c_str(), nullptr);
      // Leaves one empty row after the block.
      ++row;
    } else if (it.kind == 3) {
      int gridRow = -1;
      lxw_col_t col = 0;
      for (const Cell& c : it.table.cells) {
        if (c.row != gridRow) {
          // The table's first row stays on the current sheet row; only later changes of row number
          // move down.
          if (gridRow >= 0) ++row;
          gridRow = c.row;
          col = 0;
        }
        std::string joined;
        for (size_t i = 0; i < c.lines.size(); ++i) joined += (i ? "\n" : "") + c.lines[i];
        worksheet_write_string(sheet, row, col++, joined.c_str(), nullptr);
      }
      // One step leaves the table's last row, the other makes the empty row after it.
      row += 2;
    }
  }
  return workbook_close(book) == LXW_NO_ERROR ? 1 : 0;
}

// libharu calls this on an error and then carries on, so the flag gathers failures from all calls
// and WritePdf checks it when saving.
void PdfError(HPDF_STATUS, HPDF_STATUS, void* failed) { *static_cast<bool*>(failed) = true; }

// The Korean font is a single TrueType file, the other a collection. WritePdf has to pick the
// matching load call, so change both together.
const char* FontFileFor(int codePage) {
  return codePage == platform::kCpEucKr ? "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
                                        : "/usr/share/fonts/truetype/arphic/uming.ttc";
}

// Gray pixels (0 black) of a 1-bit plane's rows (1 = ink).
std::vector<uint8_t> GrayOfPlane(const uint8_t* bits, int w, int h) {
  // Starts all white, so only ink bits need a write and the padding bits at a row's end are never
  // looked at.
  std::vector<uint8_t> out(size_t(w) * size_t(h), 255);
  const size_t rowBytes = (size_t(w) + 7) / 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((bits[size_t(y) * rowBytes + size_t(x >> 3)] >> (7 - (x & 7))) & 1) out[size_t(y) * size_t(w) + size_t(x)] = 0;
  return out;
}

// Red, green, blue pixels (top row first, every step-th pixel) of a packed 8- or 24-bit DIB.
std::vector<uint8_t> RgbOfDib(const uint8_t* dib, int step, int* outW, int* outH) {
  uint32_t headerBytes, colours;
  int32_t w, h;
  uint16_t bits;
  // The fields are copied out because the picture's bytes need not be aligned for wider reads.
  std::memcpy(&headerBytes, dib, 4);
  std::memcpy(&w, dib + 4, 4);
  std::memcpy(&h, dib + 8, 4);
  std::memcpy(&bits, dib + 14, 2);
  std::memcpy(&colours, dib + 32, 4);
  // A negative height, which marks a DIB stored top row first, is refused as well. The empty
  // result makes WritePdf skip the picture.
  if (w <= 0 || h <= 0 || (bits != 8 && bits != 24) || headerBytes < 40) return {};
  // At 8 bits a colour count of 0 means the full 256 entries, of 4 bytes each.
  const size_t palette = bits == 8 ? size_t(colours ? colours : 256) * 4 : size_t(colours) * 4;
  // DIB rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored
  // in 16.
  const size_t stride = (size_t(w) * bits / 8 + 3) / 4 * 4;
  const uint8_t* rows = dib + headerBytes + palette;
  const uint8_t* table = dib + headerBytes;
  std::vector<uint8_t> out;
  *outW = (w + step - 1) / step, *outH = (h + step - 1) / step;
  out.reserve(size_t(*outW) * size_t(*outH) * 3);
  for (int y = 0; y < h; y += step) {
    // The rows are stored bottom first, so y = 0 reads the last one.
    const uint8_t* row = rows + size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; x += step) {
      const uint8_t* bgr = bits == 24 ? row + size_t(x) * 3 : table + size_t(row[x]) * 4;
      out.insert(out.end(), {bgr[2], bgr[1], bgr[0]});
    }
  }
  return out;
}

int WritePdf(const SPage* page, const std::vector<Item>& items, const char* path, int codePage, int imageType) {
  bool failed = false;
  HPDF_Doc pdf = HPDF_New(PdfError, &failed);
  if (!pdf) return 0;
  HPDF_UseUTFEncodings(pdf);
  HPDF_SetCurrentEncoder(pdf, "UTF-8");
  // A font collection needs the index of the font inside it, here 0, which only the second call
  // takes. HPDF_TRUE embeds the font in the file.
  const char* fontName = codePage == platform::kCpEucKr ? HPDF_LoadTTFontFromFile(pdf, FontFileFor(codePage), HPDF_TRUE)
                                                        : HPDF_LoadTTFontFromFile2(pdf, FontFileFor(codePage), 0, HPDF_TRUE);
  HPDF_Font font = fontName ? HPDF_GetFont(pdf, fontName, "UTF-8") : nullptr;
  const float dpi = page->resolution > 0 ? float(page->resolution) : 300.0f;
  // PDF lengths are points, 72 to the inch: 2480 dots at 300 per inch become 595.2 points.
  const float scale = 72.0f / dpi;
  HPDF_Page p = HPDF_AddPage(pdf);
  HPDF_Page_SetWidth(p, float(page->width) * scale);
  HPDF_Page_SetHeight(p, float(page->height) * scale);
  const float pageHeight = float(page->height) * scale;
  // PDF measures y upwards from the bottom edge. On a page 3508 dots high at 300 per inch, top 100
  // becomes 841.92 - 24 = 817.92.
  auto yOf = [&](float top) { return pageHeight - top * scale; };
  // Pictures first, text over them.
  for (const Item& it : items) {
    if (it.kind != 2 || !it.image->bits || it.image->width <= 0 || it.image->height <= 0) continue;
    const SPageImage& im = *it.image;
    // Type 2 keeps every second pixel in both directions. The picture is still drawn at full size,
    // as the drawing calls use its original width and height.
    const int step = imageType == 2 ? 2 : 1;
    if (im.format == 3 || im.format == 5) {
      int w = 0, h = 0;
      std::vector<uint8_t> rgb = RgbOfDib(im.bits, step, &w, &h);
      HPDF_Image image = rgb.empty() ? nullptr
                                     : HPDF_LoadRawImageFromMem(pdf, rgb.data(), HPDF_UINT(w), HPDF_UINT(h), HPDF_CS_DEVICE_RGB, 8);
      // DrawImage is given the lower left corner, hence top + height in the y conversion.
      if (image)
        HPDF_Page_DrawImage(p, image, float(im.left) * scale, yOf(float(im.top + im.height)), float(im.width) * scale,
                            float(im.height) * scale);
      continue;
    }
    if (im.format != 1 && im.format != 4) continue;
    std::vector<uint8_t> gray = GrayOfPlane(im.bits, im.width, im.height);
    std::vector<uint8_t> sampled;
    // Rounded up to match the number of samples taken: width 5 at step 2 reads x = 0, 2 and 4, and
    // (5 + 1) / 2 is 3.
    const int w = (im.width + step - 1) / step, h = (im.height + step - 1) / step;
    sampled.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < im.height; y += step)
      for (int x = 0; x < im.width; x += step) sampled.push_back(gray[size_t(y) * size_t(im.width) + size_t(x)]);
    HPDF_Image image = HPDF_LoadRawImageFromMem(pdf, sampled.data(), HPDF_UINT(w), HPDF_UINT(h), HPDF_CS_DEVICE_GRAY, 8);
    if (image)
      HPDF_Page_DrawImage(p, image, float(im.left) * scale, yOf(float(im.top + im.height)), float(im.width) * scale,
                          float(im.height) * scale);
  }
  // left and size are in points, but top is in page dots, because yOf does the scaling.
  auto drawLines = [&](const std::vector<std::string>& lines, float left, float top, float size) {
    if (!font) return;
    HPDF_Page_SetFontAndSize(p, font, size);
    // Text is placed by its baseline, so the first one lies a font size below the top.
    float y = yOf(top) - size;
    for (const std::string& l : lines) {
      HPDF_Page_BeginText(p);
      HPDF_Page_TextOut(p, left, y, l.c_str());
      HPDF_Page_EndText(p);
      y -= size * 1.3f;
    }
  };
  for (const Item& it : items) {
    if (it.kind == 1) {
      // A character height of 48 dots at 300 per inch gives 11.52 points; without a height, 32
      // dots give 7.68.
      const float size = float(it.text.charHeight > 0 ? it.text.charHeight : 32) * scale;
      const int32_t c = it.text.colour;
      HPDF_Page_SetRGBFill(p, float(c & 0xFF) / 255.0f, float(c >> 8 & 0xFF) / 255.0f, float(c >> 16 & 0xFF) / 255.0f);
      drawLines(it.text.lines, float(it.text.left) * scale, float(it.text.top), size);
      // Back to black, or the cell texts of a later table would take this block's colour.
      HPDF_Page_SetRGBFill(p, 0, 0, 0);
    } else if (it.kind == 3) {
      HPDF_Page_SetLineWidth(p, 0.8f);
      for (const Cell& c : it.table.cells) {
        const float x = float(it.table.left + c.left) * scale, top = float(it.table.top + c.top);
        HPDF_Page_Rectangle(p, x, yOf(top + float(c.height)), float(c.width) * scale, float(c.height) * scale);
        HPDF_Page_Stroke(p);
        drawLines(c.lines, x + 2.0f, top + 4.0f, 10.0f);
      }
    }
  }
  // The flag is read again after saving, as the save itself can raise an error.
  const bool saved = !failed && HPDF_SaveToFile(pdf, path) == HPDF_OK && !failed;
  HPDF_Free(pdf);
  return saved ? 1 : 0;
}

}  // namespace

int ExportToFile(SPage* page, const char* path, int format, int pdfImageType, float) {
  if (!page || !path) return 0;
  const Format f = FormatOf(format);
  if (f.kind == Kind::kNone) return 0;
  const std::vector<Item> items = Collect(page, f);
  switch (f.kind) {
    case Kind::kPdf: return WritePdf(page, items, path, f.codePage, pdfImageType);
    case Kind::kHtml: return WriteHtml(items, path);
    case Kind::kRtf: return WriteRtf(items, path);
    case Kind::kSheet: return WriteSheet(items, path);
    default: return 0;
  }
}
