// The "japanese" trainer: renders the classes of the Japanese classifier, computes the
// classifier's own features, fits the discriminant projection, the templates, the position
// vectors and the clusters, calibrates the distance scale and writes jglyph.db; with a word
// list it also writes the pair table jcpost.db.
#include "JapaneseMode.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <unordered_map>

#include "charlib/japanese_classes.h"
#include "jglyph/model.h"
#include "jglyphset/pairs.h"
#include "trainglyph/Fit.h"

namespace trainglyph {
namespace {

// Trains the classifier's tables from rendered glyphs, working in three index spaces: slots of the
// render plan, labels that number the trained classes, and class ids that address the tables. Run
// drives the steps in a fixed order, because the projection scale must be settled before
// templates, class means and clusters are measured in projected bytes. JapaneseClusters chains
// k-means, CappedAssignment and RefineOnSamples, handing on just the assignment at the end.
// WordClassSequences supplies the words that steer the choice of kanji in a reduced run and fill
// the pair table.
constexpr int R = jglyph::kRawFeatures;
constexpr int D = jglyph::kVector;
// The most classes a cluster may hold, used both as the cap of the trained clusters and as the
// size of the clusters of untrained classes.
constexpr int kClusterCap = 46;
using Raw = std::array<std::uint8_t, R>;

// A value that is present but not a number reads as 0 through atoi, not as the fallback; callers
// that need a minimum apply it themselves.
int Setting(const TrainOptions& opt, const char* key, int fallback) {
  const auto it = opt.settings.find(key);
  return it == opt.settings.end() ? fallback : std::atoi(it->second.c_str());
}

// Returns an empty string for an unknown encoding and for bytes that fail to convert, so callers
// cannot tell these from empty input. Naming the byte order in the target keeps a byte order mark
// out of the result.
std::u32string Decode(const std::string& bytes, const char* from) {
  iconv_t cd = iconv_open("UTF-32LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::u32string out(bytes.size() + 4, U'\0');
  char* ip = const_cast<char*>(bytes.data());
  char* op = reinterpret_cast<char*>(out.data());
  std::size_t il = bytes.size(), ol = out.size() * sizeof(char32_t);
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return {};
  // ol counts the unused bytes: 4 input bytes give room for 8 characters, and two written ones
  // leave 24 bytes, so the length becomes 8 - 6 = 2.
  out.resize(out.size() - ol / sizeof(char32_t));
  return out;
}

// The class code keeps the lead byte in its low half and the trail byte in its high half: 0xA082
// becomes the bytes 82 A0, which decode to one hiragana. A low byte under 0x80 is the character
// itself, and code 0 gives no text.
std::u32string ClassText(int cls) {
  const std::uint16_t code = charlib::JapaneseClassCode(cls);
  if (code == 0) return {};
  if ((code & 0xFF) < 0x80) return std::u32string(1, char32_t(code & 0xFF));
  return Decode(std::string{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)}, "SHIFT_JIS");
}

bool VerticalForm(int cls) { return cls >= charlib::kJapaneseFirstVertical && cls < charlib::kJapaneseSecondUpper; }

// A quarter turn clockwise: the glyph as it stands in a vertical line.
InkImage TurnClockwise(const InkImage& in) {
  InkImage out;
  out.width = in.height;
  out.height = in.width;
  out.ink.assign(in.ink.size(), 0);
  // The pixel at (x, y) moves to row x, column height - 1 - y. In an image 2 wide and 3 high, the
  // top left pixel lands in column 2 of row 0, the top right corner.
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      out.ink[std::size_t(x) * out.width + (in.height - 1 - y)] = in.ink[std::size_t(y) * in.width + x];
  return out;
}

// Fixed-point product: the weights carry 14 fraction bits, which the shift drops, rounding down. A
// sum of 49152 gives 3 + 128 = 131, and -16385 gives -2 + 128 = 126. Results outside a byte
// saturate, so too large a scale loses detail at both ends.
jglyph::Vector Project(const Raw& v, const std::vector<std::int16_t>& w) {
  jglyph::Vector f{};
  for (int i = 0; i < D; ++i) {
    // A 32-bit sum could overflow after 257 products of 255 and 32767.
    std::int64_t sum = 0;
    const std::int16_t* row = &w[std::size_t(i) * R];
    for (int k = 0; k < R; ++k)
      if (v[k]) sum += std::int64_t(v[k]) * row[k];
    f[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>((sum >> 14) + 128, 0, 255));
  }
  return f;
}

int Dist(const std::uint8_t* a, const std::uint8_t* b) { return jglyph::Distance(a, b); }

// Rounds from k-means in which every point goes to its nearest centre, an overfull cluster gives
// away the member that loses least by the move (to the nearest cluster with room for it) until it
// holds `cap`, and the centres become the means of their members.
std::vector<int> CappedAssignment(const std::vector<float>& pts, const KMeansResult& km, int cap, int threads) {
  const std::size_t n = pts.size() / D;
  const int k = km.k;
  std::vector<double> centres(km.centres.begin(), km.centres.end());
  // One row per point with its squared distance to each of the k centres, refilled in each round.
  std::vector<double> dist(n * std::size_t(k));
  std::vector<int> assign(n, 0);
  for (int round = 0; round < 8; ++round) {
    ParallelFor(n, threads, [&](std::size_t i) {
      for (int c = 0; c < k; ++c) {
        double s = 0;
        for (int d = 0; d < D; ++d) {
          const double x = pts[i * D + d] - centres[std::size_t(c) * D + d];
          s += x * x;
        }
        dist[i * k + c] = s;
      }
    });
    std::vector<int> size(k, 0);
    for (std::size_t i = 0; i < n; ++i) {
      // Starts again from the nearest centre in each round; moves made for the cap carry over
      // solely through the centres they shifted.
      assign[i] = int(std::min_element(dist.begin() + i * k, dist.begin() + (i + 1) * k) - (dist.begin() + i * k));
      ++size[assign[i]];
    }
    for (int c = 0; c < k; ++c)
      while (size[c] > cap) {
        std::size_t move = n;
        int to = -1;
        double cost = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (assign[i] != c) continue;
          for (int j = 0; j < k; ++j) {
            // A move goes only to a cluster with room, so it never pushes another one over the
            // cap, and one pass over the clusters is enough.
            if (j == c || size[j] >= cap) continue;
            // The price of a move is the growth in squared distance: a member going from 50 to 52
            // costs 2 and leaves before one going from 10 to 14, which costs 4.
            const double more = dist[i * k + j] - dist[i * k + c];
            if (to < 0 || more < cost) move = i, to = j, cost = more;
          }
        }
        // With more points than k times cap, no cluster has room in the end. The loop must stop
        // here or it would never finish, and the cluster stays overfull.
        if (to < 0) break;
        assign[move] = to;
        --size[c];
        ++size[to];
      }
    std::vector<double> sum(std::size_t(k) * D, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (int d = 0; d < D; ++d) sum[std::size_t(assign[i]) * D + d] += pts[i * D + d];
    for (int c = 0; c < k; ++c)
      if (size[c] > 0)
        for (int d = 0; d < D; ++d) centres[std::size_t(c) * D + d] = sum[std::size_t(c) * D + d] / size[c];
  }
  return assign;
}

// The clusters of the class means refined on the glyphs themselves: in each round the centres are
// the rounded means of their members, every sample counts the clusters the search opens for it
// (its centre less than the search's margin behind the nearest, among the nearest it opens), and
// each class moves to the cluster opened for most of its samples (the nearer centre on a tie);
// an overfull cluster gives away the member that loses fewest samples by the move. The
// assignment of the round that reached the most samples is kept.
std::vector<int> RefineOnSamples(const std::vector<float>& pts, std::vector<int> assign, int k, int cap,
                                 const std::vector<std::vector<const jglyph::Vector*>>& samplesOf, int threads,
                                 std::ostream* log) {
  const std::size_t n = assign.size();
  std::vector<int> best = assign;
  // Starting below zero makes the first round's assignment count as best even if it reaches no
  // sample.
  long bestReached = -1;
  for (int round = 0; round < 6; ++round) {
    std::vector<std::array<std::uint8_t, D>> centres(k);
    {
      std::vector<double> sum(std::size_t(k) * D, 0.0);
      std::vector<int> size(k, 0);
      for (std::size_t i = 0; i < n; ++i) {
        ++size[assign[i]];
        for (int d = 0; d < D; ++d) sum[std::size_t(assign[i]) * D + d] += pts[i * D + d];
      }
      // Rounds to bytes, the form in which Run stores centres, so the search is simulated with the
      // values it will meet. An empty cluster gets a centre of zeros.
      for (int c = 0; c < k; ++c)
        for (int d = 0; d < D; ++d)
          centres[c][d] = size[c] ? static_cast<std::uint8_t>(std::lround(sum[std::size_t(c) * D + d] / size[c])) : 0;
    }
    // reach[i]: for class i, how many of its samples each cluster is opened for.
    std::vector<std::vector<int>> reach(n, std::vector<int>(k, 0));
    // Task i writes only reach[i], so the counts need no lock.
    ParallelFor(n, threads, [&](std::size_t i) {
      std::vector<int> dist(k), sorted(k);
      for (const jglyph::Vector* v : samplesOf[i]) {
        for (int c = 0; c < k; ++c) dist[c] = Dist(v->data(), centres[c].data());
        sorted = dist;
        const int rank = std::min(jglyph::kNearestClusters, k) - 1;
        // Puts the distance of the last cluster within the limit at position rank and nothing
        // larger before it, so the minimum over that front part is the overall minimum. With
        // distances 10, 14, 30 and a limit of two, last is 14 and nearest 10; the second cluster
        // then counts if 4 is below the margin. Clusters tied at last all count.
        std::nth_element(sorted.begin(), sorted.begin() + rank, sorted.end());
        const int last = sorted[rank];
        const int nearest = *std::min_element(sorted.begin(), sorted.begin() + rank + 1);
        for (int c = 0; c < k; ++c)
          if (dist[c] <= last && dist[c] - nearest < jglyph::kClusterMargin) ++reach[i][c];
      }
    });
    long reached = 0;
    for (std::size_t i = 0; i < n; ++i) reached += reach[i][assign[i]];
    if (log) *log << "japanese: clusters, round " << round << ": the search reaches the class of " << reached << " samples\n";
    // The score belongs to the assignment that produced this round's centres, so it is saved
    // before the moves below change it. An equal score keeps the earlier one, and the moves of the
    // last round are never scored or returned.
    if (reached > bestReached) bestReached = reached, best = assign;
    // Each class to its best cluster, then overfull clusters give away their cheapest members.
    auto centreDist = [&](std::size_t i, int c) {
      double s = 0;
      for (int d = 0; d < D; ++d) {
        const double x = pts[i * D + d] - centres[c][d];
        s += x * x;
      }
      return s;
    };
    std::vector<int> size(k, 0);
    for (std::size_t i = 0; i < n; ++i) {
      // Begins with the current cluster, so a class stays put when reach and distance are both
      // equal.
      int to = assign[i];
      for (int c = 0; c < k; ++c)
        if (reach[i][c] > reach[i][to] || (reach[i][c] == reach[i][to] && c != to && centreDist(i, c) < centreDist(i, to)))
          to = c;
      assign[i] = to;
      ++size[to];
    }
    for (int c = 0; c < k; ++c)
      while (size[c] > cap) {
        std::size_t move = n;
        int to = -1, loss = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (assign[i] != c) continue;
          for (int j = 0; j < k; ++j) {
            if (j == c || size[j] >= cap) continue;
            // A class with 20 samples reached in c and 17 in j loses 3 by the move. On equal loss
            // the first pair found wins, which keeps the result repeatable.
            const int more = reach[i][c] - reach[i][j];
            if (to < 0 || more < loss) move = i, to = j, loss = more;
          }
        }
        if (to < 0) break;
        assign[move] = to;
        --size[c];
        ++size[to];
      }
  }
  return best;
}

class JapaneseTrainer : public TrainMode {
 public:
  const char* Name() const override { return "japanese"; }
  const char* Help() const override {
    return "jglyph.db of the Japanese classifier, and jcpost.db with words=DIR (settings: kanji, target, pairs)";
  }
  int Run(const TrainOptions& opt) override;

 private:
  std::ostream& Log() { return *log_; }
  // Log() dereferences this pointer, so Run sets it before its first message and needs a stream
  // from its options.
  std::ostream* log_ = nullptr;
};

// Returns 0 on success and 1 on failure. The model is written before the pair table, so a failure
// in the latter leaves the new model file in place.
int JapaneseTrainer::Run(const TrainOptions& opt) {
  log_ = opt.log;
  const bool reduced = opt.reduced;
  RenderPlan plan = opt.plan;
  if (!opt.sizesGiven) plan.sizes = reduced ? std::vector<int>{42} : std::vector<int>{33, 42, 50};
  if (!opt.variantsGiven) plan.variants = reduced ? 3 : 4;
  // The median own-class distance that step 3 steers the projection scale towards.
  const double target = std::max(4, Setting(opt, "target", 30));
  const auto wordsDir = opt.settings.find("words");
  std::vector<std::vector<int>> words;
  if (wordsDir != opt.settings.end()) {
    // The words come first because they influence the choice of classes, and a folder without any
    // ends the run before rendering starts.
    words = WordClassSequences(wordsDir->second);
    Log() << "japanese: " << words.size() << " words from " << wordsDir->second << "\n";
    if (words.empty()) {
      Log() << "trainglyph: no words in " << wordsDir->second << "\n";
      return 1;
    }
  }
  const std::vector<ClassGlyph> classes = JapaneseTrainClasses(reduced, words, Setting(opt, "kanji", 1000));
  const std::size_t slots = SampleSlots(classes.size(), plan);
  Log() << "japanese: " << classes.size() << " classes, " << plan.fonts.size() << " fonts, " << plan.sizes.size()
        << " sizes, " << plan.variants << " variants\n";

  // 1. Samples and their raw features.
  std::vector<Raw> raw(slots);
  // Slots for which the callback is not called stay 0 and are dropped when the samples are
  // collected.
  std::vector<std::uint8_t> valid(slots, 0);
  std::string error;
  const bool rendered = RenderSamples(classes, plan, [&](const SampleInfo& info, const InkImage& sample) {
    // Vertical forms are turned before normalising, so their features describe the glyph as it
    // stands in a vertical line.
    const InkImage ink = VerticalForm(classes[info.classPos].cls) ? TurnClockwise(sample) : sample;
    jglyph::Glyph64 g;
    jglyph::NormaliseBytes(ink.ink.data(), ink.width, ink.height, g);
    jglyph::ThickenThinStrokes(g);
    raw[info.slot] = jglyph::RawFeatures(g);
    valid[info.slot] = 1;
  }, &error);
  if (!rendered) {
    Log() << "trainglyph: " << error << "\n";
    return 1;
  }
  // Several glyphs may train one class: samples are labelled by the class, in first-seen order.
  const std::size_t perClass = slots / std::max<std::size_t>(1, classes.size());
  std::vector<int> unique;          // class of each label
  std::vector<int> labelOfGlyph(classes.size());
  {
    std::map<int, int> seen;
    for (std::size_t k = 0; k < classes.size(); ++k) {
      // emplace leaves an existing entry alone, and older labels are smaller than the current
      // size, so the comparison below is true just for a new class. Classes 5, 5, 9 get labels 0,
      // 0, 1.
      const auto it = seen.emplace(classes[k].cls, int(unique.size())).first;
      if (it->second == int(unique.size())) unique.push_back(classes[k].cls);
      labelOfGlyph[k] = it->second;
    }
  }
  std::vector<std::size_t> samples;
  std::vector<int> labels;
  for (std::size_t s = 0; s < slots; ++s)
    if (valid[s]) samples.push_back(s), labels.push_back(labelOfGlyph[s / perClass]);
  Log() << "japanese: " << samples.size() << " samples\n";
  if (samples.empty()) return 1;

  // 2. The discriminant of the raw bytes, made orthogonal to their mean.
  std::vector<double> mean(R, 0.0);
  for (std::size_t s : samples)
    for (int k = 0; k < R; ++k) mean[k] += raw[s][k];
  for (double& m : mean) m /= double(samples.size());
  // The callback only reads shared data, as FitLda calls it from several threads. The basis is
  // used with D rows below, so D must not exceed R.
  const LdaResult lda = FitLda(
      [&](std::size_t row, double* out) {
        for (int k = 0; k < R; ++k) out[k] = raw[samples[row]][k] - mean[k];
      },
      labels, R, D, 1e-3, plan.threads);
  Matrix basis = lda.basis;
  // Subtracts from each basis row its component along the mean, so the mean itself projects to
  // zero. Raw bytes then give the same result as centred ones, the tables need no offset, and an
  // average glyph lands near 128 in Project.
  const double mm = std::inner_product(mean.begin(), mean.end(), mean.begin(), 0.0);
  for (int r = 0; r < D; ++r) {
    double dot = 0;
    for (int k = 0; k < R; ++k) dot += basis(r, k) * mean[k];
    for (int k = 0; k < R; ++k) basis(r, k) -= dot / mm * mean[k];
  }

  // 3. Scale, templates and the calibration of the reported distances.
  std::vector<std::vector<std::size_t>> members(unique.size());
  for (std::size_t i = 0; i < samples.size(); ++i) members[labels[i]].push_back(i);
  jglyph::JglyphContents c = jglyph::EmptyContents();
  std::vector<jglyph::Vector> projected(samples.size());
  std::vector<jglyph::Vector> classMean(unique.size());
  std::vector<std::vector<jglyph::Vector>> templates(unique.size());
  double alpha = 5.0;
  // Rounds 0 and 1 correct the scale after measuring it; round 2 rebuilds everything with the
  // final scale and leaves it alone, so projection, samples and templates agree.
  for (int round = 0; round < 3; ++round) {
    int clipped = 0;
    for (int r = 0; r < D; ++r)
      for (int k = 0; k < R; ++k) {
        // 16384 is 2 to the 14th and must match the shift in Project. At scale 5 a basis value of
        // 0.01 becomes 819.2, stored as 819.
        const double w = alpha * basis(r, k) * 16384.0;
        if (std::fabs(w) > 32767) ++clipped;
        c.projection[std::size_t(r) * R + k] = static_cast<std::int16_t>(std::clamp<long>(std::lround(w), -32767, 32767));
      }
    if (clipped) Log() << "japanese: " << clipped << " projection weights clipped\n";
    ParallelFor(samples.size(), plan.threads, [&](std::size_t i) { projected[i] = Project(raw[samples[i]], c.projection); });
    ParallelFor(unique.size(), plan.threads, [&](std::size_t k) {
      templates[k].clear();
      if (members[k].empty()) return;
      std::vector<float> pts;
      std::vector<double> sum(D, 0.0);
      for (std::size_t i : members[k])
        for (int d = 0; d < D; ++d) pts.push_back(projected[i][d]), sum[d] += projected[i][d];
      for (int d = 0; d < D; ++d) classMean[k][d] = static_cast<std::uint8_t>(std::lround(sum[d] / double(members[k].size())));
      const int want = jglyph::TemplateCount(unique[k]);
      // Asks for at least two samples per template on average: 5 samples with 4 wanted give 2
      // templates, and a single sample still gives one.
      const int kk = std::min<int>(want, std::max<int>(1, int(members[k].size()) / 2));
      // The seed depends on the label alone, so the order in which threads take the classes has no
      // effect.
      const KMeansResult km = KMeans(pts, D, kk, 20, 500 + static_cast<std::uint32_t>(k));
      for (int t = 0; t < km.k; ++t) {
        jglyph::Vector v;
        for (int d = 0; d < D; ++d) v[d] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(km.centres[std::size_t(t) * D + d]), 0, 255));
        templates[k].push_back(v);
      }
    });
    std::vector<int> own(samples.size());
    ParallelFor(samples.size(), plan.threads, [&](std::size_t i) {
      int best = 1 << 30;
      for (const auto& t : templates[labels[i]]) best = std::min(best, Dist(projected[i].data(), t.data()));
      // The two shifts together divide by 64 and drop the remainder: 2000 becomes 125, then 31.
      // The target is given in these units.
      own[i] = (best >> 4) >> 2;
    });
    std::vector<int> sorted = own;
    std::sort(sorted.begin(), sorted.end());
    // At least 1, since the correction below divides by it.
    const double median = std::max(1, sorted[sorted.size() / 2]);
    Log() << "japanese: scale " << alpha << ": own-class distance median " << sorted[sorted.size() / 2] << ", 90% "
          << sorted[sorted.size() * 9 / 10] << ", 99% " << sorted[sorted.size() * 99 / 100] << "\n";
    // The square root treats the distance as growing with the square of the scale: a median of 120
    // against a target of 30 halves the scale from 5 to 2.5. The clamp limits one correction to a
    // factor of four either way.
    if (round < 2) alpha *= std::clamp(std::sqrt(target / median), 0.25, 4.0);
  }

  // 4. Templates, coarse vectors and position vectors into the tables.
  std::vector<int> trainedOf(jglyph::kClassCount, -1);
  for (std::size_t k = 0; k < unique.size(); ++k)
    if (!templates[k].empty()) trainedOf[unique[k]] = static_cast<int>(k);
  for (std::size_t k = 0; k < unique.size(); ++k) {
    if (templates[k].empty()) continue;
    const int cls = unique[k];
    for (int t = 0; t < jglyph::TemplateCount(cls); ++t) {
      // The table has a fixed number of places per class, so fewer templates are repeated: two
      // templates fill four places as 0, 1, 0, 1.
      const auto& v = templates[k][std::size_t(t) % templates[k].size()];
      std::copy(v.begin(), v.end(), c.templates.begin() + jglyph::TemplateByteOffset(cls) + std::size_t(t) * D);
    }
    if (cls >= jglyph::kFirstSymbol)
      std::copy(classMean[k].begin(), classMean[k].end(), c.coarse.begin() + std::size_t(cls - jglyph::kFirstSymbol) * D);
  }

  // 5. Clusters over the clustered classes, where the search reaches the samples of each class;
  //    untrained classes fill clusters of their own.
  std::vector<int> present, absent;
  for (int cls = 0; cls < jglyph::kClusteredPositions; ++cls) (trainedOf[cls] >= 0 ? present : absent).push_back(cls);
  // Rounds up: 100 untrained classes need 3 clusters, holding 46, 46 and 8. The trained classes
  // share what remains, with at least one cluster.
  const int absentClusters = (int(absent.size()) + kClusterCap - 1) / kClusterCap;
  const int presentClusters = std::max(1, jglyph::kClusterCount - absentClusters);
  std::vector<float> pts;
  for (int cls : present)
    for (int d = 0; d < D; ++d) pts.push_back(classMean[trainedOf[cls]][d]);
  std::vector<std::vector<int>> groups(jglyph::kClusterCount);
  if (!present.empty()) {
    std::vector<std::vector<const jglyph::Vector*>> samplesOf(present.size());
    {
      // Leads from a label to its place among the clustered classes. Labels that keep -1 lie
      // outside the clustered range, and their samples take no part.
      std::vector<int> pointOfLabel(unique.size(), -1);
      for (std::size_t i = 0; i < present.size(); ++i) pointOfLabel[trainedOf[present[i]]] = int(i);
      // Stores pointers into projected, so that vector must not be resized while the clusters are
      // fitted.
      for (std::size_t i = 0; i < samples.size(); ++i)
        if (pointOfLabel[labels[i]] >= 0) samplesOf[pointOfLabel[labels[i]]].push_back(&projected[i]);
    }
    const std::vector<int> assign = JapaneseClusters(pts, samplesOf, presentClusters, kClusterCap, plan.threads, log_);
    for (std::size_t i = 0; i < present.size(); ++i) groups[assign[i]].push_back(present[i]);
  }
  // Fills the clusters after the trained ones in runs of the cap: untrained class number 50 goes
  // to the second of them. The minimum sends any surplus to the last cluster, keeping the index in
  // range.
  for (std::size_t i = 0; i < absent.size(); ++i)
    groups[std::min<std::size_t>(jglyph::kClusterCount - 1, presentClusters + i / kClusterCap)].push_back(absent[i]);
  int p = 0;
  for (int k = 0; k < jglyph::kClusterCount; ++k) {
    // Cluster k covers the positions from its start up to the start of k + 1, so an empty cluster
    // has two equal starts.
    c.clusterStart[k] = p;
    std::vector<double> centre(D, 0.0);
    int trained = 0;
    for (int cls : groups[k]) {
      c.positionClass[p] = static_cast<std::int16_t>(cls);
      // An untrained class still takes a position, but its vector stays as EmptyContents left it
      // and it does not pull on the centre.
      if (trainedOf[cls] >= 0) {
        const auto& m = classMean[trainedOf[cls]];
        std::copy(m.begin(), m.end(), c.positions.begin() + std::size_t(p) * D);
        for (int d = 0; d < D; ++d) centre[d] += m[d];
        ++trained;
      }
      ++p;
    }
    // Centres are computed afresh here because the cluster fit hands back only the assignment.
    for (int d = 0; d < D; ++d)
      c.centres[std::size_t(k) * D + d] = trained ? static_cast<std::uint8_t>(std::lround(centre[d] / trained)) : 0;
  }
  // Each clustered class went into exactly one group, so p now equals kClusteredPositions. The
  // extra entry after it closes the range of positions that belong to no cluster.
  c.clusterStart[jglyph::kClusterCount] = p;
  c.clusterStart[jglyph::kClusterCount + 1] = jglyph::kPositionCount;
  for (int q = jglyph::kClusteredPositions; q < jglyph::kPositionCount; ++q) {
    // Beyond the clustered range a position holds the class of the same number.
    c.positionClass[q] = static_cast<std::int16_t>(q);
    if (trainedOf[q] >= 0) std::copy(classMean[trainedOf[q]].begin(), classMean[trainedOf[q]].end(), c.positions.begin() + std::size_t(q) * D);
  }

  // 6. The file, read back through the classifier's own reader and checked on the samples.
  const std::vector<std::uint8_t> image = jglyph::WriteJglyphModel(c);
  // Parsing comes before the file is opened, so a model that fails to validate does not overwrite
  // an existing one.
  auto model = jglyph::ParseJglyphModel(image);
  if (!model) {
    Log() << "trainglyph: the written model does not validate\n";
    return 1;
  }
  // 2 marks a sample that was not tried. Whole bytes let threads write neighbouring entries, which
  // a vector of bool would not allow.
  std::vector<std::uint8_t> hit(samples.size(), 2), found(samples.size(), 0);
  ParallelFor(samples.size(), plan.threads, [&](std::size_t i) {
    // Tries every seventh sample: of 20 samples, numbers 0, 7 and 14.
    if (i % 7 != 0) return;
    RECG_CANDIDATES out{};
    const int cls = unique[labels[i]];
    const int mode = VerticalForm(cls) ? 'V' : 'H';
    const int n = jglyph::NormalRecog(*model, projected[i].data(), out, mode);
    hit[i] = n > 0 && out.cls[0] == cls;
    jglyph::Pair list[jglyph::kWorkListSize];
    // Runs the cluster stage on its own as well, so the log separates classes the search never
    // reached from those lost later.
    const int kept = jglyph::ClusterStage(*model, projected[i].data(), mode, list);
    found[i] = std::any_of(list, list + kept, [&](const jglyph::Pair& p) { return p.cls == cls; });
  });
  std::size_t tried = 0, right = 0, searched = 0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (hit[i] != 2) ++tried, right += hit[i], searched += found[i];
  Log() << "japanese: training samples recognised " << right << " of " << tried << ", their class reached by the cluster stage for "
        << searched << "\n";
  std::ofstream file(opt.output, std::ios::binary);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!file.good()) {
    Log() << "trainglyph: cannot write " << opt.output << "\n";
    return 1;
  }
  Log() << "japanese: wrote " << opt.output << "\n";

  if (!words.empty()) {
    // The pair table goes beside the model; an output path without a folder puts both in the
    // current directory.
    const std::string pairsPath = (std::filesystem::path(opt.output).parent_path() / "jcpost.db").string();
    const auto pairs = JapanesePairs(words, std::max(1, Setting(opt, "pairs", 8)));
    std::ofstream out(pairsPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pairs.data()), static_cast<std::streamsize>(pairs.size()));
    if (!out.good()) {
      Log() << "trainglyph: cannot write " << pairsPath << "\n";
      return 1;
    }
    Log() << "japanese: wrote " << pairsPath << " (" << pairs.size() << " bytes)\n";
  }
  return 0;
}

}  // namespace

// Returns one cluster index per class mean, or nothing when there are no means or no clusters.
// samplesOf must have an entry for each mean, in the same order. Asking for more clusters than
// means lowers the count to the number of means.
std::vector<int> JapaneseClusters(const std::vector<float>& means,
                                  const std::vector<std::vector<const jglyph::Vector*>>& samplesOf, int clusters, int cap,
                                  int threads, std::ostream* log) {
  const int n = int(means.size() / D);
  if (n == 0 || clusters < 1) return {};
  const KMeansResult km = KMeans(means, D, std::min(clusters, n), 30, 91, threads);
  return RefineOnSamples(means, CappedAssignment(means, km, cap, threads), km.k, cap, samplesOf, threads, log);
}

std::vector<std::vector<int>> WordClassSequences(const std::string& folder) {
  std::unordered_map<char32_t, int> classOf;
  // Runs downwards so that the lowest class id overwrites the others when several classes share a
  // character. Texts of more than one character get no entry.
  for (int cls = jglyph::kClusteredPositions - 1; cls >= 0; --cls) {
    const std::u32string t = ClassText(cls);
    if (t.size() == 1) classOf[t[0]] = cls;
  }
  std::vector<std::vector<int>> words;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With the error code, a folder that cannot be opened yields no files instead of an exception,
  // and the caller sees an empty word list.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".csv") files.push_back(e.path());
  // Directory order is unspecified; sorting makes the word order repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t comma = line.find(',');
      // The word is the text before the first comma, so lines without a comma or with nothing
      // before it are skipped. A word that fails to decode comes back empty and is dropped below.
      if (comma == std::string::npos || comma == 0) continue;
      const std::u32string word = Decode(line.substr(0, comma), "EUC-JP");
      std::vector<int> seq;
      for (char32_t ch : word) {
        const auto it = classOf.find(ch);
        // Unknown characters stay in the sequence as -1, so their neighbours do not appear to be
        // adjacent.
        seq.push_back(it == classOf.end() ? -1 : it->second);
      }
      if (!seq.empty()) words.push_back(std::move(seq));
    }
  }
  return words;
}

// A full run keeps all kanji, a reduced run just the most frequent ones in the words. Other
// classes do not depend on this choice, but must still pass the code and text checks below.
std::vector<ClassGlyph> JapaneseTrainClasses(bool reduced, const std::vector<std::vector<int>>& words, int kanji) {
  std::vector<bool> keepKanji(charlib::kJapaneseKanjiCount, !reduced);
  if (reduced) {
    std::vector<std::pair<int, int>> counts(charlib::kJapaneseKanjiCount);
    // Counting downwards makes the ascending sort put the most frequent first, with ties in class
    // order: 5 uses of class 2 and 3 of class 8 sort as (-5, 2), (-3, 8). Without words all counts
    // are 0 and the first classes are kept.
    for (int k = 0; k < charlib::kJapaneseKanjiCount; ++k) counts[k] = {0, k};
    for (const auto& w : words)
      for (int c : w)
        if (c >= 0 && c < charlib::kJapaneseKanjiCount) --counts[c].first;
    std::stable_sort(counts.begin(), counts.end());
    for (int i = 0; i < std::min<int>(kanji, charlib::kJapaneseKanjiCount); ++i) keepKanji[counts[i].second] = true;
  }
  std::vector<ClassGlyph> out;
  for (int cls = 0; cls < charlib::kJapaneseSecondUpper; ++cls) {
    if (cls < charlib::kJapaneseKanjiCount && !keepKanji[cls]) continue;
    const std::uint16_t code = charlib::JapaneseClassCode(cls);
    // A code that maps back to another class is trained under that class alone; vertical forms are
    // exempt from this check.
    if (code == 0 || (!VerticalForm(cls) && charlib::JapaneseClassOfCode(code) != cls)) continue;
    ClassGlyph g;
    g.cls = cls;
    g.text = ClassText(cls);
    if (g.text.empty()) continue;
    // Japanese text writes digits and letters full width as often as half width: the one-byte
    // classes learn both shapes.
    const char32_t ch = g.text[0];
    // Worked out before the move below, which leaves g.text unspecified.
    const bool ascii = g.text.size() == 1 && ch > 0x20 && ch < 0x7F;
    out.push_back(std::move(g));
    // The offset leads from printable ASCII to the full-width forms: 0x41 becomes 0xFF21, the wide
    // A. Both entries carry the same class, so Run gives them one label.
    if (ascii) out.push_back({cls, std::u32string(1, ch + 0xFEE0)});
  }
  return out;
}

std::vector<std::uint8_t> JapanesePairs(const std::vector<std::vector<int>>& words, int perCharacter) {
  std::map<std::pair<int, int>, int> count;
  for (const auto& w : words)
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] >= 0 && w[i + 1] >= 0) ++count[{w[i], w[i + 1]}];
  std::map<int, std::vector<std::pair<int, int>>> followers;
  // Negated counts sort the most frequent follower first, and equal counts fall back to the lower
  // class id.
  for (const auto& [pair, n] : count) followers[pair.first].push_back({-n, pair.second});
  std::map<std::uint16_t, std::vector<std::uint16_t>> lists;
  for (auto& [left, list] : followers) {
    std::sort(list.begin(), list.end());
    std::vector<std::uint16_t> codes;
    for (std::size_t i = 0; i < list.size() && int(i) < perCharacter; ++i)
      codes.push_back(charlib::JapaneseClassCode(list[i].second));
    // Builds the key in the byte order of the class codes, lead byte low: 0x82 and 0xA0 give
    // 0xA082. The shift binds before the or.
    const std::uint16_t bytes =
        static_cast<std::uint16_t>(charlib::kJapaneseClassLead[left] | charlib::kJapaneseClassTrail[left] << 8);
    lists[bytes] = codes;
  }
  return jglyphset::WritePairTable(lists);
}

std::unique_ptr<TrainMode> MakeJapaneseMode() { return std::make_unique<JapaneseTrainer>(); }

}  // namespace trainglyph
