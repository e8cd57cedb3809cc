// The two halves of the suite meet through paper: cardprint prints a 31-person dBASE list as
// paste cards and a collection form into PDF files, the pages are rasterised at 300 dpi, real
// portraits are glued into the printed frames, the sheets are turned 1 degree and saved as
// JPEG 80, and photoentry reads them back: every photo named by its person's code; on the form
// fitting.dll finds the four ring marks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fitting/fitting.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDpi = 300, kMm = kDpi / 25.4;

fs::path BuildDir() { return std::getenv("SUITE_BUILD_DIR"); }
fs::path SourceDir() { return std::getenv("SUITE_TEST_DATA"); }

int RunCommand(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += "'" + a + "' ";
  return std::system((line + "> /dev/null 2>&1").c_str());
}

struct Frame {
  double left, top, width, height;  // mm from the page's corner
};

// The printed photo frame of cell i (print order, down the columns) of a paste card.
Frame PhotoFrame(bool twoInch, int i) {
  const int rows = twoInch ? 4 : 5;
  const double cellW = twoInch ? 40.0 : 33.3, cellH = twoInch ? 66.7 : 53.2;
  const double w = twoInch ? 36.5 : 29.9, h = twoInch ? 54.5 : 41.8;
  return {5 + (i / rows) * cellW + 0.5, 5 + 9.8 + (i % rows) * cellH + 0.3, w, h};
}

// A page as a scanner gives it back: turned by degrees on white, as JPEG of the quality.
void SaveScan(const QImage& page, double degrees, const fs::path& path) {
  QTransform turn;
  turn.rotate(degrees);
  const QImage turned = page.convertToFormat(QImage::Format_RGB32).transformed(turn, Qt::SmoothTransformation);
  QImage scan(turned.size(), QImage::Format_RGB888);
  scan.fill(Qt::white);
  QPainter painter(&scan);
  painter.drawImage(0, 0, turned);
  painter.end();
  ASSERT_TRUE(scan.save(QString::fromStdString(path.string()), "JPEG", 80));
}

class RoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::temp_directory_path() / ("round-trip-" + std::to_string(std::random_device()()));
    fs::create_directories(work_);
    fs::copy(BuildDir() / "dist" / "cardprint", work_ / "cardprint", fs::copy_options::recursive);
    sources::SourceTable people;
    people.fields = {"BH", "XM", "XB", "SFZH", "MZ"};
    const char* names[] = {"王伟", "李芳", "张敏", "刘强", "陈静", "杨洋", "赵磊", "黄丽"};
    for (int i = 0; i < 31; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "RT%04d", i + 1);
      codes_.push_back(code);
      people.rows.push_back({code, cptest::G(names[i % 8]), cptest::G(i % 2 ? "女" : "男"),
                             "44010119900101" + std::to_string(1000 + i), cptest::G("汉")});
    }
    cptest::WriteDbf((work_ / "people.dbf").string(), people);
    for (const auto& e : fs::directory_iterator(SourceDir() / "entry/shell/demo/portraits"))
      if (e.path().extension() == ".jpg" || e.path().extension() == ".png") portraits_.push_back(e.path());
    std::sort(portraits_.begin(), portraits_.end());
    ASSERT_FALSE(portraits_.empty());
  }
  void TearDown() override { fs::remove_all(work_); }

  // The layout printed to a PDF and rasterised; the pages' PNG files.
  std::vector<fs::path> Print(const std::string& layout) {
    const fs::path home = work_ / "cardprint";
    const fs::path pdf = work_ / (layout + ".pdf");
    EXPECT_EQ(RunCommand({(home / "cardprint").string(), "--home", home.string(), "--print-pdf", pdf.string(),
                   "--source", (work_ / "people.dbf").string(), "--layout", layout}),
              0);
    EXPECT_EQ(RunCommand({"pdftoppm", "-r", "300", "-png", pdf.string(), (work_ / layout).string()}), 0);
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(work_))
      if (e.path().filename().string().rfind(layout + "-", 0) == 0 && e.path().extension() == ".png")
        pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  // Glues a portrait into each of the first cells frames of the page.
  QImage Glue(const fs::path& png, bool twoInch, int cells) {
    QImage page(QString::fromStdString(png.string()));
    page = page.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&page);
    for (int i = 0; i < cells; ++i) {
      const Frame f = PhotoFrame(twoInch, i);
      const QImage portrait(QString::fromStdString(portraits_[i % portraits_.size()].string()));
      // Inside the printed frame, leaving its border line visible.
      const QRectF inside(f.left * kMm + 6, f.top * kMm + 6, f.width * kMm - 12, f.height * kMm - 12);
      painter.drawImage(inside, portrait);
    }
    painter.end();
    return page;
  }

  // photoentry's batch over one scanned sheet; the names of the cut photos.
  std::set<std::string> Read(const QImage& sheet, const std::string& name) {
    const fs::path home = work_ / ("photoentry-" + name);
    fs::copy(BuildDir() / "dist" / "photoentry", home, fs::copy_options::recursive);
    const fs::path scans = work_ / ("scans-" + name);
    fs::create_directories(scans);
    SaveScan(sheet, 1.0, scans / (name + ".jpg"));
    EXPECT_EQ(RunCommand({(home / "photoentry").string(), "--home", home.string(), "--batch",
                   (scans / (name + ".jpg")).string()}),
              0);
    std::set<std::string> cut;
    if (fs::exists(home / "PicCut"))
      for (const auto& e : fs::directory_iterator(home / "PicCut")) cut.insert(e.path().stem().string());
    return cut;
  }

  fs::path work_;
  std::vector<std::string> codes_;
  std::vector<fs::path> portraits_;
};

TEST_F(RoundTrip, PasteCardPhotosAreNamedByTheirPrintedCodes) {
  for (const bool twoInch : {false, true}) {
    SCOPED_TRACE(twoInch ? "two-inch" : "one-inch");
    const std::vector<fs::path> pages = Print(twoInch ? "two-inch" : "one-inch");
    ASSERT_EQ(pages.size(), 2u);
    const int perPage = twoInch ? 20 : 30;
    const std::set<std::string> cut = Read(Glue(pages[0], twoInch, perPage), twoInch ? "two" : "one");
    const std::set<std::string> expected(codes_.begin(), codes_.begin() + perPage);
    EXPECT_EQ(cut, expected);
  }
}

TEST_F(RoundTrip, CollectionFormRingMarksAreFound) {
  const std::vector<fs::path> pages = Print("form1");
  ASSERT_EQ(pages.size(), 4u);  // 31 people, 8 a page
  const fs::path scan = work_ / "form1.jpg";
  SaveScan(QImage(QString::fromStdString(pages[0].string())), 1.0, scan);
  double x[4] = {0}, y[4] = {0};
  int status[4] = {0};
  FindLocation(platform::Utf8PathToGbk(scan.string()).c_str(), x, y, status);
  EXPECT_EQ(status[0] + status[1] + status[2] + status[3], 4);
}

}  // namespace
