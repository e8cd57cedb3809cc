// The print run on a real work database with the real DmForge.dll: pictures that read back to
// each person's code, fillers, order, page breaks, page texts and the failures.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QApplication>
#include <QFile>
#include <filesystem>
#include <random>
#include <set>

#include "platform/codepage.h"
#include "platform/module.h"
#include "printing/PrintRun.h"
#include "printing/PrintedForms.h"

namespace fs = std::filesystem;

namespace {

std::string G(const std::string& utf8) { return *platform::Utf8ToGbk(utf8); }

std::string Decode(const QImage& picture) {
  const QImage grey = picture.scaled(picture.width() * 3, picture.height() * 3).convertToFormat(QImage::Format_Grayscale8);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
  const auto r = ZXing::ReadBarcode(ZXing::ImageView(grey.constBits(), grey.width(), grey.height(),
                                                     ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine())),
                                    hints);
  return r.isValid() ? std::string(r.bytes().begin(), r.bytes().end()) : "<unread>";
}

// Every page of a PDF file rendered at 100 dpi, as bytes; empty when the file does not load.
std::vector<std::string> RenderedPages(const std::string& path) {
  std::vector<std::string> pages;
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
  if (!document) return pages;
  poppler::page_renderer renderer;
  for (int i = 0; i < document->pages(); ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    const poppler::image image = page ? renderer.render_page(page.get(), 100, 100) : poppler::image();
    pages.emplace_back(image.is_valid() ? std::string(image.const_data(), static_cast<size_t>(image.bytes_per_row()) *
                                                                              static_cast<size_t>(image.height()))
                                        : std::string());
  }
  return pages;
}

// Whether startxref points at the cross-reference table and each entry in use at its object
// (a reader would otherwise rebuild the table silently).
bool CrossReferencesHold(const QByteArray& pdf) {
  const qsizetype start = pdf.lastIndexOf("startxref");
  if (start < 0) return false;
  const qsizetype xref = pdf.mid(start + 9).trimmed().split('\n').value(0).toLongLong();
  if (!pdf.mid(xref).startsWith("xref\n0 ")) return false;
  const QList<QByteArray> lines = pdf.mid(xref).split('\n');
  const int count = lines.value(1).split(' ').value(1).toInt();
  if (count < 2) return false;
  for (int number = 1; number < count; ++number) {
    const QByteArray entry = lines.value(2 + number);
    if (entry.size() < 18 || entry[17] != 'n' || !pdf.mid(entry.left(10).toLongLong()).startsWith(QByteArray::number(number) + " 0 obj"))
      return false;
  }
  return true;
}

class PrintRunTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("print-run-test-" + std::to_string(std::random_device()()));
    fs::create_directories(folder_);
    UseMaker("DmForge.dll");
    std::string error;
    ASSERT_TRUE(cardprint::CreateWorkDatabase((folder_ / "temp.mdb").string(), &error)) << error;
    db_ = cardprint::WorkDatabase::Open((folder_ / "temp.mdb").string(), &error);
    ASSERT_TRUE(db_) << error;
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(folder_);
  }
  void UseMaker(const std::string& builtAs) {
    fs::copy_file(fs::path(std::getenv("SUITE_LIB_DIR")) / platform::ModuleFileName(builtAs),
                  folder_ / platform::ModuleFileName("DmForge.dll"), fs::copy_options::overwrite_existing);
  }
  // n people: codes P0000.., names, sex alternating, aux1 groups of groupSize.
  void AddPeople(int n, int groupSize = 1000) {
    for (int i = 0; i < n; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "P%04d", i);
      ASSERT_TRUE(db_->Append({code, G(i % 2 ? "李四" : "张三"), G(i % 2 ? "女" : "男"),
                               "G" + std::to_string(i / groupSize), "", "", ""}));
    }
  }
  // The names in the work folder, and those a run leaves there.
  std::set<std::string> Left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }
  std::set<std::string> Expected() const {
    return {"temp.mdb", "barcode.dat", platform::ModuleFileName("DmForge.dll")};
  }
  cardprint::PrintRun Run() { return cardprint::PrintRun(*db_, folder_.string(), folder_.string()); }

  fs::path folder_;
  std::unique_ptr<cardprint::WorkDatabase> db_;
};

TEST_F(PrintRunTest, OneInchCardsCarryEachPersonsCodeAndFillTheLastPage) {
  AddPeople(31);
  auto run = Run();
  std::vector<int> progress;
  run.onProgress = [&](int p) { progress.push_back(p); };
  std::string message;
  ASSERT_TRUE(run.Prepare({0, {}, "", "", false, false}, &message)) << message;
  EXPECT_EQ(run.FillerRows(), 29);
  EXPECT_EQ(run.PageCount(), 2);
  EXPECT_EQ(run.Report().Caption("qrTxtPageCount"), "2");
  ASSERT_EQ(run.Rows().size(), 60u);
  for (int i = 0; i < 31; ++i) {
    const auto& row = run.Rows()[i];
    EXPECT_EQ(row.fld[0], "P" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i));
    EXPECT_EQ(Decode(run.Picture(i)), row.fld[0]);
    EXPECT_EQ(run.PrintedText(i, 0), cardprint::BreakCode(row.fld[0], 10));
    EXPECT_EQ(run.PrintedText(i, 1), cardprint::SpaceName(row.fld[1]));
  }
  for (int i = 31; i < 60; ++i) EXPECT_TRUE(run.Rows()[i].filler);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(run.Picture(31).isNull());  // a filler
  // The print set keeps the values as imported; a second run prints the same.
  const std::vector<uint8_t> firstPicture = db_->Barcode(run.Rows()[5].id);
  EXPECT_FALSE(firstPicture.empty());
  auto again = Run();
  ASSERT_TRUE(again.Prepare({0, {}, "", "", false, false}, &message));
  EXPECT_EQ(again.FillerRows(), 29);
  EXPECT_EQ(again.Rows().size(), 60u);
  EXPECT_EQ(again.PrintedText(5, 0), run.PrintedText(5, 0));
  EXPECT_EQ(db_->Barcode(again.Rows()[5].id), firstPicture);
  EXPECT_EQ(db_->Count(), 60);
  // Two pages to a PDF file.
  const std::string pdf = (folder_ / "cards.pdf").string();
  ASSERT_TRUE(again.PrintToPdf(pdf));
  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 2);
}

TEST_F(PrintRunTest, APdfPaintedInPartsHasThePagesOfOnePaintedWhole) {
  AddPeople(100, 7);
  auto run = Run();
  std::string message;
  ASSERT_TRUE(run.Prepare({0, {G("备注"), "", "", ""}, G("辅助字段1"), G("姓名字段"), false, false}, &message)) << message;
  ASSERT_EQ(run.PageCount(), 4);
  const std::string whole = (folder_ / "whole.pdf").string();
  ASSERT_GT(run.Report().pdfPagesPerPart, 4);
  ASSERT_TRUE(run.PrintToPdf(whole));
  const std::vector<std::string> expected = RenderedPages(whole);
  ASSERT_EQ(expected.size(), 4u);
  // Parts of one page, and parts of three with a shorter last one.
  for (int perPart : {1, 3}) {
    SCOPED_TRACE(perPart);
    run.Report().pdfPagesPerPart = perPart;
    const std::string joined = (folder_ / "joined.pdf").string();
    ASSERT_TRUE(run.PrintToPdf(joined));
    QFile file(QString::fromStdString(joined));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(CrossReferencesHold(file.readAll()));
    const std::vector<std::string> pages = RenderedPages(joined);
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(pages[i] == expected[i]) << "page " << i + 1;
    // A file that cannot be made fails the print and leaves nothing behind.
    const std::string nowhere = (folder_ / "missing" / "cards.pdf").string();
    EXPECT_FALSE(run.PrintToPdf(nowhere));
    EXPECT_FALSE(fs::exists(nowhere));
  }
}

TEST_F(PrintRunTest, PicturesAcrossTheWriteTransactionsAreEachPersonsOwn) {
  // More people than one write transaction holds: the pictures on both sides of the boundary,
  // made by different workers, belong to their rows.
  {
    cardprint::WorkDatabase::Transaction adding(*db_);
    AddPeople(4100);
    ASSERT_TRUE(adding.Commit());
  }
  auto run = Run();
  std::string message;
  ASSERT_TRUE(run.Prepare({2, {}, "", "", false, false}, &message)) << message;
  ASSERT_EQ(run.Rows().size(), 4104u);
  for (int i : {0, 4094, 4095, 4096, 4097, 4099}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Decode(run.Picture(i)), run.Rows()[i].fld[0]);
  }
  EXPECT_EQ(Left(), Expected());  // the workers' own picture files and folders are gone
}

TEST_F(PrintRunTest, FillerRowsPerCardType) {
  struct Case {
    int cardType, people, fillers, pages;
  } cases[] = {{0, 30, 0, 1}, {1, 20, 0, 1}, {1, 21, 19, 2}, {2, 16, 0, 2}, {3, 21, 3, 3}, {4, 3, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cardType);
    db_->DeleteAll();
    AddPeople(c.people);
    auto run = Run();
    std::string message;
    ASSERT_TRUE(run.Prepare({c.cardType, {}, "", "", false, false}, &message)) << message;
    EXPECT_EQ(run.FillerRows(), c.fillers);
    EXPECT_EQ(run.PageCount(), c.pages);
  }
}

TEST_F(PrintRunTest, OrderAndPageBreakPerGroup) {
  AddPeople(12, 5);  // aux1 G0 x5, G1 x5, G2 x2
  auto run = Run();
  std::string message;
  // "换页" by 辅助字段1: no fillers, a page per group.
  ASSERT_TRUE(run.Prepare({0, {}, G("辅助字段1"), "", true, false}, &message)) << message;
  EXPECT_EQ(run.FillerRows(), 0);
  EXPECT_EQ(run.PageCount(), 3);
  // Sorted by the name alone when order field 1 is empty.
  ASSERT_TRUE(run.Prepare({2, {}, "  ", G("姓名字段"), false, false}, &message));
  std::vector<std::string> names;
  for (const auto& row : run.Rows())
    if (!row.filler) names.push_back(platform::GbkToUtf8Lossy(row.fld[1]));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(cardprint::OrderColumn(G(" 辅助字段3 ")), 5);
  EXPECT_EQ(cardprint::OrderColumn(G("其他")), -1);
}

TEST_F(PrintRunTest, PageTextsOfEachProduct) {
  AddPeople(3);
  auto run = Run();
  std::string message;
  const std::array<std::string, 4> remarks = {G("备注一"), G("备注二"), G("单位名"), G("单位号")};
  ASSERT_TRUE(run.Prepare({0, remarks, G("姓名字段"), G("性别字段"), false, false}, &message));
  run.Report().RenderImage(0, 50);
  EXPECT_EQ(run.Report().Caption("qrlCon"), QString("备注一/男/张 三"));
  ASSERT_TRUE(run.Prepare({2, remarks, "", "", false, false}, &message));
  run.Report().RenderImage(0, 50);
  EXPECT_EQ(run.Report().Caption("TLabel1"), QString("单位名"));
  EXPECT_EQ(run.Report().Caption("TLabel2"), QString("单位号"));
  ASSERT_TRUE(run.Prepare({4, remarks, "", "", false, false}, &message));
  run.Report().RenderImage(0, 50);
  EXPECT_EQ(run.Report().Caption("Cmt1"), QString("备注一"));
  EXPECT_EQ(run.Report().Caption("Cmt4"), QString("单位号"));
  EXPECT_TRUE(run.Report().Caption("QRRichText1").startsWith("说明："));
  EXPECT_EQ(run.PrintedText(0, 1), G("张三"));  // the forms print the name as it is
}

TEST_F(PrintRunTest, AFifthFieldOfBlankIsAPersonNotAFiller) {
  ASSERT_TRUE(db_->Append({"X1", G("王五"), "", "", "", "blank", "blank"}));
  auto run = Run();
  std::string message;
  ASSERT_TRUE(run.Prepare({0, {}, "", "", false, false}, &message));
  ASSERT_TRUE(run.Prepare({0, {}, "", "", false, false}, &message));
  EXPECT_FALSE(run.Rows()[0].filler);
  EXPECT_EQ(run.Rows()[0].fld[0], "X1");
  EXPECT_EQ(run.FillerRows(), 29);
}

TEST_F(PrintRunTest, BlankCardsAndFailures) {
  std::string message;
  {
    auto run = Run();
    EXPECT_FALSE(run.Prepare({0, {}, "", "", false, false}, &message));
    EXPECT_EQ(message, "请先产生待打印数据集合!");
  }
  // Blank cards need no code maker and leave the print set alone.
  fs::remove(folder_ / platform::ModuleFileName("DmForge.dll"));
  for (auto [type, rows] : {std::pair{0, 30u}, std::pair{1, 20u}, std::pair{3, 30u}}) {
    auto run = Run();
    ASSERT_TRUE(run.Prepare({type, {}, "", "", false, true}, &message));
    EXPECT_EQ(run.Rows().size(), rows);
    EXPECT_EQ(run.FillerRows(), 0);
  }
  EXPECT_EQ(db_->Count(), 0);
  // No code maker: nothing touched.
  AddPeople(2);
  {
    auto run = Run();
    EXPECT_FALSE(run.Prepare({0, {}, "", "", false, false}, &message));
    EXPECT_NE(message.find("DmForge.dll"), std::string::npos);
    EXPECT_EQ(db_->Count(), 2);
    EXPECT_TRUE(db_->OrderedRows({})[0].barcode.empty());
  }
  // A maker that writes no picture: the run stops at the first code, naming it.
  UseMaker("test_silent_dmforge.dll");
  {
    auto run = Run();
    EXPECT_FALSE(run.Prepare({0, {}, "", "", false, false}, &message));
    EXPECT_NE(message.find("P0000"), std::string::npos) << message;
    std::set<std::string> left = Left();
    left.insert("barcode.dat");  // this maker writes none
    EXPECT_EQ(left, Expected());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
