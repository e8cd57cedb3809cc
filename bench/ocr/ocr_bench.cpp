// The page OCR engine beside Tesseract 5 alone, on pages rendered from text in simplified and
// traditional Chinese, Korean, Japanese and English, each with lines of text and a ruled table
// of 2 x 3 cells, and longer Korean and Japanese pages of five lines and 3 x 3 cells (300 dpi).
//
//   BM_Engine/<lang>      KXOCRRecognizeFile70 (deskew on, layout mode 0) into a text file
//   BM_Tesseract/<lang>   Tesseract 5 on the same page (automatic page segmentation, its
//                         trained data of the language)
//   BM_EngineScan/<page>  the engine on scanned pages of running text: every language, dense
//                         (twelve lines on a third of a page) and sparse (three lines on a wide
//                         strip), 8 to 12 pt, grain sigma 4 to 14, blur, JPEG 55 to 90, turned
//                         up to 1 degree, in fonts the classifier models are not trained on;
//                         and a blank grainy page, whose accuracy is 1 when nothing is read
//   BM_TesseractScan/<page> Tesseract 5 on the same files, one block of text (--psm 6)
//
// Counters: accuracy = 1 - (edit distance / truth length) over the characters without white
// space and table borders (on a scanned page, of the characters its font draws: a font may map
// a character to an empty glyph); cells_read = the share of the table's cells whose texts are found
// exactly (white space and borders left out on both sides); cells_in_order = 1 when the cells found come out in reading order (row by row, left
// to right). Time is per page.
//
// Run with OMP_THREAD_LIMIT=1 to hold Tesseract to one core, as the engine is.
// The engine's data folder is SUITE_OCR_DATA, else the build's photoentry BIN folder. Pages and
// texts are written to a folder ocr-bench under the temporary folder, removed when the run ends
// (kept when OCR_BENCH_KEEP is set, with each scanned page's truth, the texts read and the places
// they differ from it).
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Running text for the scanned pages, written for this bench (no line of it is in any training
// list), with the fonts the pages are drawn in: none is a font the classifiers were trained on.
struct RunningText {
  const char* name;
  const char* tesseract;
  int outLang, recLang;
  std::vector<const char*> fonts;  // one a degradation level
  std::vector<std::string> lines;
};

const std::vector<RunningText>& RunningTexts() {
  static const std::vector<RunningText> kTexts = {
      {"zh-cn", "chi_sim", 1, 0, {"AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC"},
       {"本公司成立于一九九八年，主要从事电子产品的研发与销售。", "经过多年的发展，我们已经在全国设立了三十多个分支机构。",
        "今年第一季度的营业收入比去年同期增长了百分之十五。", "为了进一步提高服务质量，公司决定对客户服务中心进行改造。",
        "新系统将于下个月正式投入使用，届时请各部门积极配合。", "如有任何问题，请及时与办公室联系，电话号码为八六五四三二一。",
        "会议定于星期三上午九点在三楼会议室召开，请准时参加。", "参加会议的人员包括各部门经理以及项目负责人。",
        "会议的主要内容是讨论明年的工作计划和预算安排。", "请大家提前准备好相关材料，并在会前提交给秘书处。",
        "天气预报说明天有小雨，外出时请注意携带雨具。", "感谢大家一直以来对公司工作的支持和帮助。"}},
      {"zh-tw", "chi_tra", 2, 1, {"AR PL UMing TW", "Noto Serif CJK TC", "Noto Sans CJK TC"},
       {"本公司成立於一九九八年，主要從事電子產品的研發與銷售。", "經過多年的發展，我們已經在全國設立了三十多個分支機構。",
        "今年第一季度的營業收入比去年同期增長了百分之十五。", "為了進一步提高服務品質，公司決定對客戶服務中心進行改造。",
        "新系統將於下個月正式投入使用，屆時請各部門積極配合。", "如有任何問題，請及時與辦公室聯繫，電話號碼為八六五四三二一。",
        "會議定於星期三上午九點在三樓會議室召開，請準時參加。", "參加會議的人員包括各部門經理以及專案負責人。",
        "會議的主要內容是討論明年的工作計畫和預算安排。", "請大家提前準備好相關資料，並在會前提交給秘書處。",
        "天氣預報說明天有小雨，外出時請注意攜帶雨具。", "感謝大家一直以來對公司工作的支持和幫助。"}},
      {"ko", "kor", 5, 4, {"Noto Serif CJK KR", "Baekmuk Dotum", "NanumSquare"},
       {"안녕하십니까 고객 여러분께 알려 드립니다", "다음 주 월요일에 정기 회의가 열릴 예정입니다",
        "회의 장소는 본사 삼층 대회의실입니다", "최근 세계 경제의 변화에 따라 계획을 새로 세웠습니다",
        "大韓民國 서울특별시 중구 세종대로 일번지", "이번 行事에는 여러 기관과 단체가 참여합니다",
        "자세한 내용은 홈페이지를 참고하시기 바랍니다", "문의 사항이 있으시면 언제든지 연락해 주십시오",
        "위원회는 올해 예산을 최종 확정하였습니다", "學校와 地域 사회가 함께 노력해야 합니다",
        "여러분의 관심과 협조에 감사드립니다", "새해에도 건강하시고 행복하시기를 바랍니다"}},
      {"ja", "jpn", 4, 3, {"Noto Sans CJK JP", "VL Gothic", "Noto Serif CJK JP"},
       {"本日は晴天なり、会議は午前十時から始まります。", "私たちは毎朝七時に起きて、駅まで歩いて行きます。",
        "この資料は来週の月曜日までに提出してください。", "東京の天気は曇りのち雨で、気温は少し下がるでしょう。",
        "新しい製品の説明会を大阪の本社で開催します。", "ご不明な点がございましたら、お気軽にお問い合わせください。",
        "図書館は午後六時に閉まりますので、ご注意ください。", "彼女は毎週土曜日にピアノの練習をしています。",
        "今年の夏休みは家族と一緒に北海道へ旅行しました。", "駅前の新しいレストランはとても人気があります。",
        "山田さんは来月から京都の支店で働く予定です。", "皆様のご協力に心から感謝申し上げます。"}},
      {"en", "eng", 3, 2, {"DejaVu Serif", "DejaVu Sans", "Noto Serif CJK SC"},
       {"The quarterly report shows steady growth in every region.",
        "Please send the signed forms to the main office by Friday.",
        "Our team will meet on Tuesday at nine in the morning.", "The new system goes live next month after final testing.",
        "Customers may call the service desk at any time of day.", "All visitors must register at the front desk on arrival.",
        "The library closes at six in the evening during winter.", "Heavy rain is expected over the weekend in the north.",
        "Thank you for your patience while we complete the work.",
        "Questions about the budget should go to the finance office.",
        "The train to the airport leaves every twenty minutes.", "We look forward to working with you again next year."}},
  };
  return kTexts;
}

// A degradation level: print size, the scanner's grain, blur and turn, and the JPEG quality.
struct ScanLevel {
  const char* name;
  int pixelSize;  // at 300 dpi: 50 is 12 pt, 44 is 10.5 pt, 33 is 8 pt
  testkit::ScanDefects defects;
};

const std::vector<ScanLevel>& ScanLevels() {
  static const std::vector<ScanLevel> kLevels = {
      {"12pt-s4", 50, {0.2, 0.6, 4, 90, 11}},
      {"10pt-s8", 44, {-0.6, 0.9, 8, 75, 12}},
      {"8pt-s14", 33, {1.0, 1.0, 14, 55, 13}},
  };
  return kLevels;
}

struct ScanPage {
  std::string name;
  const RunningText* text = nullptr;  // null: the blank page
  const ScanLevel* level = nullptr;
  bool dense = true;
  std::vector<std::string> lines;
};

const std::vector<ScanPage>& ScanPages() {
  static const std::vector<ScanPage> kPages = [] {
    std::vector<ScanPage> pages;
    for (const RunningText& t : RunningTexts())
      for (size_t k = 0; k < ScanLevels().size(); ++k)
        for (const bool dense : {true, false}) {
          ScanPage p;
          p.text = &t;
          p.level = &ScanLevels()[k];
          p.dense = dense;
          p.name = std::string(t.name) + "/" + p.level->name + (dense ? "/dense" : "/sparse");
          // A sparse page: three lines on a wide strip, from a place of the text of its own.
          for (size_t i = 0; i < (dense ? t.lines.size() : 3); ++i)
            p.lines.push_back(t.lines[(i + (dense ? 0 : 3 * k + 1)) % t.lines.size()]);
          pages.push_back(std::move(p));
        }
    ScanPage blank;
    blank.name = "blank/s10";
    pages.push_back(std::move(blank));
    return pages;
  }();
  return kPages;
}

std::string Encode(const std::u32string& text);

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

// One engine run of a page into `out`: the text read (UTF-8) and the result code; false when the
// engine did not start.
bool EngineRead(std::string page, std::string out, int outLang, int recLang, std::string& text, int& code) {
  std::string data = DataFolder();
  if (KXOCRInit70(data.data(), outLang, recLang, 2) != 0) return false;
  std::filesystem::remove(out);
  code = KXOCRRecognizeFile70(page.data(), out.data(), 1, 0);
  KXOCRTerm70();
  const std::string bytes = ReadAll(out);
  text = bytes.size() >= 2 ? platform::Utf16ToUtf8(platform::LeBytesToUtf16(bytes.substr(2))).value_or("") : "";
  return true;
}

// One Tesseract run of a page, in a page segmentation mode or (-1) the library's own; false
// without the trained data.
bool TesseractRead(const std::string& page, const char* language, int mode, std::string& text) {
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, language) != 0) return false;
  if (mode >= 0) api.SetPageSegMode(tesseract::PageSegMode(mode));
  Pix* pix = pixRead(page.c_str());
  api.SetImage(pix);
  api.SetSourceResolution(300);
  std::unique_ptr<char[]> utf8(api.GetUTF8Text());
  text = utf8 ? utf8.get() : "";
  pixDestroy(&pix);
  return true;
}

// A page is a third of an A4 page (2480 x 1170 at 300 dpi), a dense one as tall as its twelve
// lines need; a sparse one holds three lines (under 1 % of its pixels are ink).
std::string ScanPagePath(const ScanPage& p) {
  std::string file = p.name;
  std::replace(file.begin(), file.end(), '/', '-');
  const std::string path = Folder() + "/" + file + ".jpg";
  if (std::filesystem::exists(path)) return path;
  testkit::TextPageLayout layout;
  layout.width = 2480;
  layout.margin = 160;
  layout.lines = p.lines;
  testkit::ScanDefects defects{0.3, 0.9, 10, 70, 21};
  if (p.text) {
    const size_t level = size_t(p.level - ScanLevels().data());
    layout.family = p.text->fonts[level % p.text->fonts.size()];
    layout.pixelSize = p.level->pixelSize;
    layout.lineGap = p.level->pixelSize / 2;
    layout.height = p.dense ? 0 : 1170;
    defects = p.level->defects;
  } else {
    layout.height = 1170;
  }
  testkit::SaveScannedTextPage(layout, defects, path);
  return path;
}

// True when `family` draws ink for c: a font may map a character to an empty glyph (NanumSquare
// does so for Hanja), and what the page does not show is no part of its truth.
bool DrawsInk(const std::string& family, char32_t c) {
  static std::map<std::pair<std::string, char32_t>, bool> known;
  const auto key = std::make_pair(family, c);
  if (const auto it = known.find(key); it != known.end()) return it->second;
  QImage image(96, 96, QImage::Format_Grayscale8);
  image.fill(255);
  QPainter painter(&image);
  QFont font(QString::fromStdString(family));
  font.setPixelSize(64);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(16, 76, QString::fromUcs4(&c, 1));
  painter.end();
  bool ink = false;
  for (int y = 0; y < image.height() && !ink; ++y)
    for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
  return known[key] = ink;
}

// The lines of a scanned page as its font shows them.
std::string ScanTruth(const ScanPage& p) {
  std::string t;
  for (const std::string& s : p.lines) t += s;
  if (!p.text) return t;
  const size_t level = size_t(p.level - ScanLevels().data());
  const std::string family = p.text->fonts[level % p.text->fonts.size()];
  std::u32string shown;
  for (const char32_t c : Decode(t))
    if (DrawsInk(family, c)) shown += c;
  return Encode(shown);
}

// Accuracy of a scanned page; on the blank page 1 when nothing was read, else 0.
double ScanAccuracy(const ScanPage& p, const std::string& text) {
  if (!p.text) return Decode(text).empty() ? 1.0 : 0.0;
  return Accuracy(Decode(ScanTruth(p)), Decode(text));
}

std::string Encode(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The places where `got` differs from `truth`, from the alignment of least edits: each run of
// edits between matching characters as "truth -> got" (an empty side is a lost or an added run).
std::vector<std::string> Confusions(const std::u32string& truth, const std::u32string& got) {
  const size_t n = truth.size(), m = got.size();
  std::vector<size_t> d((n + 1) * (m + 1));
  auto at = [&](size_t i, size_t j) -> size_t& { return d[i * (m + 1) + j]; };
  for (size_t i = 0; i <= n; ++i) at(i, 0) = i;
  for (size_t j = 0; j <= m; ++j) at(0, j) = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (truth[i - 1] == got[j - 1] ? 0 : 1)});
  std::vector<std::string> out;
  std::u32string from, to;
  auto flush = [&] {
    if (from.empty() && to.empty()) return;
    out.push_back(Encode(from) + " -> " + Encode(to));
    from.clear();
    to.clear();
  };
  size_t i = n, j = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && truth[i - 1] == got[j - 1] && at(i, j) == at(i - 1, j - 1)) {
      flush();
      --i, --j;
    } else if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + 1) {
      from.insert(from.begin(), truth[--i]);
      to.insert(to.begin(), got[--j]);
    } else if (i > 0 && at(i, j) == at(i - 1, j) + 1) {
      from.insert(from.begin(), truth[--i]);
    } else {
      to.insert(to.begin(), got[--j]);
    }
  }
  flush();
  std::reverse(out.begin(), out.end());
  return out;
}

// With OCR_BENCH_KEEP set, the truth of a scanned page, the text a reader gave and the places it
// differs are kept beside the page (<page>.truth.txt, <page>.<reader>.txt and
// <page>.<reader>.confusions.txt, one place a line), for the costs of the errors to be read.
void KeepTexts(const ScanPage& p, const char* reader, const std::string& text) {
  if (!std::getenv("OCR_BENCH_KEEP")) return;
  std::string base = ScanPagePath(p);
  base.resize(base.size() - 4);
  std::ofstream(base + "." + reader + ".txt", std::ios::binary) << text;
  std::ofstream truth(base + ".truth.txt", std::ios::binary);
  for (const std::string& line : p.lines) truth << line << "\n";
  std::ofstream confusions(base + "." + reader + ".confusions.txt", std::ios::binary);
  for (const std::string& c : Confusions(Decode(ScanTruth(p)), Decode(text))) confusions << c << "\n";
}

void BM_EngineScan(benchmark::State& state, const ScanPage* p) {
  const std::string page = ScanPagePath(*p);
  std::string text;
  int code = 0;
  for (auto _ : state)
    if (!EngineRead(page, Folder() + "/scan.txt", p->text ? p->text->outLang : 1, p->text ? p->text->recLang : 0, text,
                    code)) {
      state.SkipWithError("the engine did not start");
      return;
    }
  state.counters["accuracy"] = ScanAccuracy(*p, text);
  state.counters["result"] = code;
  KeepTexts(*p, "engine", text);
  state.counters["chars"] = double(Decode(text).size());
}

void BM_TesseractScan(benchmark::State& state, const ScanPage* p) {
  const std::string page = ScanPagePath(*p);
  std::string text;
  for (auto _ : state)
    if (!TesseractRead(page, p->text ? p->text->tesseract : "chi_sim", tesseract::PSM_SINGLE_BLOCK, text)) {
      state.SkipWithError("no trained data");
      return;
    }
  state.counters["accuracy"] = ScanAccuracy(*p, text);
  state.counters["chars"] = double(Decode(text).size());
  KeepTexts(*p, "tesseract", text);
}

void BM_Engine(benchmark::State& state, const Language* l) {
  const std::string page = PagePath(*l);
  std::string text;
  int code = 0;
  for (auto _ : state)
    if (!EngineRead(page, Folder() + "/" + l->name + ".txt", l->outLang, l->recLang, text, code)) {
      state.SkipWithError("the engine did not start");
      return;
    }
  state.counters["accuracy"] = Accuracy(Decode(Truth(*l)), Decode(text));
  const CellOrder cells = CellsInOrder(*l, text);
  state.counters["cells_read"] = cells.read;
  state.counters["cells_in_order"] = cells.inOrder ? 1 : 0;
}

void BM_Tesseract(benchmark::State& state, const Language* l) {
  const std::string page = PagePath(*l);
  std::string text;
  for (auto _ : state)
    if (!TesseractRead(page, l->tesseract, -1, text)) {
      state.SkipWithError("no trained data");
      return;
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
  for (const ScanPage& p : ScanPages()) {
    benchmark::RegisterBenchmark(("BM_EngineScan/" + p.name).c_str(), BM_EngineScan, &p)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark(("BM_TesseractScan/" + p.name).c_str(), BM_TesseractScan, &p)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The pages and the texts read from them go with the run, unless OCR_BENCH_KEEP is set.
  std::error_code ignored;
  if (!std::getenv("OCR_BENCH_KEEP")) std::filesystem::remove_all(std::filesystem::temp_directory_path() / "ocr-bench", ignored);
  return 0;
}
