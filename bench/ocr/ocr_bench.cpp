// The page OCR engine beside Tesseract 5 alone, on pages rendered from text in simplified and
// traditional Chinese, Korean, Japanese and English, each with lines of text and a ruled table
// of 2 x 3 cells, and longer Korean and Japanese pages of five lines and 3 x 3 cells (300 dpi).
//
//   BM_Engine/<lang>      KXOCRRecognizeFile70 (deskew on, layout mode 0) into a text file
//   BM_Tesseract/<lang>   Tesseract 5 on the same page (automatic page segmentation, its
//                         trained data of the language)
//
// Counters: accuracy = 1 - (edit distance / truth length) over the characters without white
// space and table borders; cells_read = the share of the table's cells whose texts are found
// exactly (white space and borders left out on both sides); cells_in_order = 1 when the cells found come out in reading order (row by row, left
// to right). Time is per page.
//
// The engine's data folder is SUITE_OCR_DATA, else the build's photoentry BIN folder. Pages and
// texts are written to a folder under the temporary folder, removed when the run ends.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "area/kxsdk70area.h"
#include "platform/codepage.h"
#include "testkit/TextPage.h"

namespace {

struct Language {
  const char* name;
  const char* script;
  const char* tesseract;
  int outLang, recLang, codePage;
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> table;
};

const std::vector<Language>& Languages() {
  static const std::vector<Language> kLanguages = {
      {"zh-cn", "zh-cn", "chi_sim", 1, 0, platform::kCpGbk,
       {"中华人民共和国居民身份证", "编号 12345678 登记日期"},
       {{"姓名", "性别", "民族"}, {"张三", "男", "汉"}}},
      {"zh-tw", "zh-tw", "chi_tra", 2, 1, platform::kCpBig5,
       {"中華民國國民身分證", "統一編號 87654321"},
       {{"姓名", "性別", "籍貫"}, {"王小明", "男", "臺北"}}},
      {"ko", "ko", "kor", 5, 4, platform::kCpEucKr,
       {"대한민국 주민등록증", "발급 번호 24681357"},
       {{"성명", "성별", "주소"}, {"홍길동", "남자", "서울"}}},
      {"ja", "ja", "jpn", 4, 3, platform::kCpShiftJis,
       {"日本国民の住民票の写し", "番号 13572468 発行"},
       {{"氏名", "性別", "住所"}, {"山田太郎", "男性", "東京"}}},
      {"en", "en", "eng", 3, 2, platform::kCpGbk,
       {"Registration form of the office", "Number 97531864 issued today"},
       {{"Name", "Gender", "City"}, {"Alice", "Female", "Paris"}}},
      // Longer pages: five lines, a table of three rows.
      {"ko-long", "ko", "kor", 5, 4, platform::kCpEucKr,
       {"서울특별시 종로구 세종대로 209", "주민등록번호 850101-1234567", "이 증명서는 발급일로부터 삼개월간 유효합니다",
        "가족관계 증명서 발급 신청", "전화 02 123 4567"},
       {{"이름", "나이", "직업"}, {"김철수", "서른", "교사"}, {"이영희", "스물", "학생"}}},
      {"ja-long", "ja", "jpn", 4, 3, platform::kCpShiftJis,
       {"東京都千代田区丸の内一丁目", "私は毎日学校へ行きます", "電話番号 03 1234 5678", "株式会社日本商事",
        "令和五年四月一日発行"},
       {{"名前", "年齢", "職業"}, {"佐藤花子", "二十", "教師"}, {"鈴木一郎", "三十", "医者"}}},
  };
  return kLanguages;
}

std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = uint8_t(utf8[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k) v = (v << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
    i += size_t(n);
    // White space and box-drawing characters are layout, not text.
    if (v == ' ' || v == '\r' || v == '\n' || v == '\t' || v == 0x3000 || v == 0xFEFF || (v >= 0x2500 && v <= 0x257F))
      continue;
    out += v;
  }
  return out;
}

double Accuracy(const std::u32string& truth, const std::u32string& got) {
  std::vector<size_t> row(got.size() + 1);
  for (size_t j = 0; j <= got.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= truth.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= got.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (truth[i - 1] == got[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return truth.empty() ? 0.0 : std::max(0.0, 1.0 - double(row[got.size()]) / double(truth.size()));
}

std::string Truth(const Language& l) {
  std::string t;
  for (const std::string& s : l.lines) t += s;
  for (const auto& r : l.table)
    for (const std::string& c : r) t += c;
  return t;
}

// The cells found in the text (their exact texts) and whether those come out in reading order.
struct CellOrder {
  double read = 0;
  bool inOrder = true;
};

CellOrder CellsInOrder(const Language& l, const std::string& utf8) {
  CellOrder out;
  // Compared without white space and borders, as the accuracy is: Tesseract spaces out CJK.
  const std::u32string text = Decode(utf8);
  size_t at = 0, cells = 0, found = 0;
  for (const auto& r : l.table)
    for (const std::string& cell : r) {
      const std::u32string c = Decode(cell);
      ++cells;
      const size_t where = text.find(c);
      if (where == std::u32string::npos) continue;
      ++found;
      const size_t next = text.find(c, at);
      if (next == std::u32string::npos) {
        out.inOrder = false;
      } else {
        at = next + c.size();
      }
    }
  out.read = cells ? double(found) / double(cells) : 0;
  if (found == 0) out.inOrder = false;
  return out;
}

std::string Folder() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "ocr-bench").string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::string PagePath(const Language& l) {
  const std::string path = Folder() + "/" + l.name + ".bmp";
  if (!std::filesystem::exists(path)) {
    testkit::TextPageLayout layout;
    layout.family = testkit::FontForScript(l.script);
    layout.lines = l.lines;
    layout.table = l.table;
    testkit::SaveTextPage(layout, path);
  }
  return path;
}

std::string DataFolder() {
  if (const char* d = std::getenv("SUITE_OCR_DATA"); d && *d) return d;
  return OCR_BENCH_DATA;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void BM_Engine(benchmark::State& state, const Language* l) {
  std::string page = PagePath(*l), out = Folder() + "/" + l->name + ".txt", data = DataFolder();
  std::string text;
  for (auto _ : state) {
    if (KXOCRInit70(data.data(), l->outLang, l->recLang, 2) != 0) {
      state.SkipWithError("the engine did not start");
      return;
    }
    std::filesystem::remove(out);
    KXOCRRecognizeFile70(page.data(), out.data(), 1, 0);
    KXOCRTerm70();
    const std::string bytes = ReadAll(out);
    text = bytes.size() >= 2 ? platform::Utf16ToUtf8(platform::LeBytesToUtf16(bytes.substr(2))).value_or("") : "";
  }
  state.counters["accuracy"] = Accuracy(Decode(Truth(*l)), Decode(text));
  const CellOrder cells = CellsInOrder(*l, text);
  state.counters["cells_read"] = cells.read;
  state.counters["cells_in_order"] = cells.inOrder ? 1 : 0;
}

void BM_Tesseract(benchmark::State& state, const Language* l) {
  const std::string page = PagePath(*l);
  std::string text;
  for (auto _ : state) {
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, l->tesseract) != 0) {
      state.SkipWithError("no trained data");
      return;
    }
    Pix* pix = pixRead(page.c_str());
    api.SetImage(pix);
    api.SetSourceResolution(300);
    std::unique_ptr<char[]> utf8(api.GetUTF8Text());
    text = utf8 ? utf8.get() : "";
    pixDestroy(&pix);
  }
  state.counters["accuracy"] = Accuracy(Decode(Truth(*l)), Decode(text));
  const CellOrder cells = CellsInOrder(*l, text);
  state.counters["cells_read"] = cells.read;
  state.counters["cells_in_order"] = cells.inOrder ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  for (const Language& l : Languages()) {
    benchmark::RegisterBenchmark((std::string("BM_Engine/") + l.name).c_str(), BM_Engine, &l)
        ->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark((std::string("BM_Tesseract/") + l.name).c_str(), BM_Tesseract, &l)
        ->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The pages and the texts read from them go with the run.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "ocr-bench", ignored);
  return 0;
}
