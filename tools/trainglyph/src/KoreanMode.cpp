// The "korean" trainer: renders the classes of the Korean classifier, computes the classifier's
// own features, fits the discriminant projection, the prototypes and the clusters, calibrates
// the distance scale and writes kglyph.db.
#include "KoreanMode.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numeric>

#include "charlib/korean_classes.h"
#include "kglyph/model.h"
#include "trainglyph/Fit.h"

namespace trainglyph {
namespace {

// Trains the model in one pass over flat arrays that share their indices. RenderSamples fills
// features by slot, the slots that got a glyph are packed into samples with their class positions
// in labels, and the later steps run over that packed order. Projection, prototypes and scale are
// refitted together in three rounds, then the prototypes are grouped into clusters and appended to
// the model. Features, projection, parsing and the closing check go through the kglyph functions,
// so distances are measured here as in recognition.
constexpr int F = kglyph::kFeatureCount;
using Features = std::array<std::uint8_t, F>;

// Gives the character of a two-byte code, or an empty string when iconv rejects the pair. The
// converter writes UTF-32LE straight into char32_t, which needs a little-endian host. The length
// comes from the room left over: 16 bytes less 12 unused is 4, one character.
std::u32string DecodeEucKr(std::uint8_t lead, std::uint8_t trail, iconv_t cd) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char32_t out[4] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = 2, ol = sizeof(out);
  // The descriptor serves many calls, so it is put back into its initial state before each pair
  // and a failed conversion cannot affect the next.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return {};
  return std::u32string(out, (sizeof(out) - ol) / sizeof(char32_t));
}

// Text that is not a number reads as 0 through atoi; the callers clamp from below, so such a
// setting ends at the smallest value allowed, not at the fallback.
int Setting(const TrainOptions& opt, const char* key, int fallback) {
  const auto it = opt.settings.find(key);
  return it == opt.settings.end() ? fallback : std::atoi(it->second.c_str());
}

// Small or extreme next to the em size: the boxes the library sends to the second group.
bool SmallOrExtreme(int w, int h, int pixelSize) {
  // Wide, flat or tall shapes: 28 by 10 counts as wide since 30 >= 30, and 14 by 7 as flat.
  if (w + 2 >= 3 * h || (h < 8 && w >= 2 * h) || h + 2 >= 3 * w) return true;
  // At 42 pixels the threshold is 37, so a glyph of 18 pixels or less in either direction is small
  // (36 < 37) and one of 19 by 19 is not.
  const int threshold = pixelSize * 9 / 10;
  return 2 * w < threshold || 2 * h < threshold;
}

// Squared Euclidean distance, not yet shifted to the reported scale. With 64 dimensions it stays
// below 4.2 million, far under the 1 << 30 that Run starts its minimum from.
int Distance(const std::int8_t* a, const std::int8_t* b, int p) {
  int s = 0;
  for (int i = 0; i < p; ++i) {
    const int d = a[i] - b[i];
    s += d * d;
  }
  return s;
}

std::int8_t ToByte(double v) { return static_cast<std::int8_t>(std::clamp<long>(std::lround(v), -127, 127)); }

class KoreanTrainer : public TrainMode {
 public:
  const char* Name() const override { return "korean"; }
  const char* Help() const override {
    return "kglyph.db of the Korean classifier (settings: dims, prototypes, hanja-prototypes, clusters, searched, target)";
  }
  int Run(const TrainOptions& opt) override;

 private:
  // The stream is borrowed from the options and the pointer is null until Run sets it, so nothing
  // may log before that.
  std::ostream& Log() { return *log_; }
  std::ostream* log_ = nullptr;
};

// Returns 0 once the file is written and 1 on failure, with the reason in the log. The output file
// is opened only after the finished image has parsed again, so a failed training leaves an
// existing model untouched.
int KoreanTrainer::Run(const TrainOptions& opt) {
  log_ = opt.log;
  const bool reduced = opt.reduced;
  RenderPlan plan = opt.plan;
  if (!opt.sizesGiven) plan.sizes = reduced ? std::vector<int>{42} : std::vector<int>{33, 42, 50};
  // The full model renders each glyph clean and twice at each degradation strength: like
  // syllables (회 and 희, 대 and 태, 랍 and 람) told apart under a scan's blur and grain.
  if (!opt.variantsGiven) plan.variants = reduced ? 3 : 7;
  // Rounds down to a multiple of 8 and keeps at least 8: 70 gives 64, and 5 gives 0 and then 8.
  const int dims = std::max(8, Setting(opt, "dims", 64) / 8 * 8);
  // Prototypes per class, Hanja apart (the file's prototype count is a 16-bit number; more
  // prototypes fitted the training fonts more closely and read unseen fonts worse).
  const int protosPerClass = std::max(1, Setting(opt, "prototypes", reduced ? 2 : 4));
  const int protosPerHanja = std::max(1, Setting(opt, "hanja-prototypes", reduced ? 2 : 4));
  const int clusters = std::max(1, Setting(opt, "clusters", reduced ? 96 : 384));
  const int searched = std::max(1, Setting(opt, "searched", reduced ? 12 : 24));
  const double target = std::max(4, Setting(opt, "target", 32));

  const std::vector<ClassGlyph> classes = KoreanTrainClasses(reduced);
  const std::size_t slots = SampleSlots(classes.size(), plan);
  Log() << "korean: " << classes.size() << " classes, " << plan.fonts.size() << " fonts, "
        << plan.sizes.size() << " sizes, " << plan.variants << " variants\n";

  // 1. Samples and their features.
  std::vector<Features> features(slots);
  // Bytes and not vector<bool>, whose packed bits would make workers that write neighbouring slots
  // race with each other.
  std::vector<std::uint8_t> valid(slots, 0), small(slots, 0);
  std::string error;
  // This callback runs on several render threads at once. It needs no lock because each sample
  // writes only the elements of its own slot.
  const bool rendered = RenderSamples(classes, plan, [&](const SampleInfo& info, const InkImage& ink) {
    kglyph::ComputeGlyphFeatures(ink.ink.data(), ink.width, ink.height, features[info.slot]);
    valid[info.slot] = 1;
    small[info.slot] = SmallOrExtreme(ink.width, ink.height, info.pixelSize) ? 1 : 0;
  }, &error);
  if (!rendered) {
    Log() << "trainglyph: " << error << "\n";
    return 1;
  }
  // Slots lie class by class, so dividing a slot by this count gives the class position: with 63
  // slots a class, slot 130 belongs to position 2. The lower bound of 1 avoids a division by zero
  // when the class list is empty.
  const std::size_t perClass = slots / std::max<std::size_t>(1, classes.size());
  std::vector<std::size_t> samples;
  std::vector<int> labels;
  std::vector<int> classCount(classes.size(), 0), classSmall(classes.size(), 0);
  for (std::size_t s = 0; s < slots; ++s)
    if (valid[s]) {
      samples.push_back(s);
      labels.push_back(static_cast<int>(s / perClass));
      ++classCount[s / perClass];
      classSmall[s / perClass] += small[s];
    }
  int missing = 0;
  for (int c : classCount) missing += c == 0;
  Log() << "korean: " << samples.size() << " samples; " << missing << " classes without a glyph in any font\n";
  // Everything below needs at least one sample: the mean divides by their number and the median
  // indexes into their distances.
  if (samples.empty()) return 1;

  // 2. Transformed features (64 x isqrt of each byte), their mean and the discriminant.
  std::array<double, 256> root{};
  // Tabulated once because the transform is applied to every feature of every sample; byte 100
  // becomes 64 * 10 = 640.
  for (int b = 0; b < 256; ++b) root[b] = 64.0 * double(kglyph::IntegerSqrt(b));
  std::vector<double> sum(F, 0.0);
  for (std::size_t s : samples)
    for (int i = 0; i < F; ++i) sum[i] += root[features[s][i]];
  kglyph::KglyphContents model;
  model.tableARows = 0;
  model.tableARowBytes = 1;
  model.projectedCount = static_cast<std::int16_t>(dims);
  model.mean.resize(F);
  // The mean is rounded before the fit, which subtracts this stored value, so the discriminant
  // sees the same offsets that go into the file.
  for (int i = 0; i < F; ++i) model.mean[i] = static_cast<std::int16_t>(std::lround(sum[i] / double(samples.size())));
  const LdaResult lda = FitLda(
      [&](std::size_t row, double* out) {
        const Features& f = features[samples[row]];
        for (int i = 0; i < F; ++i) out[i] = root[f[i]] - model.mean[i];
      },
      labels, F, dims, 1e-3, plan.threads);
  Log() << "korean: discriminant eigenvalues " << lda.eigenvalues.front() << " .. " << lda.eigenvalues.back() << "\n";

  // 3. Projection scale, prototypes per class, calibrated on the reported distances.
  double alpha = 6.0;
  // One row of dims bytes for each packed sample, overwritten every round. The rows of the last
  // round are used again for the check in step 5.
  std::vector<std::int8_t> projected(samples.size() * dims);
  std::vector<std::int8_t> protos;
  std::vector<std::uint16_t> protoClass;
  std::vector<int> protoOwner;  // class position
  // Each round projects, clusters and measures with one alpha. Alpha changes after the first two
  // rounds only, so the projection, prototypes and projected samples left by the third all belong
  // to the same scale.
  for (int round = 0; round < 3; ++round) {
    model.projection.assign(std::size_t(dims) * F, 0);
    int clipped = 0;
    for (int r = 0; r < dims; ++r)
      for (int i = 0; i < F; ++i) {
        // Weights are stored with 16 fractional bits: 0.25 becomes 16384, and magnitudes from
        // about 0.5 upwards are clipped to 32767 and counted for the log.
        const double w = alpha * lda.basis(r, i) * 65536.0;
        if (std::fabs(w) > 32767) ++clipped;
        model.projection[std::size_t(r) * F + i] = static_cast<std::int16_t>(std::clamp<long>(std::lround(w), -32767, 32767));
      }
    if (clipped) Log() << "korean: " << clipped << " projection weights clipped\n";
    // ProjectFeatures needs a parsed model, but the prototypes depend on its output. A copy with
    // one zero prototype in one cluster is enough to get the projection through the parser.
    kglyph::KglyphContents probe = model;
    probe.prototypes.assign(dims, 0);
    probe.classes = {0};
    probe.centres.assign(dims, 0);
    probe.clusterEnds = {1};
    auto probeModel = kglyph::ParseKglyphModel(kglyph::WriteKglyphModel(probe));
    if (!probeModel) {
      Log() << "trainglyph: the projection does not make a valid model\n";
      return 1;
    }
    ParallelFor(samples.size(), plan.threads, [&](std::size_t i) {
      const auto v = kglyph::ProjectFeatures(*probeModel, features[samples[i]]);
      std::copy(v.begin(), v.end(), projected.begin() + i * dims);
    });

    // Prototypes: k-means over the samples of each class.
    std::vector<std::vector<std::size_t>> members(classes.size());
    for (std::size_t i = 0; i < samples.size(); ++i) members[labels[i]].push_back(i);
    std::vector<std::vector<std::int8_t>> classProtos(classes.size());
    ParallelFor(classes.size(), plan.threads, [&](std::size_t c) {
      if (members[c].empty()) return;
      std::vector<float> pts;
      for (std::size_t i : members[c])
        for (int d = 0; d < dims; ++d) pts.push_back(projected[i * dims + d]);
      const bool hanja = classes[c].cls >= charlib::kKoreanFirstHanja && classes[c].cls < charlib::kKoreanFirstAscii;
      const int want = hanja ? protosPerHanja : protosPerClass;
      // One prototype for every three samples at most, but never none: a class that wants 4 and
      // has 7 samples gets 2.
      const int k = std::min<int>(want, std::max<int>(1, int(members[c].size()) / 3));
      // Nothing passed here depends on the thread that takes the class, so the thread count does
      // not change the arguments of the fit.
      const KMeansResult km = KMeans(pts, dims, k, 20, 1000 + static_cast<std::uint32_t>(c));
      for (float v : km.centres) classProtos[c].push_back(ToByte(v));
    });
    protos.clear();
    protoClass.clear();
    protoOwner.clear();
    // The prototypes are flattened after the parallel fit, in class order. protoClass keeps the
    // class number the file needs, protoOwner the position in classes that the tallies are indexed
    // by; the two differ wherever classes were skipped.
    std::vector<std::vector<int>> ownProtos(classes.size());
    for (std::size_t c = 0; c < classes.size(); ++c)
      for (std::size_t p = 0; p * dims < classProtos[c].size(); ++p) {
        ownProtos[c].push_back(static_cast<int>(protoClass.size()));
        protos.insert(protos.end(), classProtos[c].begin() + p * dims, classProtos[c].begin() + (p + 1) * dims);
        protoClass.push_back(static_cast<std::uint16_t>(classes[c].cls));
        protoOwner.push_back(static_cast<int>(c));
      }
    std::vector<int> own(samples.size());
    ParallelFor(samples.size(), plan.threads, [&](std::size_t i) {
      int best = 1 << 30;
      // A sample's class has at least one prototype, as the sample itself is a member, so the
      // starting value is always replaced.
      for (int p : ownProtos[labels[i]]) best = std::min(best, Distance(&projected[i * dims], &protos[std::size_t(p) * dims], dims));
      own[i] = best >> 5;
    });
    std::vector<int> sorted = own;
    std::sort(sorted.begin(), sorted.end());
    // The median is 0 when more than half of the samples fall on or very near their prototypes; 1
    // then stands in for it as the divisor.
    const double median = std::max(1, sorted[sorted.size() / 2]);
    Log() << "korean: scale " << alpha << ": own-class distance median " << sorted[sorted.size() / 2]
          << ", 90% " << sorted[sorted.size() * 9 / 10] << ", 99% " << sorted[sorted.size() * 99 / 100] << "\n";
    // Squared distances grow with the square of alpha, hence the root: a median of 128 against a
    // target of 32 halves alpha. The clamp limits one step to a factor of four either way.
    if (round < 2) alpha *= std::clamp(std::sqrt(target / median), 0.25, 4.0);
  }
  // Cluster ends and the group split are cast to signed 16-bit numbers below, and the last end
  // equals the prototype count.
  if (protoClass.size() > 32767) {
    Log() << "trainglyph: " << protoClass.size() << " prototypes exceed the file's limit\n";
    return 1;
  }

  // 4. The two cluster groups and their clusters; prototypes are stored cluster by cluster.
  std::vector<int> group[2];
  // The choice is made for a whole class, so its prototypes stay in one group: 5 small samples of
  // 10 send it to the second, 4 of 10 leave it in the first.
  for (std::size_t p = 0; p < protoClass.size(); ++p) {
    const int c = protoOwner[p];
    const bool second = 2 * classSmall[c] >= classCount[c];
    group[second ? 1 : 0].push_back(static_cast<int>(p));
  }
  std::vector<std::int8_t> orderedProtos;
  for (int g = 0; g < 2; ++g) {
    if (group[g].empty()) continue;
    std::vector<float> pts;
    for (int p : group[g])
      for (int d = 0; d < dims; ++d) pts.push_back(protos[std::size_t(p) * dims + d]);
    // The first group gets the configured number, capped at its prototypes. The second gets one
    // cluster for eight prototypes, from 1 to 32: 100 prototypes give 12.
    const int k = g == 0 ? std::min<int>(clusters, int(group[g].size()))
                         : std::clamp<int>(int(group[g].size()) / 8, 1, 32);
    const KMeansResult km = KMeans(pts, dims, k, 30, 77 + g, plan.threads);
    for (int c = 0; c < km.k; ++c) {
      std::vector<int> mine;
      for (std::size_t i = 0; i < group[g].size(); ++i)
        if (km.assign[i] == c) mine.push_back(group[g][i]);
      // An empty cluster is dropped, since its centre would be a division by zero.
      if (mine.empty()) continue;
      std::vector<double> centre(dims, 0.0);
      for (int p : mine) {
        for (int d = 0; d < dims; ++d) centre[d] += protos[std::size_t(p) * dims + d];
        orderedProtos.insert(orderedProtos.end(), protos.begin() + std::size_t(p) * dims, protos.begin() + std::size_t(p + 1) * dims);
        // Pushed in step with orderedProtos, so entry n of both describes the same prototype.
        model.classes.push_back(protoClass[p]);
      }
      for (int d = 0; d < dims; ++d) model.centres.push_back(ToByte(centre[d] / double(mine.size())));
      // Ends are exclusive and run on across both groups: clusters of 5 and 3 prototypes store 5
      // and 8, and each begins where the one before it ended.
      model.clusterEnds.push_back(static_cast<std::int16_t>(model.classes.size()));
    }
    // Counted after empty clusters were dropped, so it is the true index of the second group's
    // first cluster.
    if (g == 0) model.groupSplit = static_cast<std::int16_t>(model.clusterEnds.size());
  }
  if (group[0].empty()) model.groupSplit = 0;
  model.prototypes = orderedProtos;
  model.clustersSearched = static_cast<std::int16_t>(std::min<int>(searched, std::max<int>(1, model.groupSplit)));
  // Applies only when the first group is empty: the searched count is then 1 and the split rises
  // from 0 to 1.
  if (model.groupSplit < model.clustersSearched) model.groupSplit = model.clustersSearched;
  Log() << "korean: " << model.classes.size() << " prototypes, " << model.clusterEnds.size() << " clusters ("
        << model.groupSplit << " in the first group), " << model.clustersSearched << " searched\n";

  // 5. The file, read back through the classifier's own reader and checked on the samples.
  const std::vector<std::uint8_t> image = kglyph::WriteKglyphModel(model);
  auto check = kglyph::ParseKglyphModel(image);
  if (!check) {
    Log() << "trainglyph: the written model does not validate\n";
    return 1;
  }
  // 2 marks a sample that was not tried; only every fifth one is classified, and the count below
  // leaves the rest out.
  std::vector<std::uint8_t> hit(samples.size(), 2);
  ParallelFor(samples.size(), plan.threads, [&](std::size_t i) {
    if (i % 5 != 0) return;
    RECG_CANDIDATES out{};
    std::vector<std::int8_t> v(projected.begin() + i * dims, projected.begin() + (i + 1) * dims);
    const int n = kglyph::Classify(*check, v, kglyph::SearchRange::kAll, false, out);
    hit[i] = n > 0 && out.cls[0] == classes[labels[i]].cls;
  });
  std::size_t tried = 0, right = 0;
  for (auto h : hit)
    if (h != 2) ++tried, right += h;
  Log() << "korean: training samples recognised " << right << " of " << tried << "\n";

  std::ofstream file(opt.output, std::ios::binary);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!file.good()) {
    Log() << "trainglyph: cannot write " << opt.output << "\n";
    return 1;
  }
  Log() << "korean: wrote " << opt.output << " (" << image.size() << " bytes)\n";
  return 0;
}

}  // namespace

// Lists the classes in ascending order. Without a converter the list is empty, and Run then stops
// for want of samples.
std::vector<ClassGlyph> KoreanTrainClasses(bool reduced) {
  std::vector<ClassGlyph> out;
  iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  for (int cls = 0; cls < charlib::kKoreanClassCount; ++cls) {
    if (reduced && cls >= charlib::kKoreanFirstHanja && cls < charlib::kKoreanFirstAscii) continue;
    const std::uint16_t code = charlib::KoreanClassCode(cls);
    if (code == 0 || charlib::KoreanClassOfCode(code) != cls) continue;
    // The lead byte is the low one: 0xA1B0 splits into 0xB0 and 0xA1, the syllable 가.
    const std::uint8_t lead = code & 0xFF, trail = code >> 8;
    ClassGlyph g;
    g.cls = cls;
    g.text = lead < 0x80 ? std::u32string(1, char32_t(lead)) : DecodeEucKr(lead, trail, cd);
    // The Hanja the code page holds twice, under a second reading, decode to compatibility
    // ideographs drawn as the first: trained as well, the two classes would split the votes of
    // one glyph at random. The first code stands for both.
    if (g.text.size() == 1 && g.text[0] >= 0xF900 && g.text[0] <= 0xFAFF) continue;
    if (!g.text.empty()) out.push_back(std::move(g));
  }
  iconv_close(cd);
  return out;
}

std::unique_ptr<TrainMode> MakeKoreanMode() { return std::make_unique<KoreanTrainer>(); }

}  // namespace trainglyph
