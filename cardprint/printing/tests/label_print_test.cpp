// Label printing: print.ini, the number of each mode, the label's picture, the automatic
// sequence and the number search.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/codepage.h"
#include "platform/module.h"
#include "printing/LabelPrint.h"

namespace fs = std::filesystem;
using cardprint::LabelMode;

namespace {

// Binary mode keeps CR and LF as they are on disk, so a test can compare exact line breaks. A file
// that can't be opened reads as an empty string.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Arguments follow the order in which the request's fields are initialised. Everything after the
// mode defaults to empty, so a case spells out only what its mode reads.
cardprint::LabelRequest Req(LabelMode mode, std::string manual = "", std::string prefix = "",
                            std::string number = "", std::string named = "", std::string codeField = "",
                            std::string nameField = "") {
  return {mode, manual, prefix, number, named, codeField, nameField};
}

class LabelTest : public testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test runs going on at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("label-test-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    // The library is copied so that a test can delete it from its own folder. SUITE_LIB_DIR must
    // be set, as a path can't be built from a null pointer.
    fs::copy_file(fs::path(std::getenv("SUITE_LIB_DIR")) / platform::ModuleFileName("DmForge.dll"),
                  folder / platform::ModuleFileName("DmForge.dll"));
    ini = (folder / "print.ini").string();
    source.fields = {"BH", "XM"};
    // The codes differ in letter case, length and digits for the lookups: "12" occurs inside
    // "0120" and "512" but in no other code.
    source.rows = {{"ABC", *platform::Utf8ToGbk("张三")}, {"0120", "b"}, {"512", "c"}, {"x", "d"}};
  }
  void TearDown() override { fs::remove_all(folder); }
  // Rewrites all nine lines: four empty ones, four measurements and the copies. A sequence number
  // kept in the second line is therefore cleared too.
  void Settings(const std::string& copies = "1") {
    ASSERT_TRUE(cardprint::WritePrintIni(ini, {"", "", "", "", "35", "13", "29", "8", copies}));
  }
  // Advance follows only a successful Prepare, so a refused request leaves the sequence alone.
  // Each call builds a new run, and only print.ini carries anything from one press to the next.
  cardprint::LabelOutcome Press(const cardprint::LabelRequest& request) {
    cardprint::LabelRun run(&source, folder.string(), ini);
    cardprint::LabelOutcome outcome;
    if (run.Prepare(request, outcome)) run.Advance(request, outcome);
    return outcome;
  }
  fs::path folder;
  std::string ini;
  sources::SourceTable source;
};

TEST_F(LabelTest, PrintIniKeepsItsNineLines) {
  // The temporary stream closes at the end of the statement, which puts the text on disk before it
  // is read. CR LF, LF and a lone CR each end a line, giving four lines that are padded to nine.
  std::ofstream(ini, std::ios::binary) << "P\r\n7\nkeep \x01\rkeep2";  // short, mixed breaks, no last break
  auto lines = cardprint::ReadPrintIni(ini);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "keep \x01");
  EXPECT_EQ(lines[3], "keep2");
  std::string message;
  EXPECT_FALSE(cardprint::SaveLabelSettings(ini, {"35", " ", "29", "8", "1"}, &message));
  EXPECT_EQ(message, "自定义设置不能为空！");
  // The leading blank of " 35" is stored as typed; only a value of nothing but blanks is refused.
  ASSERT_TRUE(cardprint::SaveLabelSettings(ini, {" 35", "13", "29", "8", "2"}, &message));
  EXPECT_EQ(Read(ini), "P\r\n7\r\nkeep \x01\r\nkeep2\r\n 35\r\n13\r\n29\r\n8\r\n2\r\n");
  // Lines after the ninth are dropped at the next write.
  std::ofstream(ini, std::ios::binary) << "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n";
  ASSERT_TRUE(cardprint::SaveLabelSettings(ini, cardprint::kLabelDefaults, &message));
  EXPECT_EQ(Read(ini), "1\r\n2\r\n3\r\n4\r\n35.00\r\n13.00\r\n29.00\r\n8.00\r\n1\r\n");
}

TEST_F(LabelTest, TheNumberOfEachMode) {
  Settings();
  // An empty message means the case must print. Manual text is trimmed after the check for empty,
  // so "   " prints an empty label while "" is refused. Automatic labels keep the number as typed
  // but count on its value: "0001" prints A0001 and is followed by 2. A named search for " abc "
  // finds "ABC" yet prints the typed "abc".
  struct Case {
    const char* name;
    cardprint::LabelRequest request;
    std::string label, next, message;
  } cases[] = {
      {"manual trimmed", Req(LabelMode::kManual, "  M-1 "), "M-1", "", ""},
      {"manual blanks", Req(LabelMode::kManual, "   "), "", "", ""},
      {"manual empty", Req(LabelMode::kManual, ""), "", "", "手工二维码编号不能为空！"},
      {"automatic", Req(LabelMode::kAutomatic, "", "A", "0001"), "A0001", "2", ""},
      {"automatic negative", Req(LabelMode::kAutomatic, "", "A", "-1"), "A-1", "0", ""},
      {"automatic no prefix", Req(LabelMode::kAutomatic, "", "", "7"), "7", "8", ""},
      {"automatic both empty", Req(LabelMode::kAutomatic, "", "", ""), "", "", "自动二维码编号标志符号不能为空！"},
      {"automatic no number", Req(LabelMode::kAutomatic, "", "A", ""), "", "", "自动二维码编号不能为空！"},
      {"automatic not a number", Req(LabelMode::kAutomatic, "", "A", "1x"), "", "", "自动二维码编号必须是整数!"},
      {"named any case", Req(LabelMode::kNamedField, "", "", "", " abc ", "BH", "XM"), "abc", "", ""},
      {"named missing", Req(LabelMode::kNamedField, "", "", "", "zz", "BH", "XM"), "", "", "数据库不存在该记录！"},
      {"named no picker", Req(LabelMode::kNamedField, "", "", "", "abc", " ", "XM"), "", "", "请在主窗口选择命名编码字段!"},
      {"named empty", Req(LabelMode::kNamedField, "", "", "", "", "BH", "XM"), "", "", "命名字段编号不能为空！"},
      {"no mode", Req(LabelMode::kNone), "", "", "请选择打印方式！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = Press(c.request);
    EXPECT_EQ(outcome.printed, c.message.empty());
    EXPECT_EQ(outcome.message, c.message);
    if (outcome.printed) {
      EXPECT_EQ(outcome.label, c.label);
    }
    // Checked for refused cases as well: they must offer no next number.
    EXPECT_EQ(outcome.nextNumber, c.next);
  }
  // The sequence is kept in print.ini with the settings lines.
  EXPECT_EQ(cardprint::ReadPrintIni(ini)[1], "8");
  EXPECT_EQ(cardprint::ReadPrintIni(ini)[4], "35");
}

TEST_F(LabelTest, TheLabelCarriesItsNumbersPicture) {
  Settings("0");
  cardprint::LabelRun run(&source, folder.string(), ini);
  cardprint::LabelOutcome outcome;
  ASSERT_TRUE(run.Prepare(Req(LabelMode::kAutomatic, "", "N", "41"), outcome));
  EXPECT_EQ(outcome.copies, 0);  // nothing printed, the number still moves on
  run.Advance(Req(LabelMode::kAutomatic, "", "N", "41"), outcome);
  EXPECT_EQ(cardprint::ReadPrintIni(ini)[1], "42");
  const QImage page = run.Report().RenderImage(0, 600);
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
  // Rows of a QImage are padded to four bytes, so the decoder needs the real row length or the
  // picture would shear. The view doesn't copy the pixels; grey must outlive the call.
  const auto r = ZXing::ReadBarcode(ZXing::ImageView(grey.constBits(), grey.width(), grey.height(),
                                                     ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine())),
                                    hints);
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(std::string(r.bytes().begin(), r.bytes().end()), "N41");
  // Settings that are no numbers stop the label after its picture is made.
  ASSERT_TRUE(cardprint::WritePrintIni(ini, {"", "", "", "", "wide", "13", "29", "8", "1"}));
  // The same run now fails, so the settings are read again at each Prepare.
  EXPECT_FALSE(run.Prepare(Req(LabelMode::kManual, "X"), outcome));
  EXPECT_TRUE(fs::exists(folder / "DM.bmp"));
  // Without the code maker nothing is made.
  fs::remove(folder / platform::ModuleFileName("DmForge.dll"));
  EXPECT_FALSE(run.Prepare(Req(LabelMode::kManual, "X"), outcome));
  // The width in print.ini is still "wide" here, so a message naming the library shows that it is
  // looked for before the settings are judged.
  EXPECT_NE(outcome.message.find("DmForge.dll"), std::string::npos);
}

TEST_F(LabelTest, NumberSearch) {
  EXPECT_EQ(*cardprint::SearchRows(source, "BH", "LIKE", "12"), (std::vector<size_t>{1, 2}));
  // Equality ignores case and the blanks around the searched text.
  EXPECT_EQ(*cardprint::SearchRows(source, "BH", "=", "  abc "), std::vector<size_t>{0});
  // A blank search is valid and finds nothing, unlike an unknown field or operator, which gives no
  // result at all. Operators must be in capitals.
  EXPECT_TRUE(cardprint::SearchRows(source, "BH", "=", "  ")->empty());
  EXPECT_FALSE(cardprint::SearchRows(source, "NOPE", "=", "1"));
  EXPECT_FALSE(cardprint::SearchRows(source, "BH", "like", "1"));
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before text can be painted, so it is made before any test
  // runs.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
