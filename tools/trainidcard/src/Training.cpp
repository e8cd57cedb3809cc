// Rendering, feature computation and fitting of the recogniser's data.
#include "trainidcard/Training.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>

#include "platform/codepage.h"

namespace trainidcard {

using namespace zdv::charrec;

std::string Utf8OfGbk(const std::string& gbk) {
  return platform::GbkToUtf8(gbk).value_or(std::string());
}
std::string GbkOfUtf8(const std::string& utf8) {
  return platform::Utf8ToGbk(utf8).value_or(std::string());
}

Glyph RenderGlyph(const std::string& utf8, const std::string& font, uint32_t seed) {
  std::mt19937 rng(seed);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  const int px = static_cast<int>(uni(30, 46));
  const int size = px * 2;
  QImage image(size, size, QImage::Format_Grayscale8);
  image.fill(255);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QString::fromStdString(font));
    f.setPixelSize(px);
    if (uni(0, 1) < 0.2) f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(static_cast<int>(uni(0, 60)), 0, 0));
    p.translate(size / 2.0, size / 2.0);
    p.rotate(uni(-2.0, 2.0));
    p.scale(uni(0.9, 1.1), 1.0);
    const QString text = QString::fromStdString(utf8);
    const QRect r = QFontMetrics(f).boundingRect(text);
    p.drawText(QPointF(-r.width() / 2.0 - r.left(), -r.height() / 2.0 - r.top()), text);
  }
  // Copy degradation: blur, grey noise, a threshold that thins or thickens the strokes.
  const int blur = uni(0, 1) < 0.5 ? 1 : 0;
  const double noise = uni(0, 25);
  const int threshold = static_cast<int>(uni(95, 175));
  std::normal_distribution<double> gauss(0, 1);
  Glyph g;
  g.width = size;
  g.height = size;
  g.px.assign(size_t(size) * size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int sum = 0, n = 0;
      for (int dy = -blur; dy <= blur; ++dy)
        for (int dx = -blur; dx <= blur; ++dx) {
          const int yy = std::clamp(y + dy, 0, size - 1), xx = std::clamp(x + dx, 0, size - 1);
          sum += image.constScanLine(yy)[xx];
          ++n;
        }
      const double v = double(sum) / n + noise * gauss(rng);
      g.px[size_t(y) * size + x] = v < threshold;
    }
  return g;
}

namespace {

using FineVector = std::array<uint8_t, kFineDirections>;

bool SampleOf(const Glyph& g, RawVector& raw, FineVector& fine) {
  CharImage image;
  if (!NormaliseBinary(g.px.data(), g.width, g.height, g.width, image)) return false;
  ThickenThinStrokes(image);
  RankInput input;
  RankInputOf(image, input);
  std::copy(input.begin(), input.begin() + kRawFeatures, raw.begin());
  std::copy(input.begin() + kRawFeatures, input.end(), fine.begin());
  return true;
}

int Ssd(const Feature& a, const Feature& b) {
  int s = 0;
  for (int i = 0; i < 64; ++i) s += (int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
  return s;
}

Feature Mean(const std::vector<const Feature*>& codes) {
  Feature m{};
  if (codes.empty()) return m;
  for (int i = 0; i < 64; ++i) {
    long sum = 0;
    for (const Feature* f : codes) sum += (*f)[i];
    m[i] = static_cast<uint8_t>((sum + long(codes.size()) / 2) / long(codes.size()));
  }
  return m;
}

// k templates by k-means in byte space, seeded by spreading over the samples.
std::vector<Feature> Templates(const std::vector<const Feature*>& codes, int k) {
  std::vector<Feature> centres;
  for (int j = 0; j < k; ++j) centres.push_back(*codes[(j * codes.size()) / k]);
  for (int iter = 0; iter < 6; ++iter) {
    std::vector<std::vector<const Feature*>> groups(k);
    for (const Feature* f : codes) {
      int best = 0;
      for (int j = 1; j < k; ++j)
        if (Ssd(*f, centres[j]) < Ssd(*f, centres[best])) best = j;
      groups[best].push_back(f);
    }
    for (int j = 0; j < k; ++j)
      if (!groups[j].empty()) centres[j] = Mean(groups[j]);
  }
  return centres;
}

// The look-alike stage: linear discriminants of the raw features and the fine directions,
// whitened within classes, fitted on every Chinese sample; a class's template is its mean.
RankModel FitRank(const std::vector<RawVector>& raws, const std::vector<FineVector>& fines,
                  const std::vector<int>& sampleCode) {
  constexpr int D = kRankInputs;
  std::vector<size_t> samples;
  for (size_t i = 0; i < raws.size(); ++i)
    if (sampleCode[i] >= 0 && sampleCode[i] < kChineseClasses) samples.push_back(i);
  RankModel rank;
  if (samples.empty()) return rank;
  auto value = [&](size_t i, int j) {
    return j < kRawFeatures ? double(raws[i][size_t(j)]) : double(fines[i][size_t(j - kRawFeatures)]);
  };
  constexpr size_t kChunk = 2048;
  Eigen::MatrixXd chunk(kChunk, D);
  Eigen::MatrixXd products = Eigen::MatrixXd::Zero(D, D);
  for (size_t from = 0; from < samples.size(); from += kChunk) {
    const size_t rows = std::min(kChunk, samples.size() - from);
    for (size_t r = 0; r < rows; ++r)
      for (int j = 0; j < D; ++j) chunk(Eigen::Index(r), j) = value(samples[from + r], j);
    products.selfadjointView<Eigen::Lower>().rankUpdate(chunk.topRows(Eigen::Index(rows)).transpose());
  }
  products = products.selfadjointView<Eigen::Lower>();
  std::vector<int> count(kChineseClasses, 0);
  Eigen::MatrixXd sums = Eigen::MatrixXd::Zero(kChineseClasses, D);
  for (size_t i : samples) {
    const int c = sampleCode[i];
    ++count[size_t(c)];
    for (int j = 0; j < D; ++j) sums(c, j) += value(i, j);
  }
  const double n = double(samples.size());
  int classes = 0;
  Eigen::MatrixXd classProducts = Eigen::MatrixXd::Zero(D, D);
  std::map<int, std::vector<int>> ofCount;
  for (int c = 0; c < kChineseClasses; ++c)
    if (count[size_t(c)] > 0) ofCount[count[size_t(c)]].push_back(c), ++classes;
  for (const auto& [k, members] : ofCount) {
    Eigen::MatrixXd group(Eigen::Index(members.size()), D);
    for (size_t m = 0; m < members.size(); ++m) group.row(Eigen::Index(m)) = sums.row(members[m]);
    classProducts += group.transpose() * group / double(k);
  }
  const Eigen::RowVectorXd total = sums.colwise().sum();
  const Eigen::RowVectorXd mu = total / n;
  Eigen::MatrixXd Sw = (products - classProducts) / n;
  const Eigen::MatrixXd Sb = (classProducts - total.transpose() * total / n) / n;
  const double freedom = std::max(1.0, n - double(classes));
  const double ridge = std::max(1e-2, 0.5 * D / freedom) * Sw.diagonal().mean() + 1e-6;
  Sw.diagonal().array() += ridge;
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(Sb, Sw);
  const Eigen::MatrixXd& V = solver.eigenvectors();
  Eigen::MatrixXd W(kRankOutputs, D);
  for (int k = 0; k < kRankOutputs; ++k) W.row(k) = V.col(D - 1 - k).transpose();
  const Eigen::VectorXd offset = -(W * mu.transpose());
  for (int k = 0; k < kRankOutputs; ++k) {
    rank.offset[size_t(k)] = float(offset(k));
    for (int j = 0; j < D; ++j) rank.weights[size_t(k) * D + size_t(j)] = float(W(k, j));
  }
  for (int c = 0; c < kChineseClasses; ++c) {
    if (count[size_t(c)] == 0) continue;
    const Eigen::VectorXd y = W * (sums.row(c).transpose() / double(count[size_t(c)])) + offset;
    rank.trained[size_t(c)] = 1;
    for (int k = 0; k < kRankOutputs; ++k)
      rank.templates[size_t(c) * kRankOutputs + size_t(k)] =
          static_cast<int16_t>(std::clamp(std::round(64.0 * y(k)), -32768.0, 32767.0));
  }
  return rank;
}

}  // namespace

TrainingReport Train(const TrainingOptions& o, CharDictionary& dict) {
  TrainingReport report;
  // The samples are kept as their raw feature bytes only (768 bytes each); the fit works from
  // sums of them, and the few double matrices of samples exist a chunk at a time.
  std::vector<RawVector> raws;
  std::vector<FineVector> fines;
  std::vector<int> sampleCode;
  std::mt19937 rng(o.seed);
  auto render = [&](int code, const std::string& utf8, const std::vector<std::string>& fonts,
                    int variants) {
    for (size_t f = 0; f < fonts.size(); ++f)
      for (int v = 0; v < variants; ++v) {
        RawVector raw;
        FineVector fine;
        if (!SampleOf(RenderGlyph(utf8, fonts[f], rng()), raw, fine)) continue;
        raws.push_back(raw);
        fines.push_back(fine);
        sampleCode.push_back(code);
      }
  };
  std::vector<int> classes = o.chineseClasses;
  for (int k = 0; k < kAlnumClasses; ++k) classes.push_back(kFirstDigit + k);
  for (int code : classes) {
    const std::string utf8 = Utf8OfGbk(CodeGlyph(code));
    if (utf8.empty()) continue;
    if (IsAlnumCode(code)) render(code, utf8, o.alnumFonts, o.alnumVariants);
    else render(code, utf8, o.chineseFonts, o.chineseVariants);
  }
  // Brackets only feed the special templates.
  render(kOpenBracket, "(", o.alnumFonts, 2);
  render(kCloseBracket, ")", o.alnumFonts, 2);
  const size_t N = raws.size();
  // The templates' further samples, from a generator of their own: the fit's samples stay
  // the same whatever their number.
  rng.seed(o.seed ^ 0x5eed7e77u);
  for (int code : o.chineseClasses) {
    const std::string utf8 = Utf8OfGbk(CodeGlyph(code));
    if (!utf8.empty() && o.templateVariants > 0)
      render(code, utf8, o.chineseFonts, o.templateVariants);
  }
  raws.shrink_to_fit();
  fines.shrink_to_fit();
  const size_t all = raws.size();
  report.samples = static_cast<int>(all);

  // Linear discriminants, whitened within classes.
  const int D = kRawFeatures;
  std::map<int, std::vector<int>> byClass;
  for (size_t i = 0; i < N; ++i) byClass[sampleCode[i]].push_back(int(i));
  // The samples each class's templates come from: the fit's and the further ones.
  std::map<int, std::vector<int>> templateSamples = byClass;
  for (size_t i = N; i < all; ++i) templateSamples[sampleCode[i]].push_back(int(i));
  report.classes = static_cast<int>(byClass.size());
  const double n = double(N);

  // Sums of the features and of their products over all samples and per class. The features
  // are bytes, so every such sum is an integer below 2^53 and exact in double whatever the
  // order of summation: the scatter matrices follow with a rounding or two per entry.
  constexpr size_t kChunk = 4096;
  Eigen::MatrixXd chunk(kChunk, D);
  auto loadChunk = [&](size_t from) {
    const size_t rows = std::min(kChunk, N - from);
    for (size_t r = 0; r < rows; ++r)
      for (int j = 0; j < D; ++j) chunk(Eigen::Index(r), j) = raws[from + r][j];
    return Eigen::Index(rows);
  };
  Eigen::MatrixXd products = Eigen::MatrixXd::Zero(D, D);  // sum of x x^T
  for (size_t from = 0; from < N; from += kChunk) {
    const Eigen::Index rows = loadChunk(from);
    products.selfadjointView<Eigen::Lower>().rankUpdate(chunk.topRows(rows).transpose());
  }
  products = products.selfadjointView<Eigen::Lower>();
  Eigen::MatrixXd classSums = Eigen::MatrixXd::Zero(Eigen::Index(byClass.size()), D);
  std::map<size_t, std::vector<Eigen::Index>> classesOfCount;
  {
    Eigen::Index ci = 0;
    for (const auto& [code, idx] : byClass) {
      for (int i : idx)
        for (int j = 0; j < D; ++j) classSums(ci, j) += raws[size_t(i)][j];
      classesOfCount[idx.size()].push_back(ci++);
    }
  }
  const Eigen::RowVectorXd total = classSums.colwise().sum();
  const Eigen::RowVectorXd mu = total / n;
  // Sum over the classes of count x mean x mean^T, by groups of classes of one sample count.
  Eigen::MatrixXd classProducts = Eigen::MatrixXd::Zero(D, D);
  for (const auto& [count, members] : classesOfCount) {
    Eigen::MatrixXd sums(Eigen::Index(members.size()), D);
    for (size_t m = 0; m < members.size(); ++m) sums.row(Eigen::Index(m)) = classSums.row(members[m]);
    classProducts += (sums.transpose() * sums) / double(count);
  }
  const Eigen::MatrixXd totalProducts = total.transpose() * total / n;
  Eigen::MatrixXd Sw = (products - classProducts) / n;
  const Eigen::MatrixXd Sb = (classProducts - totalProducts) / n;
  // Shrinkage toward the mean variance, the stronger the fewer samples there are per dimension.
  const double freedom = std::max(1.0, n - double(byClass.size()));
  const double ridge = std::max(1e-2, 0.5 * D / freedom) * Sw.diagonal().mean() + 1e-6;
  Sw.diagonal().array() += ridge;
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(Sb, Sw);
  const Eigen::MatrixXd& V = solver.eigenvectors();  // ascending eigenvalues, V^T Sw V = I
  Eigen::MatrixXd W(64, D);
  for (int k = 0; k < 64; ++k) W.row(k) = V.col(D - 1 - k).transpose();

  // A direction z with z . x close to 1 for every sample: z = C^-1 mu / (mu C^-1 mu).
  Eigen::MatrixXd C = (products - totalProducts) / n;
  C.diagonal().array() += ridge;
  const Eigen::VectorXd Cmu = C.ldlt().solve(mu.transpose());
  const Eigen::VectorXd z = Cmu / mu.dot(Cmu);

  // The largest projected distance from the mean, per output.
  Eigen::VectorXd spread = Eigen::VectorXd::Zero(64);
  for (size_t from = 0; from < N; from += kChunk) {
    const Eigen::Index rows = loadChunk(from);
    const Eigen::MatrixXd Y = (chunk.topRows(rows).rowwise() - mu) * W.transpose();
    spread = spread.cwiseMax(Y.cwiseAbs().colwise().maxCoeff().transpose());
  }

  // Scale so that the median own-class distance comes near the target, per output at most
  // what keeps the projected samples inside the byte range.
  ModelConstants model;
  model.prior = DefaultPriors();
  auto build = [&](double scale) {
    double clipped = 0;
    for (int k = 0; k < 64; ++k) {
      const double s = std::min(scale, 120.0 / std::max(spread(k), 1e-9));
      const double offset = W.row(k).dot(mu);
      for (int j = 0; j < D; ++j) {
        const double w = 8192.0 * s * (W(k, j) - offset * z(j));
        const double q = std::clamp(std::round(w), -32768.0, 32767.0);
        clipped += q != std::round(w);
        model.weights[size_t(k) * D + j] = static_cast<int16_t>(q);
      }
    }
    report.clippedWeights = clipped / (64.0 * D);
    dict.SetModel(model);
  };
  std::vector<Feature> codes(all);
  auto project = [&] {
    for (size_t i = 0; i < all; ++i) ProjectFeatures(raws[i], dict.Model().weights, codes[i]);
  };
  auto ownMedian = [&] {
    std::vector<int> d;
    for (const auto& [code, idx] : byClass) {
      std::vector<const Feature*> members;
      for (int i : idx) members.push_back(&codes[i]);
      const Feature m = Mean(members);
      for (int i : idx) d.push_back(Ssd(codes[i], m) >> 6);
    }
    std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
    return d.empty() ? 0.0 : double(d[d.size() / 2]);
  };
  double scale = std::sqrt(o.targetDistance);
  build(scale);
  project();
  const double first = ownMedian();
  if (first > 0) {
    scale *= std::sqrt(o.targetDistance / first);
    build(scale);
    project();
  }

  // Templates: coarse = class mean, fine = k-means centres.
  uint8_t* store = dict.MutableStore();
  std::fill(store, store + kTemplateBytes, 0);
  std::map<int, std::vector<Feature>> fine;
  for (const auto& [code, idx] : templateSamples) {
    std::vector<const Feature*> members;
    for (int i : idx) members.push_back(&codes[i]);
    const Feature coarse = Mean(members);
    if (code < kChineseClasses) {
      std::copy(coarse.begin(), coarse.end(), store + kCoarseHanziAt + 64 * size_t(code));
      fine[code] = Templates(members, kFineHanzi);
      for (int j = 0; j < kFineHanzi; ++j)
        std::copy(fine[code][j].begin(), fine[code][j].end(),
                  store + kFineHanziAt + 256 * size_t(code) + 64 * j);
    } else if (IsAlnumCode(code)) {
      const int k = code - kFirstDigit;
      std::copy(coarse.begin(), coarse.end(), store + kCoarseAlnumAt + 64 * size_t(k));
      fine[code] = Templates(members, kFineAlnum);
      for (int j = 0; j < kFineAlnum; ++j)
        std::copy(fine[code][j].begin(), fine[code][j].end(),
                  store + kFineAlnumAt + 512 * size_t(k) + 64 * j);
    } else {
      fine[code] = {coarse};
    }
  }
  // Special templates: trained shapes of the listed classes (repeated codes take the next
  // centre); classes without samples keep a zero template that never matches closely.
  std::map<int, int> used;
  auto special = [&](int code) {
    Feature t{};
    auto it = fine.find(code);
    if (it != fine.end()) t = it->second[used[code]++ % it->second.size()];
    return t;
  };
  for (int i = 0; i < kHanziSpecials; ++i) model.hanziSpecial[i] = special(HanziSpecialCodes()[i]);
  for (int i = 0; i < kAlnumSpecials; ++i) model.alnumSpecial[i] = special(AlnumSpecialCodes()[i]);
  // Priors: level-1 characters 0, level-2 -12, the trained vocabulary +12.
  for (int c = 0; c < kChineseClasses; ++c) model.prior[c] = c < kLevel1Classes ? 0 : -12;
  if (o.chineseClasses.size() < size_t(kChineseClasses))
    for (int c : o.chineseClasses) model.prior[c] = 12;
  model.weights = dict.Model().weights;
  dict.SetModel(model);
  dict.SetRank(FitRank(raws, fines, sampleCode));

  // Own-class accuracy of the coarse means, as a check of the fit.
  report.medianOwnDistance = ownMedian();
  int right = 0, checked = 0;
  Classifier classifier(dict);
  ClassifyContext ctx;
  ctx.lineIndex = 3;
  for (size_t i = 0; i < N; i += 7) {
    const int code = sampleCode[i];
    // The letter-and-digit classifier reads digits and X of the identity number only.
    if (IsAlnumCode(code) ? !IsDigitCode(code) && code != CodeOfAlnum('X') : code >= kChineseClasses)
      continue;
    const Candidates c = IsAlnumCode(code) ? classifier.Alnum(codes[i], 1, 20, ctx)
                                           : classifier.Hanzi(codes[i], 40, ctx);
    ++checked;
    right += CodeText(c.code(0)) == CodeText(code);
  }
  report.trainingAccuracy = checked ? double(right) / checked : 0;
  return report;
}

std::map<int, std::pair<std::set<int>, std::set<int>>> BuildWordPairs(
    const std::vector<std::string>& words) {
  std::map<int, std::pair<std::set<int>, std::set<int>>> lists;
  for (const std::string& w : words) {
    const std::string gbk = GbkOfUtf8(w);
    std::vector<int> codes;
    for (size_t i = 0; i + 1 < gbk.size(); i += 2) {
      if (static_cast<uint8_t>(gbk[i]) < 0x80) break;
      codes.push_back(CodeOfText(gbk.substr(i, 2)));
    }
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
      if (codes[i] < 0 || codes[i + 1] < 0) continue;
      lists[codes[i]].first.insert(codes[i + 1]);
      lists[codes[i + 1]].second.insert(codes[i]);
    }
  }
  return lists;
}

}  // namespace trainidcard
