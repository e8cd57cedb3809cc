// DocEmit: text blocks keep their colour in the documents written from a page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "docemit/DocEmit.h"
#include "testkit/TestSupport.h"

namespace {

// Writes one page of a red and a black text block as HTML, RTF and PDF through ExportToFile, then
// reads each file back and looks for the colour in that format's own notation. TwoTexts owns
// everything the page points to.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A page of two text blocks: red text (200, 0, 0) and black text.
struct TwoTexts {
  char red[8] = "ABC\r\n";
  char black[8] = "XYZ\r\n";
  SPageText texts[2] = {};
  SPageBlock blocks[2] = {};
  // The page points at blocks inside this same object, so a copy of it would still refer to the
  // original.
  SPage page{2480, 3508, 300, 2, blocks, nullptr};
  TwoTexts() {
    for (int i = 0; i < 2; ++i) {
      SPageText& t = texts[i];
      t.left = 100, t.top = 100 + 200 * i, t.direction = 8, t.width = 800, t.height = 100;
      t.style = 21, t.charHeight = 48, t.gaps = 0x80008, t.lineCount = 1;
      t.text = i == 0 ? red : black;
      t.length = 5;
      blocks[i] = {1, &t};
    }
    // Red is the low byte, so 200 alone means (200, 0, 0).
    texts[0].colour = 200;
  }
};

TEST(DocEmit, TextColourInHtmlRtfAndPdf) {
  testkit::TempFolder dir("docemit");
  TwoTexts p;
  ASSERT_EQ(ExportToFile(&p.page, dir.File("page.htm").c_str(), 1, 1, 0.8f), 1);
  const std::string html = ReadAll(dir.File("page.htm"));
  EXPECT_NE(html.find("<p style=\"color:#c80000\">ABC</p>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>XYZ</p>"), std::string::npos);

  ASSERT_EQ(ExportToFile(&p.page, dir.File("page.rtf").c_str(), 2, 1, 0.8f), 1);
  const std::string rtf = ReadAll(dir.File("page.rtf"));
  EXPECT_NE(rtf.find("{\\colortbl;\\red200\\green0\\blue0;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\cf1 ABC\\par\n}"), std::string::npos) << rtf;
  // Black text must stay outside the colour group.
  EXPECT_EQ(rtf.find("\\cf1 XYZ"), std::string::npos);

  ASSERT_EQ(ExportToFile(&p.page, dir.File("page.pdf").c_str(), 0, 1, 0.8f), 1);
  const std::string pdf = ReadAll(dir.File("page.pdf"));
  // 200 / 255 is 0.784, and rg sets the fill colour. The search works because the page content is
  // stored uncompressed.
  EXPECT_TRUE(std::regex_search(pdf, std::regex("0\\.78[0-9]* 0 0 rg")));
}

}  // namespace
