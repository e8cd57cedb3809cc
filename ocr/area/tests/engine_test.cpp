// The engine through its exports: argument checks, settings, and whole pages recognised by the
// real layout analysis and Chinese recogniser into OcrResult.txt and the page file.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "area/kxsdk70area.h"
#include "area/ocr_engine.h"
#include "docemit/DocEmit.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "testkit/HostileFiles.h"
#include "testkit/TestSupport.h"
#include "testkit/TextPage.h"

namespace kx70 = area::kx70;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string DataFolder() { return testkit::LibraryDirectory(); }

int Init(int outLang = 1, int recLang = 0, int format = 2) {
  std::string d = DataFolder();
  return KXOCRInit70(d.data(), outLang, recLang, format);
}

std::string Utf16FileToUtf8(const std::string& bytes) {
  if (bytes.size() < 2) return {};
  return platform::Utf16ToUtf8(platform::LeBytesToUtf16(bytes.substr(2))).value_or("");
}

TEST(EngineExports, LettersOutOfRangeAndLongFolders) {
  std::string d = DataFolder();
  EXPECT_EQ(KXOCRInit70(d.data(), 6, 0, 2), kx70::kBadArgument);
  EXPECT_EQ(KXOCRInit70(d.data(), 1, 5, 2), kx70::kBadArgument);
  EXPECT_EQ(KXOCRInit70(d.data(), 1, 0, 4), kx70::kBadArgument);
  EXPECT_EQ(area::CurrentEngine(), nullptr);
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(area::PagesplitLoadCount(), 1);
  std::string longest(254, 'a'), tooLong(255, 'a');
  EXPECT_EQ(KXOCRInit70(longest.data(), 1, 0, 2), kx70::kOk);
  EXPECT_EQ(KXOCRInit70(tooLong.data(), 1, 0, 2), kx70::kNoEngine);
  KXOCRTerm70();
}

TEST(EngineExports, SettingsAndTheirLimits) {
  int chars = 7, doubtful = 8;
  EXPECT_EQ(KXOCRGetRecoTxtNum70(&chars, &doubtful), kx70::kNothingRecognised);
  EXPECT_EQ(chars, 7);
  EXPECT_EQ(KXOCRSetPdfPressRatio70(50), kx70::kNoEngine);
  ASSERT_EQ(Init(), 0);
  area::COCREngine* e = area::CurrentEngine();
  EXPECT_EQ(KXOCRSetPdfPressRatio70(0), kx70::kOk);
  EXPECT_EQ(e->pdfRatio, 1);
  EXPECT_EQ(KXOCRSetPdfPressRatio70(150), kx70::kOk);
  EXPECT_EQ(e->pdfRatio, 100);
  EXPECT_EQ(KXOCRSetPdfImageType70(2), kx70::kOk);
  EXPECT_EQ(KXOCRSetPdfImageType70(3), kx70::kNoEngine);
  EXPECT_EQ(e->pdfImageType, 2);
  EXPECT_EQ(KXOCRSetImageColorInvert70(2), kx70::kException);
  EXPECT_EQ(KXOCRSetImageColorInvert70(0), kx70::kOk);
  EXPECT_EQ(KXOCRSetAttr70(0, 4, 3), kx70::kOk);
  EXPECT_EQ(e->outLetter, 'K');
  EXPECT_EQ(e->recLetter, 'K');
  EXPECT_EQ(e->formatLetter, 'U');
  EXPECT_EQ(KXOCRSetAttr70(0, 5, 3), kx70::kBadArgument);
  int length = 1;
  char one[1] = {'x'};
  EXPECT_EQ(KXOCRGetRecoTxt70(&length, one), kx70::kOk);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(KXOCRGetRecoTxt270(nullptr, one), kx70::kBadArgument);
  KXOCRTerm70();
  EXPECT_EQ(KXOCRGetRecoTxtNum70(&chars, &doubtful), kx70::kNothingRecognised);
}

TEST(EngineExports, ExtensionsAndFormatCodes) {
  EXPECT_EQ(area::ImageTypeOfPath("scan.v1.tif"), 2);
  EXPECT_EQ(area::ImageTypeOfPath("scan"), 0);
  EXPECT_EQ(area::ImageTypeOfPath("dir.x/scan"), 0);
  EXPECT_EQ(area::ImageTypeOfPath("scan.pcx"), 4);
  EXPECT_EQ(area::ImageTypeOfPath("a.tiff"), 3);
  EXPECT_EQ(area::ImageTypeOfPath("a.jpeg"), 0);
  EXPECT_EQ(area::ImageTypeOfPath(".bmp"), 0);
  EXPECT_EQ(area::ImageTypeOfPath("dir/.bmp"), 1);
  EXPECT_EQ(area::ExportFormatCode("a.pdf", 'J'), 20);
  EXPECT_EQ(area::ExportFormatCode("a.htm", 'B'), 4);
  EXPECT_EQ(area::ExportFormatCode("a.xls", 'G'), 5);
  EXPECT_EQ(area::ExportFormatCode("a.doc", 'G'), -1);
  EXPECT_EQ(area::ExportFormatCode("a.txt", 'H'), 99);
  ASSERT_EQ(Init(), 0);
  testkit::TempFolder dir("ocr-engine");
  std::string pcx = dir.File("scan.pcx"), out = dir.File("out.txt");
  std::ofstream(pcx) << "not a picture";
  EXPECT_EQ(KXOCRRecognizeFile70(pcx.data(), out.data(), 0, 0), kx70::kNotOpened);
  std::string none = dir.File("scan");
  EXPECT_EQ(KXOCRRecognizeFile70(none.data(), out.data(), 0, 0), kx70::kNotOpened);
  KXOCRTerm70();
}

class EnginePages : public ::testing::Test {
 protected:
  testkit::TempFolder dir{"ocr-pages"};
};

TEST_F(EnginePages, NumberAndRuledTableGiveOcrResultText) {
  testkit::TextPageLayout layout;
  layout.lines = {"编号 12345678"};
  layout.table = {{"姓名", "性别"}, {"张三", "男"}};
  const std::string image = dir.File("form.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, image));
  std::ofstream(dir.File("form.PST")) << "old";
  ASSERT_EQ(Init(), 0);
  std::string img = image, out = dir.File("OcrResult.txt");
  ASSERT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 1, 0), kx70::kOk);
  int chars = 0, doubtful = 0;
  EXPECT_EQ(KXOCRGetRecoTxtNum70(&chars, &doubtful), kx70::kOk);
  EXPECT_GE(chars, 12);
  KXOCRTerm70();

  const std::string bytes = ReadAll(out);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::string text = Utf16FileToUtf8(bytes);
  EXPECT_NE(text.find("编号"), std::string::npos) << text;
  EXPECT_NE(text.find("12345678"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  // The table is drawn with heavy box characters, cells in reading order.
  EXPECT_NE(text.find("┏"), std::string::npos) << text;
  EXPECT_NE(text.find("┃"), std::string::npos) << text;
  const size_t name = text.find("姓名"), sex = text.find("性别"), zhang = text.find("张三");
  ASSERT_NE(name, std::string::npos) << text;
  ASSERT_NE(zhang, std::string::npos) << text;
  EXPECT_LT(name, sex);
  EXPECT_LT(sex, zhang);

  // The page file: tag, page rectangle, the regions with the table's grid, the text section.
  const std::string pst = ReadAll(dir.File("form.PST"));
  ASSERT_GT(pst.size(), 23u);
  EXPECT_EQ(pst.substr(0, 3), "bmp");
  int32_t rect[4], count;
  std::memcpy(rect, pst.data() + 3, 16);
  std::memcpy(&count, pst.data() + 19, 4);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[2], 0);
  EXPECT_GE(count, 2);
}

TEST_F(EnginePages, TraditionalChineseComesOutInBig5) {
  testkit::TextPageLayout layout;
  layout.family = testkit::FontForScript("zh-tw");
  layout.lines = {"中華民國國語"};
  const std::string image = dir.File("big5.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, image));
  ASSERT_EQ(Init(2, 1, 0), 0);
  std::string img = image, out = dir.File("out.txt");
  ASSERT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 0, 0), kx70::kOk);
  KXOCRTerm70();
  const std::string big5 = ReadAll(out);  // format S: the code page's bytes as they are
  const std::string text = platform::Convert(big5, platform::kCpBig5, platform::kCpUtf8).value_or("");
  EXPECT_NE(text.find("中華民國"), std::string::npos) << text;
}

TEST_F(EnginePages, BlankPageFindsNothingAndLeavesNoPageFile) {
  testkit::TextPageLayout layout;
  layout.height = 400;
  const std::string image = dir.File("blank.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, image));
  std::ofstream(dir.File("blank.PST")) << "old";
  ASSERT_EQ(Init(), 0);
  std::string img = image, out = dir.File("out.txt");
  EXPECT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 1, 0), kx70::kNothingRecognised);
  KXOCRTerm70();
  EXPECT_FALSE(std::ifstream(dir.File("blank.PST")).good());
}


// A page a third of an A4 sheet wide at 300 dpi (`height` 0: as tall as its lines need) in
// `family` at `pixelSize`, lines half a line apart, margins of 160 pixels.
testkit::TextPageLayout ScanLayout(const std::string& family, int pixelSize, int height = 0) {
  testkit::TextPageLayout layout;
  layout.family = family;
  layout.pixelSize = pixelSize;
  layout.lineGap = pixelSize / 2;
  layout.width = 2480;
  layout.height = height;
  layout.margin = 160;
  return layout;
}

// Scanned pages: grain, blur, a slight turn and JPEG. The character libraries' models come
// from the build (OCR_MODEL_DIR); pagesplit.dll from the libraries' folder.
class ScannedPages : public ::testing::Test {
 protected:
  testkit::TempFolder dir{"ocr-scans"};
  testkit::TempFolder data{"ocr-data"};
  bool models = false;
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(DataFolder()) / platform::ModuleFileName("pagesplit.dll"),
                  fs::path(data.Path()) / platform::ModuleFileName("pagesplit.dll"));
    models = true;
    const char* from = std::getenv("OCR_MODEL_DIR");
    for (const char* f : {"kglyph.db", "Kelistksc.db", "jglyph.db", "jcpost.db"}) {
      std::error_code e;
      if (!from || !fs::copy_file(fs::path(from) / f, fs::path(data.Path()) / f, e)) models = false;
    }
  }
  int Init(int outLang, int recLang) {
    std::string folder = data.Path();
    return KXOCRInit70(folder.data(), outLang, recLang, 2);
  }
  // What the engine read of a scanned page: KXOCRRecognizeFile70's answer (-1 when the page was
  // not saved or the engine did not start) and the text file it wrote, in UTF-8.
  struct ScanRead {
    int code = -1;
    std::string text;
  };
  // The page of `layout` scanned with `defects`, saved as <name>.jpg and read into <name>.txt by
  // an engine started for the two languages and ended after the page (deskew on, layout mode 0).
  ScanRead ReadScan(const testkit::TextPageLayout& layout, const testkit::ScanDefects& defects, int outLang,
                    int recLang, const std::string& name) {
    ScanRead read;
    std::string image = dir.File(name + ".jpg"), out = dir.File(name + ".txt");
    if (!testkit::SaveScannedTextPage(layout, defects, image) || Init(outLang, recLang) != 0) return read;
    read.code = KXOCRRecognizeFile70(image.data(), out.data(), 1, 0);
    KXOCRTerm70();
    read.text = Utf16FileToUtf8(ReadAll(out));
    return read;
  }
};

// Characters without white space.
std::u32string Glyphs(const std::string& utf8) {
  std::u32string out;
  for (const char32_t c : QString::fromStdString(utf8).toUcs4())
    if (c != ' ' && c != '\r' && c != '\n' && c != 0x3000 && c != 0xFEFF) out += c;
  return out;
}

size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// Paper whose grain would be read as text when the threshold falls inside it.
TEST_F(ScannedPages, BlankGrainyPageFindsNothing) {
  testkit::TextPageLayout layout;
  layout.width = 1600;
  layout.height = 800;
  const std::string image = dir.File("blank.jpg");
  ASSERT_TRUE(testkit::SaveScannedTextPage(layout, {0.3, 0.9, 10, 70, 3}, image));
  ASSERT_EQ(Init(1, 0), 0);
  std::string img = image, out = dir.File("out.txt");
  EXPECT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 1, 0), kx70::kNothingRecognised);
  int chars = -1, doubtful = -1;
  KXOCRGetRecoTxtNum70(&chars, &doubtful);
  EXPECT_LE(chars, 0);
  KXOCRTerm70();
  EXPECT_TRUE(Glyphs(Utf16FileToUtf8(ReadAll(out))).empty());
}

// Three lines of 8 pt print on a wide strip (under 1 % of its pixels ink), grain 14, JPEG 55.
TEST_F(ScannedPages, SparseGrainyStripIsRead) {
  struct Case {
    const char* lang;
    int outLang, recLang;
    std::vector<std::string> lines;
    double maxErrors;  // share of the characters
  } cases[] = {
      {"zh-cn", 1, 0, {"会议定于星期三上午九点召开", "请各部门经理准时参加", "感谢大家的支持和帮助"}, 0.05},
      {"ko", 5, 4, {"다음 주 월요일 정기 모임", "장소는 본사 삼층입니다", "많은 참여 바랍니다"}, 0.35},
      {"ja", 4, 3, {"会議は午前十時から始まります", "資料は来週までに提出", "ご協力をお願いします"}, 0.25},
  };
  for (const Case& c : cases) {
    if (c.recLang != 0 && !models) continue;
    testkit::TextPageLayout layout = ScanLayout(testkit::FontForScript(c.lang), 33, 1000);
    layout.lines = c.lines;
    const ScanRead read = ReadScan(layout, {0.4, 1.0, 14, 55, 9}, c.outLang, c.recLang, std::string(c.lang));
    EXPECT_EQ(read.code, kx70::kOk) << c.lang;
    std::string truth;
    for (const std::string& l : c.lines) truth += l;
    const std::string& text = read.text;
    const std::u32string want = Glyphs(truth);
    EXPECT_LE(double(EditDistance(want, Glyphs(text))), c.maxErrors * double(want.size())) << c.lang << ": " << text;
  }
}


// Chinese text whose commas the recogniser reads as Latin commas: between two Chinese characters,
// or after one at a line's end, the comma is the full-width one; between digits it is not.
TEST_F(ScannedPages, CommasOfChineseTextAreFullWidth) {
  struct Case {
    const char* family;
    int outLang, recLang;
    std::vector<std::string> lines;
  } cases[] = {
      {"AR PL UKai TW", 2, 1, {"今天下午，圖書館將暫停開放，", "造成不便，敬請見諒。", "本次捐款共計 12,500 元，感謝各位。"}},
      {"Noto Serif CJK HK", 2, 1, {"春天來了，花園裏開滿了花，", "孩子們在草地上奔跑，笑聲不斷。", "門票每張 1,200 元，學生半價。"}},
      {"AR PL UMing HK", 2, 1, {"雖然路途遙遠，大家仍然準時到達，", "會議順利結束，眾人各自回家。", "全年營收約 3,400 萬，創下新高。"}},
  };
  for (const Case& c : cases) {
    testkit::TextPageLayout layout = ScanLayout(c.family, 44, 900);
    layout.lines = c.lines;
    const ScanRead read = ReadScan(layout, {0.3, 0.8, 6, 80, 21}, c.outLang, c.recLang, "commas");
    ASSERT_EQ(read.code, kx70::kOk) << c.family;
    const std::u32string text = Glyphs(read.text);
    std::string truth;
    for (const std::string& l : c.lines) truth += l;
    const std::u32string want = Glyphs(truth);
    const auto count = [](const std::u32string& t, char32_t ch) { return std::count(t.begin(), t.end(), ch); };
    const std::string shown = QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
    // As many as the text holds: none missing, and none made of a comma between digits.
    EXPECT_EQ(count(text, U'，'), count(want, U'，')) << c.family << ": " << shown;
  }
}

// The recogniser reads a page of dense running text from its thresholded plane: hard-edged
// strokes made it read characters that are not on the page (到达和车间 for 到达车间) in print of
// 12 and 10.5 pt, and confuse rn with m in small serif print.
TEST_F(ScannedPages, ThresholdedPrintIsReadAsItStands) {
  const std::vector<std::string> chinese = {
      "我们的工厂位于城市的东部，交通十分便利。", "每天早上八点，工人们准时到达车间开始工作。",
      "这批货物需要在月底之前运到上海的仓库。", "经理要求大家认真检查每一件产品的质量。",
      "去年冬天特别冷，很多河流都结了厚厚的冰。", "孩子们在公园里放风筝，笑声传得很远。",
      "请把您的姓名和地址写在表格的右上角。", "图书馆新到了一批关于历史和地理的书籍。",
      "这条公路修好以后，两地之间只需要一个小时。", "医生建议他多喝水，少吃油腻的食物。",
      "本次活动的报名时间截止到下周五中午。", "我们相信明年的销售额一定会超过今年。"};
  const std::vector<std::string> english = {
      "The factory stands on the east side of the city near the river.",
      "Every morning the workers arrive at eight and start their shift.",
      "This shipment must reach the warehouse before the end of June.",
      "The manager asked everyone to check each product with care.",
      "Last winter was very cold and many lakes froze over completely.",
      "Children were flying kites in the park and laughing loudly.",
      "Please write your name and address in the upper right corner.",
      "The library received a new set of books on history and maps.",
      "Once the road is finished the journey will take only an hour.",
      "The doctor advised him to drink more water and eat less fat.",
      "Registration for the event closes at noon next Friday.",
      "We believe that sales next year will be higher than this year."};
  struct Case {
    const char* family;
    int pixelSize;
    testkit::ScanDefects defects;
    int outLang, recLang;
    const std::vector<std::string>* lines;
    size_t maxEdits;  // what the recogniser confuses on soft edges as well
  } cases[] = {
      {"AR PL UMing CN", 50, {0.2, 0.6, 4, 90, 31}, 1, 0, &chinese, 1},
      {"AR PL UMing CN", 50, {0.2, 0.6, 4, 90, 32}, 1, 0, &chinese, 1},
      {"AR PL UMing CN", 44, {-0.6, 0.9, 8, 75, 31}, 1, 0, &chinese, 1},
      {"Liberation Serif", 33, {1.0, 1.0, 14, 55, 31}, 3, 2, &english, 0},
      {"Liberation Serif", 33, {1.0, 1.0, 14, 55, 32}, 3, 2, &english, 0},
  };
  for (const Case& c : cases) {
    testkit::TextPageLayout layout = ScanLayout(c.family, c.pixelSize);
    layout.lines = *c.lines;
    const ScanRead read = ReadScan(layout, c.defects, c.outLang, c.recLang, "print");
    ASSERT_EQ(read.code, kx70::kOk) << c.family;
    std::string truth;
    for (const std::string& l : *c.lines) truth += l;
    const std::u32string want = Glyphs(truth), got = Glyphs(read.text);
    const std::string shown = QString::fromUcs4(got.data(), qsizetype(got.size())).toStdString();
    const std::string where = std::string(c.family) + " " + std::to_string(c.pixelSize) + " px, seed " +
                              std::to_string(c.defects.seed) + ": " + shown;
    // No character gained or lost, and at most the confusions allowed.
    EXPECT_EQ(got.size(), want.size()) << where;
    EXPECT_LE(EditDistance(want, got), c.maxEdits) << where;
  }
}

// 8 pt serif print under grain 14: the full stop at a line's foot breaks into pieces, the first
// of which the segmenter boxes with the す before it; the box is read as す and 。.
TEST_F(ScannedPages, FullStopRunIntoTheCharacterBeforeItIsRead) {
  if (!models) GTEST_SKIP() << "no Japanese model";
#ifdef SUITE_REDUCED_MODELS
  GTEST_SKIP() << "the reduced Japanese model";
#endif
  testkit::TextPageLayout layout = ScanLayout("Noto Serif CJK JP", 33);
  layout.lines = {"明日の午後は市役所の窓口で手続きを行います。", "駐車場は建物の裏側にあり、三十台まで止められます。",
                  "先週の会議で決まった方針について説明いたします。", "お客様の個人情報は厳重に管理しております。",
                  "春になると公園の桜が咲き、多くの人が訪れます。", "申込書に必要事項を記入して、窓口へお出しください。",
                  "電車が遅れたため、到着が十分ほど遅くなりました。", "この商品は全国の書店やインターネットで買えます。",
                  "開館時間は朝九時から夕方五時までとなっております。", "子供たちは川で魚を釣ったり、泳いだりしました。",
                  "田中さんはいつも丁寧に仕事を進めてくれます。", "来年の計画については、改めてお知らせします。"};
  const ScanRead read = ReadScan(layout, {-0.9, 1.0, 14, 57, 103}, 4, 3, "stops");
  ASSERT_EQ(read.code, kx70::kOk);
  // The first line's す and the piece of 。 beside it came in one box, read as 丸.
  const std::string& text = read.text;
  EXPECT_NE(Glyphs(text).find(U"手続きを行います。"), std::u32string::npos) << text;
}


// 8 pt mincho print under grain 14: the segmenter cuts に after its left stroke, which reads as
// nothing of its own (a bar, a bracket) while the rest reads as こ or ニ fairly well; the whole
// reads better than the two pieces do on average and is one character again.
TEST_F(ScannedPages, ACharacterCutIntoAStrokeAndTheRestIsReadWhole) {
  if (!models) GTEST_SKIP() << "no Japanese model";
#ifdef SUITE_REDUCED_MODELS
  GTEST_SKIP() << "the reduced Japanese model";
#endif
  struct Case {
    const char* family;
    testkit::ScanDefects defects;
  } cases[] = {
      {"IPAPMincho", {0.6, 1.0, 14, 55, 104}},
      {"Ume Mincho S3", {0.4, 1.0, 14, 55, 102}},
  };
  const std::vector<std::string> lines = {"駅前に新しい店ができて、夜になると人が集まります。",
                                          "机の上に置いた鍵がどこにあるのか、誰にも分かりません。",
                                          "祖父は毎朝公園に行き、池のそばで鳥に餌をやります。"};
  for (const Case& c : cases) {
    testkit::TextPageLayout layout = ScanLayout(c.family, 33);
    layout.lines = lines;
    const ScanRead read = ReadScan(layout, c.defects, 4, 3, "strokes");
    ASSERT_EQ(read.code, kx70::kOk) << c.family;
    const std::string& text = read.text;
    const std::u32string glyphs = Glyphs(text);
    // Seven に on the page: each read whole, none as a stroke and こ or ニ.
    EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), U'に'), 7) << c.family << ": " << text;
  }
}


// 8 pt mincho print under grain 14: the two strokes of い stand apart and are boxed as し (or ヤ)
// and a raised 、; they are one character again, while a comma at the foot after し, り or く
// keeps its own box.
TEST_F(ScannedPages, TheStrokesOfIAreReadAsOneCharacter) {
  if (!models) GTEST_SKIP() << "no Japanese model";
#ifdef SUITE_REDUCED_MODELS
  GTEST_SKIP() << "the reduced Japanese model";
#endif
  testkit::TextPageLayout layout = ScanLayout("Ume P Mincho S3", 33);
  layout.lines = {"少し、休んでから出かけましょう。", "雨が降り、風も強くなってきました。", "早く、正確に、丁寧に書いてください。",
                  "高い、安い、と言う前に品物を見てください。", "話し合い、調べて、決めることにしました。"};
  for (const unsigned seed : {405u, 406u}) {
    const ScanRead read = ReadScan(layout, {0.1 * (seed - 400), 1.0, 14, 55, seed}, 4, 3, "strokes-i");
    ASSERT_EQ(read.code, kx70::kOk) << seed;
    const std::string& text = read.text;
    const std::u32string glyphs = Glyphs(text);
    EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), U'い'), 6) << seed << ": " << text;
    for (const char32_t* kept : {U"少し、休", U"降り、風", U"早く、正"})
      EXPECT_NE(glyphs.find(kept), std::u32string::npos) << seed << ": " << text;
  }
}


// 8 pt mincho print under grain 14: す at the lines' ends lies far from the trained shapes of
// its class, whose cluster the classifier's search left unopened; it was read as 寸 far off.
TEST_F(ScannedPages, AGlyphFarFromItsTrainedShapesIsStillFound) {
  if (!models) GTEST_SKIP() << "no Japanese model";
#ifdef SUITE_REDUCED_MODELS
  GTEST_SKIP() << "the reduced Japanese model";
#endif
  const std::vector<std::string> lines = {"駅前に新しい店ができて、夜になると人が集まります。",
                                          "机の上に置いた鍵がどこにあるのか、誰にも分かりません。",
                                          "祖父は毎朝公園に行き、池のそばで鳥に餌をやります。"};
  for (const unsigned seed : {103u, 104u}) {
    testkit::TextPageLayout layout = ScanLayout("IPAPMincho", 33);
    layout.lines = lines;
    const ScanRead read = ReadScan(layout, {0.1 * (seed % 7), 1.0, 14, 55, seed}, 4, 3, "far");
    ASSERT_EQ(read.code, kx70::kOk) << seed;
    const std::string& text = read.text;
    const std::u32string glyphs = Glyphs(text);
    EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), U'す'), 2) << seed << ": " << text;
  }
}


// Sparse 8 pt print under grain 14: characters the library read poorly but as kana and kanji (月
// blurred, す with the pieces of 。 in its box) were taken for a Latin run and replaced by the
// Latin reader's letters ("fi", "Fo"), though the library read no Latin letter there.
TEST_F(ScannedPages, APoorlyReadKanjiIsNotReplacedByLatinLetters) {
  if (!models) GTEST_SKIP() << "no Japanese model";
#ifdef SUITE_REDUCED_MODELS
  GTEST_SKIP() << "the reduced Japanese model";
#endif
  struct Case {
    const char* family;
    testkit::ScanDefects defects;
    std::vector<std::string> lines;
    const char32_t* expect;
  } cases[] = {
      {"Ume P Mincho S3",
       {0.3, 1.0, 14, 55, 303},
       {"会員の皆様には、来月の初めに案内状をお送りいたします。", "部屋の窓を開けると、遠くに富士山が見えることがあります。",
        "今朝は電車が混んでいて、席に座ることができませんでした。"},
       U"来月の初め"},
      {"Ume Gothic S5",
       {0.4, 1.0, 14, 55, 304},
       {"お問い合わせの件につきましては、担当者から連絡いたします。", "台風が近づいているため、明日の授業は中止となりました。",
        "料理教室では季節の野菜を使った献立を学ぶことができます。"},
       U"連絡いたします。"},
  };
  for (const Case& c : cases) {
    testkit::TextPageLayout layout = ScanLayout(c.family, 33, 1170);
    layout.lines = c.lines;
    const ScanRead read = ReadScan(layout, c.defects, 4, 3, "runs");
    ASSERT_EQ(read.code, kx70::kOk) << c.family;
    const std::string& text = read.text;
    EXPECT_NE(Glyphs(text).find(c.expect), std::u32string::npos) << c.family << ": " << text;
  }
}


// Three lines on a wide page whose layout analysis cuts them into line pieces on the left and one
// block of three lines on the right: read as three whole lines, top-down. The ruled table under
// them makes the page one the analysis lays out (a page of lines alone needs none).
TEST_F(ScannedPages, LinesCutIntoABlockPerSideKeepTheirOrder) {
  if (!models) GTEST_SKIP() << "no Korean model";
  testkit::TextPageLayout layout = ScanLayout("Noto Serif CJK KR", 50, 1170);
  layout.lines = {"다음 주 월요일에 정기 회의가 열릴 예정입니다", "회의 장소는 본사 삼층 대회의실입니다",
                  "최근 세계 경제의 변화에 따라 계획을 새로 세웠습니다"};
  layout.table = {{"이름", "나이"}, {"김철수", "서른"}};
  const ScanRead read = ReadScan(layout, {0.2, 0.6, 4, 90, 11}, 5, 4, "three");
  ASSERT_EQ(read.code, kx70::kOk);
  const std::string& text = read.text;
  std::string truth;
  for (const std::string& l : layout.lines) truth += l;
  for (const auto& row : layout.table)
    for (const std::string& cell : row) truth += cell;
  // The text without the table's borders; pieces read out of order would cost about half the
  // characters.
  std::u32string got = Glyphs(text);
  got.erase(std::remove_if(got.begin(), got.end(), [](char32_t c) { return c >= 0x2500 && c <= 0x257F; }), got.end());
  const std::u32string want = Glyphs(truth);
  EXPECT_LE(double(EditDistance(want, got)), 0.15 * double(want.size())) << text;
}


// The file-to-file run that also answers the page description: text blocks of what was read,
// the output written, no page file left beside the image; a blank page answers none.
TEST_F(EnginePages, RecognisedFileAnswersItsPageDescription) {
  testkit::TextPageLayout layout;
  layout.lines = {"编号 12345678"};
  const std::string image = dir.File("unit.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, image));
  layout.lines.clear();
  layout.height = 400;
  const std::string blank = dir.File("blank.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, blank));
  ASSERT_EQ(Init(), 0);
  area::COCREngine* e = area::CurrentEngine();
  e->deskew = 1, e->plainLayout = 1;
  const std::string out = dir.File("OcrResult.txt");
  SPage* page = e->RecognizeFileToRegions(image, out);
  ASSERT_NE(page, nullptr);
  std::string texts;
  for (int i = 0; i < page->blockCount; ++i)
    if (page->blocks[i].kind == 1) {
      auto* t = static_cast<SPageText*>(page->blocks[i].block);
      texts += std::string(t->text, size_t(t->length));
    }
  area::FreePage(page);
  EXPECT_NE(texts.find("12345678"), std::string::npos) << texts;
  EXPECT_NE(Utf16FileToUtf8(ReadAll(out)).find("12345678"), std::string::npos);
  EXPECT_FALSE(std::ifstream(dir.File("unit.PST")).good());
  EXPECT_EQ(e->Page(), nullptr);
  EXPECT_EQ(e->RecognizeFileToRegions(blank, out), nullptr);
  EXPECT_EQ(e->RecognizeFileToRegions(dir.File("none.bmp"), out), nullptr);
  KXOCRTerm70();
}

// A run over pages past their limits: a PDF page whose raster never ends answers 2, a page of
// noise whose layout analysis runs for many minutes answers 6 and leaves no page file, and the
// next page of the run is read as ever, its text counted.
TEST_F(EnginePages, PagesPastTheirLimitsAnswerAndTheRunGoesOn) {
  const std::string strokes = dir.File("strokes.pdf");
  std::ofstream(strokes, std::ios::binary) << testkit::hostile::PdfStrokingLines(100, 2);
  QImage noise(2480, 3508, QImage::Format_Grayscale8);
  std::mt19937 random(46);
  for (int y = 0; y < noise.height(); ++y) {
    uchar* row = noise.scanLine(y);
    for (int x = 0; x < noise.width(); ++x) row[x] = (random() & 1) ? 255 : 0;
  }
  const std::string noisy = dir.File("noise.bmp");
  ASSERT_TRUE(noise.save(QString::fromStdString(noisy), "BMP"));
  testkit::TextPageLayout layout;
  layout.lines = {"编号 12345678"};
  const std::string text = dir.File("unit.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, text));

  ASSERT_EQ(Init(), 0);
  area::COCREngine* e = area::CurrentEngine();
  const platform::ChildLimits limits = e->pageLimits;
  e->pageLimits.cpuSeconds = 2;
  std::string out = dir.File("OcrResult.txt"), img = strokes;
  EXPECT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 1, 0), kx70::kNotOpened);
  img = noisy;
  EXPECT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 1, 0), kx70::kNothingRecognised);
  EXPECT_FALSE(std::ifstream(dir.File("noise.PST")).good());
  int chars = -1, doubtful = -1;
  EXPECT_EQ(KXOCRGetRecoTxtNum70(&chars, &doubtful), kx70::kNothingRecognised) << "no text";
  EXPECT_EQ(chars, 0);
  e->pageLimits = limits;
  img = text;
  ASSERT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 1, 0), kx70::kOk);
  EXPECT_NE(Utf16FileToUtf8(ReadAll(out)).find("12345678"), std::string::npos);
  EXPECT_TRUE(std::ifstream(dir.File("unit.PST")).good());
  EXPECT_EQ(KXOCRGetRecoTxtNum70(&chars, &doubtful), kx70::kOk);
  EXPECT_GE(chars, 10);
  KXOCRTerm70();
}

TEST_F(EnginePages, EnglishPageThroughTheLatinRecogniserOnly) {
  testkit::TextPageLayout layout;
  layout.family = testkit::FontForScript("en");
  layout.lines = {"Invoice 2048 paid", "Total 77.50"};
  const std::string image = dir.File("latin.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, image));
  ASSERT_EQ(Init(3, 2, 3), 0);  // output E, recognition E, UTF-8
  std::string img = image, out = dir.File("out.txt");
  ASSERT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 0, 0), kx70::kOk);
  KXOCRTerm70();
  const std::string bytes = ReadAll(out);
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(bytes.find("Invoice 2048 "), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\r\nTotal"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("77.50"), std::string::npos) << bytes;
}

TEST_F(EnginePages, CallerRegionsWithALatinRegionKeepLayoutOrder) {
  testkit::TextPageLayout layout;
  layout.lines = {"居民身份证", "Serial 4711", "中华人民共和国"};
  const std::string image = dir.File("mixed.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, image));
  ASSERT_EQ(Init(1, 0, 2), 0);
  std::string img = image;
  ASSERT_EQ(KXOCROpenImageFile70(img.data()), kx70::kOk);
  // Three caller regions, one line each, the second one Latin text.
  QFont font(QString::fromStdString(layout.family));
  font.setPixelSize(layout.pixelSize);
  const int lineHeight = QFontMetrics(font).height();
  OCRRegion regions[3];
  for (int i = 0; i < 3; ++i) {
    const int top = layout.margin + i * (lineHeight + layout.lineGap) - layout.lineGap / 3;
    regions[i] = {layout.margin - 20, top, 1200, top + lineHeight + 2 * layout.lineGap / 3, i == 1 ? 2 : 0};
  }
  ASSERT_EQ(KXOCRRecognize70(3, regions), kx70::kOk);
  char buffer[512];
  int length = sizeof buffer;
  KXOCRGetRecoTxt70(&length, buffer);
  KXOCRCloseImage70();
  KXOCRTerm70();
  const std::string text = platform::GbkToUtf8(std::string(buffer, size_t(length))).value_or("");
  const size_t first = text.find("居民身份证"), latin = text.find("Serial 4711"), last = text.find("中华人民共和国");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(latin, std::string::npos) << text;
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_LT(first, latin);
  EXPECT_LT(latin, last);
}


// The quarter turn a page reads best in: upright pages answer 0 after one trial, a page stored
// a quarter turn counter-clockwise answers 1 (it reads when turned clockwise), upside down 2.
// Every trial writes its page file: the upright one beside the image, the turned ones under the
// in-memory page's name in the documents folder.
TEST_F(EnginePages, OrientationOfTurnedPages) {
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  ASSERT_TRUE(platform::MakeDirectories(dir.File("home/Documents")));
  setenv("HOME", dir.File("home").c_str(), 1);
  const std::string turnedPageFile = dir.File("home/Documents/kxocrtmp.PST");
  testkit::TextPageLayout layout;
  layout.lines = {"中华人民共和国居民身份证", "公民身份号码登记机关"};
  const QImage upright = testkit::RenderTextPage(layout).convertToFormat(QImage::Format_RGB888);
  struct Case {
    int degrees;  // clockwise turn of the stored page
    int expected;
  } cases[] = {{0, 0}, {270, 1}, {180, 2}};
  ASSERT_EQ(Init(), 0);
  for (const Case& c : cases) {
    const std::string path = dir.File("turned" + std::to_string(c.degrees) + ".bmp");
    ASSERT_TRUE(upright.transformed(QTransform().rotate(c.degrees)).save(QString::fromStdString(path), "BMP"));
    std::string p = path;
    platform::RemoveFile(turnedPageFile);
    EXPECT_EQ(KXOCRGetImageOrientation70(p.data()), c.expected) << c.degrees;
    EXPECT_TRUE(platform::FileExists(dir.File("turned" + std::to_string(c.degrees) + ".PST"))) << c.degrees;
    EXPECT_EQ(platform::FileExists(turnedPageFile), c.degrees != 0) << c.degrees;
  }
  std::string missing = dir.File("none.bmp");
  EXPECT_EQ(KXOCRGetImageOrientation70(missing.data()), -1);
  KXOCRTerm70();
  if (savedHome) setenv("HOME", home.c_str(), 1);
  else unsetenv("HOME");
}


// A column of characters is vertical text: read top-down as one line, its region of flags 2.
TEST_F(EnginePages, ColumnOfCharactersIsOneVerticalLine) {
  testkit::TextPageLayout layout;
  layout.lines = {"中", "华", "人", "民", "共", "和", "国"};
  layout.lineGap = 8;
  layout.width = 400;
  const std::string image = dir.File("column.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, image));
  ASSERT_EQ(Init(1, 0, 0), 0);
  std::string img = image, out = dir.File("out.txt");
  ASSERT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 0, 0), kx70::kOk);
  KXOCRTerm70();
  const std::string text = platform::GbkToUtf8(ReadAll(out)).value_or("");
  EXPECT_NE(text.find("中华人民共和国\r\n"), std::string::npos) << text;
  const std::string pst = ReadAll(dir.File("column.PST"));
  ASSERT_GE(pst.size(), 43u);
  int32_t flags;
  std::memcpy(&flags, pst.data() + 23 + 16, 4);
  EXPECT_EQ(flags, 2);
}


// Documents of a recognised page with a ruled table: every format is written, the table keeps
// its cells (HTML) and the PDF carries the text.
TEST_F(EnginePages, DocumentsOfAPageWithATable) {
  testkit::TextPageLayout layout;
  layout.lines = {"登记表"};
  layout.table = {{"姓名", "性别"}, {"张三", "男"}};
  const std::string image = dir.File("doc.bmp");
  ASSERT_TRUE(testkit::SaveTextPage(layout, image));
  ASSERT_EQ(Init(), 0);
  std::string img = image;
  ASSERT_EQ(KXOCROpenImageFile70(img.data()), kx70::kOk);
  OCRRegion regions[8];
  int count = 0;
  ASSERT_EQ(KXOCRLocate70(8, &count, regions, 0, 0), kx70::kOk);
  ASSERT_GE(count, 2);
  ASSERT_EQ(KXOCRRecognize70(count, regions), kx70::kOk);
  struct Case {
    const char* name;
    const char* head;
  } cases[] = {{"doc.htm", "<!DOCTYPE html>"}, {"doc.rtf", "{\\rtf1"}, {"doc.pdf", "%PDF"}, {"doc.xls", "PK"}};
  for (const Case& c : cases) {
    std::string path = dir.File(c.name);
    EXPECT_EQ(KXOCRExportToFile70(path.data()), kx70::kOk) << c.name;
    EXPECT_EQ(ReadAll(path).substr(0, std::strlen(c.head)), c.head) << c.name;
  }
  std::string doc = dir.File("doc.doc");
  EXPECT_EQ(KXOCRExportToFile70(doc.data()), kx70::kNothingRecognised);
  KXOCRCloseImage70();
  KXOCRTerm70();
  const std::string html = ReadAll(dir.File("doc.htm"));
  EXPECT_NE(html.find("<tr><td>姓名</td><td>性别</td></tr>"), std::string::npos) << html;
  EXPECT_NE(html.find("<tr><td>张三</td><td>男</td></tr>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>登记表</p>"), std::string::npos) << html;
}

TEST_F(EnginePages, RedTextOfAColourPageStaysRedInTheDocument) {
  testkit::TextPageLayout layout;
  layout.lines = {"登记表", "编号 12345678"};
  QImage page = testkit::RenderTextPage(layout).convertToFormat(QImage::Format_RGB888);
  // The ink turns red: dark pixels take red 200 and keep their darkness in green and blue.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const int grey = qGray(page.pixel(x, y));
      if (grey < 250) page.setPixel(x, y, qRgb(std::max(grey, 200), grey, grey));
    }
  const std::string image = dir.File("red.bmp");
  ASSERT_TRUE(page.save(QString::fromStdString(image), "BMP"));
  ASSERT_EQ(Init(), 0);
  std::string img = image;
  ASSERT_EQ(KXOCROpenImageFile70(img.data()), kx70::kOk);
  OCRRegion regions[8];
  int count = 0;
  ASSERT_EQ(KXOCRLocate70(8, &count, regions, 0, 0), kx70::kOk);
  ASSERT_EQ(KXOCRRecognize70(count, regions), kx70::kOk);
  std::string path = dir.File("red.htm");
  EXPECT_EQ(KXOCRExportToFile70(path.data()), kx70::kOk);
  KXOCRCloseImage70();
  KXOCRTerm70();
  const std::string html = ReadAll(path);
  EXPECT_TRUE(std::regex_search(html, std::regex("<p style=\"color:#[c-f][0-9a-f]0000\">登记表")) ) << html;
}

// Sparse 8 pt serif print under grain 14: every score of the Japanese library passes the doubtful
// bound, and a narrow kanji the library read right (多, scoring as well as its line) was carried into
// a Latin run and read as "%".
TEST_F(ScannedPages, WellReadKanjiOfAGrainyPageStayKanji) {
  if (!models) GTEST_SKIP() << "no Japanese model";
  testkit::TextPageLayout layout = ScanLayout("Noto Serif CJK JP", 33, 1000);
  layout.lines = {"お客様の個人情報は厳重に管理しております。", "春になると公園の桜が咲き、多くの人が訪れます。"};
  const ScanRead read = ReadScan(layout, {0.4, 1.0, 14, 60, 3}, 4, 3, "grain");
  ASSERT_EQ(read.code, kx70::kOk);
  const std::string& text = read.text;
  const std::u32string glyphs = Glyphs(text);
  EXPECT_NE(glyphs.find(U"咲き、多く"), std::u32string::npos) << text;
  EXPECT_EQ(std::count_if(glyphs.begin(), glyphs.end(), [](char32_t c) { return c < 0x80; }), 0) << text;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
