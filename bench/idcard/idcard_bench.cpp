// Reads held-out synthetic identity cards (people of the card kit's broad lists, seeds and copy
// effects the training never saw) through vq_zdv's file entry and reports, per generation and
// field, the exact-read rate and the character accuracy, beside Tesseract on crops of the same
// field values, and the ten most frequent confusions of our reading.
//
//   idcard_bench [--benchmark_...]    IDCARD_BENCH_CARDS=<n> cards of each generation (default
//                                     200), IDCARD_BENCH_DATA=<folder> (default: the build's data),
//                                     IDCARD_BENCH_SEED=<first seed> (default 700000)
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/codepage.h"
#include "testkit/IdCard.h"
#include "zdv/CharRecogniser.h"
#include "zdv/zdv.h"

#ifdef IDCARD_BENCH_TESSERACT
#include <tesseract/baseapi.h>
#endif

namespace {

// Decodes UTF-8 into code points and drops spaces and line feeds, so spacing never counts as a
// reading error in the comparisons built on this.
std::u32string Code32(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask strips the length bits of the lead byte, and each following byte adds six bits. For
    // 年 (E5 B9 B4) n is 3: E5 & 0F = 5, then 0x179, then 0x5E74.
    char32_t v = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n && i + k < utf8.size(); ++k) v = (v << 6) | (utf8[i + k] & 0x3F);
    if (v != U' ' && v != U'\n') out.push_back(v);
    i += n;
  }
  return out;
}

// One minus the edit distance divided by the length of the truth: "1984" read as "1934" has
// distance 1 and scores 0.75. Two rows of the distance table are enough, as only the final
// distance is needed.
double CharAccuracy(const std::string& truth, const std::string& read) {
  const std::u32string a = Code32(truth), b = Code32(read);
  // An empty truth cannot be a divisor: it scores 1 when nothing was read and 0 otherwise.
  if (a.empty()) return b.empty() ? 1 : 0;
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
    // After the swap the newest row is in prev, which is why the result is taken from prev.
    std::swap(prev, cur);
  }
  // Many excess characters can make the distance larger than the truth is long; the score then
  // stays at 0.
  return std::max(0.0, 1.0 - double(prev[b.size()]) / a.size());
}

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8Lossy(gbk); }

std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
  }
  return s;
}

// The edits of one cheapest alignment of read against truth: "a>b" for a character read as
// another, "a>" for one missed, ">b" for one read in excess.
void CountConfusions(const std::string& truth, const std::string& read,
                     std::map<std::string, int>& confusions) {
  const std::u32string a = Code32(truth), b = Code32(read);
  const size_t n = a.size(), m = b.size();
  // The whole table is kept here, unlike in CharAccuracy, because the walk back needs every row.
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
  // Walks from the far corner to the origin. A diagonal step is tried first, so a swap of
  // characters wins over an equally cheap miss plus excess; equal characters pass uncounted. On
  // the borders one direction is left: with j = 0 the second branch always fits, with i = 0 the
  // last one is taken.
  for (size_t i = n, j = m; i > 0 || j > 0;) {
    if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (a[i - 1] != b[j - 1])) {
      if (a[i - 1] != b[j - 1]) ++confusions[Utf8Of(a[i - 1]) + ">" + Utf8Of(b[j - 1])];
      --i, --j;
    } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
      ++confusions[Utf8Of(a[i - 1]) + ">"];
      --i;
    } else {
      ++confusions[">" + Utf8Of(b[j - 1])];
      --j;
    }
  }
}

// chars sums the accuracy of each reading, so the average gives a short field the same weight as a
// long one.
struct Score {
  int n = 0, exact = 0;
  double chars = 0;
  void Add(const std::string& truth, const std::string& read) {
    ++n;
    exact += Code32(truth) == Code32(read);
    chars += CharAccuracy(truth, read);
  }
};

// The front fields; a first-generation front also carries the issue date and the validity.
const struct {
  const char* field;
  // Index of the field in the slot array of the recogniser's result.
  int slot;
  bool firstOnly;
} kFields[] = {{"name", 1, false},    {"sex", 2, false},    {"birth", 3, false},
               {"nation", 4, false},  {"address", 7, false}, {"number", 8, false},
               {"issue", 5, true},    {"validity", 6, true}};

#ifdef IDCARD_BENCH_TESSERACT
// The grey crop around some characters of a truth line (rows counted from the bottom) with a
// small margin.
QImage Crop(const testkit::IdCardImage& card, const std::vector<testkit::TruthChar>& chars) {
  // The box starts from the first character, so chars must not be empty.
  int left = chars.front().left, right = chars.front().right, low = chars.front().low,
      high = chars.front().high;
  for (const testkit::TruthChar& c : chars)
    left = std::min(left, c.left), right = std::max(right, c.right), low = std::min(low, c.low),
    high = std::max(high, c.high);
  const int H = card.image.height();
  // Truth rows count from the bottom and image rows from the top, hence the flip. With H = 400,
  // high = 250 and low = 220 the crop starts at row 143 and is 43 rows high: 31 rows of text and 6
  // on each side.
  const QRect r(left - 6, H - 1 - high - 6, right - left + 13, high - low + 13);
  // The intersection keeps the margin of a character near the edge from reaching outside the
  // picture.
  return card.image.copy(r.intersected(card.image.rect())).convertToFormat(QImage::Format_Grayscale8);
}

// A printed date ("1984年4月1日") as the recogniser reports it ("1984-04-01"): its three
// digit runs, the month and the day padded; the text itself when it holds fewer runs.
std::string DateOfText(const std::string& text) {
  // The last run is the open one. A character that is no digit closes it only if it holds digits,
  // so several separators in a row make no empty runs, and an empty run left at the end is
  // dropped.
  std::vector<std::string> runs(1);
  for (char c : text) {
    // Bytes of a Chinese character in UTF-8 are all 0x80 or higher, so none is taken for a digit.
    if (c >= '0' && c <= '9') runs.back() += c;
    else if (!runs.back().empty()) runs.emplace_back();
  }
  if (runs.back().empty()) runs.pop_back();
  if (runs.size() < 3) return text;
  auto pad = [](const std::string& v) { return v.size() < 2 ? "0" + v : v; };
  return runs[0] + "-" + pad(runs[1]) + "-" + pad(runs[2]);
}

std::string Tess(tesseract::TessBaseAPI& api, const QImage& crop) {
  // One byte per pixel; the line length is passed separately because QImage pads its rows.
  api.SetImage(crop.constBits(), crop.width(), crop.height(), 1, crop.bytesPerLine());
  char* text = api.GetUTF8Text();
  std::string s = text ? text : "";
  // GetUTF8Text hands over ownership of the array.
  delete[] text;
  return s;
}

// The characters of each front field's value on a card's truth lines, in reading order (the
// first generation prints its labels on the value lines: they are left out).
std::map<std::string, std::vector<std::vector<testkit::TruthChar>>> FieldCrops(
    const testkit::IdCardImage& card) {
  // Each field maps to a list of lines, as a value may run over more than one; the caller reads
  // them one by one and joins the text.
  std::map<std::string, std::vector<std::vector<testkit::TruthChar>>> crops;
  auto is = [](const testkit::TruthChar& c, const char* utf8) { return Utf8(c.text) == utf8; };
  for (const testkit::TruthLine& line : card.lines) {
    std::vector<testkit::TruthChar> chars = line.chars;
    if (chars.empty()) continue;
    if (card.generation == 2) {
      crops[line.field].push_back(chars);
      continue;
    }
    if (line.field == "issue" || line.field == "validity") continue;
    if (line.field == "sex") {  // 性别 S 民族 N...
      // Two label characters, the sex at index 2, two more label characters, then the nation from
      // index 5: fewer than six characters leave no nation.
      if (chars.size() < 6) continue;
      crops["sex"].push_back({chars[2]});
      crops["nation"].push_back(std::vector<testkit::TruthChar>(chars.begin() + 5, chars.end()));
      continue;
    }
    size_t from = 0;
    // Strips at most two leading label characters. The bound from < 2 protects the value itself: a
    // name that starts with 生 keeps it once 姓 and 名 are skipped.
    for (const char* label : {"姓", "名", "出", "生", "住", "址"})
      if (from < chars.size() && from < 2 && is(chars[from], label)) ++from;
    if (from < chars.size())
      crops[line.field].push_back(std::vector<testkit::TruthChar>(chars.begin() + long(from), chars.end()));
  }
  return crops;
}
#endif

void BM_IdCards(benchmark::State& state) {
  const int perGeneration =
      std::getenv("IDCARD_BENCH_CARDS") ? std::atoi(std::getenv("IDCARD_BENCH_CARDS")) : 200;
  // Starts from a fresh library state; the call at the end of the benchmark leaves none behind.
  zdv::ResetZdvLibrary();
  const char* data = std::getenv("IDCARD_BENCH_DATA") ? std::getenv("IDCARD_BENCH_DATA") : ZDV_TRAINED_DATA;
  if (zdv_initialize_cap(data, nullptr) != 0) {
    state.SkipWithError("the trained data did not load");
    return;
  }
  std::map<int, std::map<std::string, Score>> ours, tess;  // by generation and field
  std::map<std::string, int> confusions;
#ifdef IDCARD_BENCH_TESSERACT
  tesseract::TessBaseAPI chi, eng;
  // Init returns 0 on success. Without the language data the benchmark still runs, and the fields
  // that need that language get no Tesseract figures.
  const bool haveChi = chi.Init(nullptr, "chi_sim") == 0;
  const bool haveEng = eng.Init(nullptr, "eng") == 0;
  if (haveChi) chi.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  if (haveEng) {
    eng.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    eng.SetVariable("tessedit_char_whitelist", "0123456789X");
  }
#endif
  // IDCARD_BENCH_SHOW=1 prints every field read wrong.
  const bool show = std::getenv("IDCARD_BENCH_SHOW") && std::atoi(std::getenv("IDCARD_BENCH_SHOW"));
  // The process number keeps runs going on at the same time from overwriting each other's card.
  const std::string path = "/tmp/idcard_bench_card_" + std::to_string(getpid()) + ".bmp";
  // IDCARD_BENCH_SEED moves the people and copy defects to another run of seeds, for cards no
  // threshold was ever set on.
  const uint32_t firstSeed =
      std::getenv("IDCARD_BENCH_SEED") ? uint32_t(std::strtoul(std::getenv("IDCARD_BENCH_SEED"), nullptr, 10)) : 700000;
  std::vector<testkit::IdCardImage> cards;
  // Even indices are second-generation cards, odd ones first-generation, so both get perGeneration
  // cards.
  for (int i = 0; i < 2 * perGeneration; ++i) {
    const uint32_t seed = firstSeed + 7 * i;
    const int generation = i % 2 ? 1 : 2;
    testkit::IdCardEffects e;
    // Gives angles from -1.0 to 1.0 degrees in steps of 0.1. As 37 and 21 share no factor, 21
    // cards in a row have 21 different angles; card 1 gets 0.6.
    e.angleDegrees = ((i * 37) % 21 - 10) / 10.0;
    // Halving i first gives both generations of a pair the same blur; i % 2 alone would tie the
    // blur to the generation.
    e.blurRadius = (i / 2) % 2;
    e.noise = (i % 5) * 2;
    // Every third card gets a JPEG quality of 80 or more, for example 83 for card 3; the others
    // stay at 0.
    e.jpegQuality = i % 3 == 0 ? 80 + i % 15 : 0;
    cards.push_back(testkit::RenderIdCard(testkit::MakePerson(seed, generation, testkit::PersonLists::kBroad),
                                          generation,
                                          testkit::CardSide::kFront, e, seed));
  }
  for (auto _ : state) {
    for (size_t k = 0; k < cards.size(); ++k) {
      const testkit::IdCardImage& card = cards[k];
      // Saving the card and scoring the reading are kept out of the time; reading the file belongs
      // to the recogniser's call and is counted.
      state.PauseTiming();
      testkit::SaveIdCard(card, path);
      state.ResumeTiming();
      zdv_card_result r;
      // Cleared for each card, so no value of the card before can be scored again.
      std::memset(&r, 0, sizeof r);
      zdv_recognise_file_cap(path.c_str(), card.generation, nullptr, nullptr, &r);
      state.PauseTiming();
      for (const auto& f : kFields) {
        if (f.firstOnly && card.generation != 1) continue;
        const std::string truth = Utf8(card.fields.at(f.field)), read = Utf8(r.slot[f.slot]);
        ours[card.generation][f.field].Add(truth, read);
        CountConfusions(truth, read, confusions);
        if (show && Code32(truth) != Code32(read))
          std::printf("card %zu (generation %d) %s: \"%s\" read \"%s\"\n", k, card.generation,
                      f.field, truth.c_str(), read.c_str());
      }
#ifdef IDCARD_BENCH_TESSERACT
      // Tesseract receives crops cut at the known truth positions, so its figures cover character
      // reading and not the finding of fields.
      for (const auto& [field, crops] : FieldCrops(card)) {
        const bool number = field == "number";
        if (number ? !haveEng : !haveChi) continue;
        tesseract::TessBaseAPI& api = number ? eng : chi;
        std::string text;
        for (const auto& chars : crops) {
          // A lone character, such as the sex, is read in single-character mode; the mode is set
          // for each crop because the same api reads both kinds.
          api.SetPageSegMode(chars.size() == 1 ? tesseract::PSM_SINGLE_CHAR : tesseract::PSM_SINGLE_LINE);
          text += Tess(api, Crop(card, chars));
        }
        if (field == "birth") text = DateOfText(text);
        tess[card.generation][field].Add(Utf8(card.fields.at(field)), text);
      }
#endif
      state.ResumeTiming();
    }
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cards.size()));
  std::printf("field lines: ours / Tesseract 5 (chi_sim; eng digits for the number; the birth\n"
              "line's three numbers as a date), exact fields and character accuracy\n");
  for (auto& [generation, fields] : ours) {
    std::printf("generation %d (%d cards)\n", generation, fields["number"].n);
    for (auto& [field, s] : fields) {
      std::printf("  %-8s exact %5.1f %%  characters %5.1f %%", field.c_str(), 100.0 * s.exact / s.n,
                  100.0 * s.chars / s.n);
      // Looking up a field Tesseract did not read makes an empty score, and n = 0 then leaves its
      // columns out and avoids a division by zero.
      const Score& t = tess[generation][field];
      if (t.n)
        std::printf("   Tesseract exact %5.1f %%  characters %5.1f %%", 100.0 * t.exact / t.n,
                    100.0 * t.chars / t.n);
      std::printf("\n");
    }
  }
  std::vector<std::pair<int, std::string>> ranked;
  // Counts are negated so that an ascending sort puts the most frequent first, with ties in order
  // of the edit text.
  for (const auto& [edit, n] : confusions) ranked.emplace_back(-n, edit);
  std::sort(ranked.begin(), ranked.end());
  std::printf("our ten most frequent confusions (truth>read):");
  for (size_t i = 0; i < ranked.size() && i < 10; ++i)
    std::printf(" %s %d", ranked[i].second.c_str(), -ranked[i].first);
  std::printf("\n");
  int n = 0, numbers = 0, names = 0, addresses = 0;
  for (auto& [generation, fields] : ours)
    n += fields["number"].n, numbers += fields["number"].exact, names += fields["name"].exact,
        addresses += fields["address"].exact;
  // The rates cover both generations together, with the number field's count as divisor; max keeps
  // it from being 0 when no card was read.
  state.counters["numbers_exact"] = double(numbers) / std::max(1, n);
  state.counters["names_exact"] = double(names) / std::max(1, n);
  state.counters["addresses_exact"] = double(addresses) / std::max(1, n);
  zdv::ResetZdvLibrary();
}
// One iteration already reads the whole set. More would add the same cards to the scores again.
BENCHMARK(BM_IdCards)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the QGuiApplication is constructed, which picks its platform then. A
  // platform chosen by the user is kept; otherwise no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
