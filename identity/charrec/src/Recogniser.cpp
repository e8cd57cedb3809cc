// The line reader and the recogniser the card pipelines call.
#include "charrec/Recogniser.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "charrec/Window.h"
#include "FirstPass.h"
#include "LineRules.h"
#include "LineState.h"
#include "NumberPass.h"
#include "platform/paths.h"

namespace zdv::charrec {
namespace {

int Code(const char* gbk) { return CodeOfGlyph(gbk); }

bool IsNumberWord(int c) {
  static const std::vector<int> words = CodesOf("号日氏之口姗穴职回玉子五零鸯");
  return std::find(words.begin(), words.end(), c) != words.end();
}

int RunWidth(const LineLabels& line) {
  const int rh = line.rows - 2;
  std::vector<int> widths;
  for (const CellBox& c : line.cells)
    if (c.Height() > rh / 2) widths.push_back(c.Width());
  if (widths.empty()) return rh;
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  return widths[widths.size() / 2];
}

}  // namespace

std::vector<LineReader::SearchStep> LineReader::CheapestReading(const LineLabels& line,
                                                               const LineState& state) const {
  const int n = static_cast<int>(line.cells.size());
  std::vector<SearchStep> out(size_t(std::max(n, 0)));
  if (n == 0) return out;
  const int rh = line.rows - 2;
  const int runWidth = RunWidth(line);
  const Box window{0, line.stride - 1, 0, line.rows - 1};
  // The cells that can be characters: specks and dots well below the line's height are
  // punctuation.
  std::vector<int> usable;
  for (int R = 0; R < n; ++R) {
    const CellBox& c = line.cells[R];
    if ((c.Width() <= 2 && c.Height() <= 2) || (c.Height() * 4 < rh && c.Width() * 4 < rh)) {
      out[R].span = -1;
      continue;
    }
    usable.push_back(R);
  }
  const int u = static_cast<int>(usable.size());
  if (u == 0) return out;
  // Every reading of one to six neighbouring cells as one character, then the cheapest way
  // through the line: the sum of the distances of its characters, each less kCharBonus (a
  // good distance), so that two well-read characters are not taken for one worse-read one.
  // A reading that leaves a cell out costs kSkipCost.
  constexpr int kMaxSpan = 6, kSkipCost = 200, kNarrowChinese = 20, kShortChinese = 40,
                kCharBonus = 30;
  struct Option {
    bool ok = false;
    int cost = 0;
    Candidates cand;
    Box box;
  };
  std::vector<std::array<Option, kMaxSpan>> options(u);
  // Height of the line's Chinese characters: the median height of its wide cells.
  int tallest = 0;
  for (const CellBox& c : line.cells) tallest = std::max(tallest, c.Height());
  int chineseHeight = tallest;
  {
    std::vector<int> heights;
    for (const CellBox& c : line.cells)
      if (c.Width() * 10 >= tallest * 7) heights.push_back(c.Height());
    if (!heights.empty()) {
      std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
      chineseHeight = heights[heights.size() / 2];
    }
  }
  const int reach = chineseHeight;  // a character is at most about as wide as it is high
  ClassifyContext ctx;
  ctx.lineIndex = state.lineIndex;
  ctx.runWidth = runWidth;
  for (int i = 0; i < u; ++i) {
    for (int m = 0; m < kMaxSpan && i + m < u; ++m) {
      const int first = usable[i], last = usable[i + m];
      if (m > 0) {
        const int gap = line.cells[last].left - line.cells[usable[i + m - 1]].right - 1;
        if (gap > rh / 3) break;
        const Box span = CellRangeBox(line, first, last);
        if ((span.right - span.left + 1) * 4 > reach * 5 + 8) break;
      }
      ctx.bracketFlag = first > 0 && line.cells[first].Width() <= 19;
      Option& o = options[i][m];
      if (classifier_.ClassifyCells(line, first, last, window, ctx, o.cand, &o.box) != 1) continue;
      o.ok = true;
      o.cost = o.cand.dist(0) - kCharBonus;
      // A Chinese character is about as wide as the line is high: a narrow piece read as
      // one is more likely part of a wider character.
      const int bw = o.box.right - o.box.left + 1;
      if (IsChineseCode(o.cand.code(0)) && bw * 5 < rh * 3) o.cost += kNarrowChinese;
      // Cells joined into a Chinese character that is clearly lower than the line's Chinese
      // characters are more likely digits side by side ("11" is no "日").
      const int bh = o.box.high - o.box.low + 1;
      if (m > 0 && IsChineseCode(o.cand.code(0)) && bh * 100 < chineseHeight * 85) o.cost += kShortChinese;
    }
  }
  constexpr int kInf = 1 << 30;
  std::vector<int> best(u + 1, kInf), from(u + 1, -1), span(u + 1, 0);
  best[0] = 0;
  for (int i = 0; i < u; ++i) {
    if (best[i] == kInf) continue;
    if (best[i] + kSkipCost < best[i + 1]) best[i + 1] = best[i] + kSkipCost, from[i + 1] = i, span[i + 1] = -1;
    for (int m = 0; m < kMaxSpan && i + m < u; ++m) {
      const Option& o = options[i][m];
      if (!o.ok) continue;
      const int total = best[i] + o.cost;
      if (total < best[i + m + 1]) best[i + m + 1] = total, from[i + m + 1] = i, span[i + m + 1] = m;
    }
  }
  std::vector<std::pair<int, int>> path;  // (first usable index, span)
  for (int k = u; k > 0; k = from[k]) {
    const int i = from[k], m = span[k];
    if (m < 0) {
      out[usable[i]].span = -1;
      continue;
    }
    SearchStep& step = out[usable[i]];
    step.span = usable[i + m] - usable[i];
    step.cand = options[i][m].cand;
    path.emplace_back(i, m);
  }
  // End of the line: a thin last character standing apart is an edge or a mark.
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const Box& last = options[path[k].first][path[k].second].box;
    const Box& prev = options[path[k + 1].first][path[k + 1].second].box;
    const int lw = last.right - last.left + 1, lh = last.high - last.low + 1;
    const int g = last.left - prev.right - 1;
    if (!((g > 20 && lw < 8) || (g > 15 && lw < 6 && lh * 5 <= (prev.high - prev.low + 1) * 3) ||
          (lw < 13 && lh < 14 && g > 10) || (lw <= 5 && g > 10)))
      break;
    for (int j = path[k].first; j <= path[k].first + path[k].second; ++j) out[usable[j]].span = -1;
  }
  return out;
}

std::vector<CharRecord> LineReader::FirstPass(LineLabels& line, const LineState& state,
                                              LineMeasures* measures) const {
  LineCellState st(line, classifier_);
  st.line_index = state.lineIndex;
  st.last_line_index = state.lastLineIndex;
  st.address_tail = state.addressTail;
  st.lines_done = state.linesDone;
  st.direct_pass = state.directPass;
  st.column_margins(0, 0, line.stride, line.rows - 1);
  std::vector<JoinStep> joins;
  for (const SearchStep& s : CheapestReading(line, state)) joins.push_back({std::max(s.span, 0), s.cand});
  run_first_pass(st, st.n, state.runMode, DefaultChain(), joins);
  if (measures) {
    measures->runWidth = st.run_width, measures->runHeight = st.run_height;
    measures->lastDigitWidth = st.last_digit_width;
    measures->lastDigitHeight = st.last_digit_height;
    measures->lastZeroWidth = st.last_zero_width;
  }
  return std::move(st.line_chars);
}

std::vector<CharRecord> LineReader::NumberPass(const LineLabels& line, const LineState& state,
                                               const LineMeasures* firstPass, int startColumn,
                                               int* lastDigitHeight) const {
  LineLabels labels = line;  // the pass may mend a broken "1" in its label image
  LineCellState st(labels, classifier_);
  st.line_index = state.lineIndex;
  st.last_line_index = state.lastLineIndex;
  st.address_tail = state.addressTail;
  st.lines_done = state.linesDone;
  st.second_pass = true;
  st.learned = learned_.get();
  if (firstPass) {
    st.run_width = firstPass->runWidth, st.run_height = firstPass->runHeight;
    st.last_digit_width = firstPass->lastDigitWidth;
    st.last_digit_height = firstPass->lastDigitHeight;
    st.last_zero_width = firstPass->lastZeroWidth;
  }
  st.column_margins(0, 0, labels.stride, labels.rows - 1);
  if (state.numberLine) run_number_pass_kind2(st, st.n);
  else run_number_pass(st, st.n, startColumn);
  if (lastDigitHeight) *lastDigitHeight = st.last_digit_height;
  return std::move(st.line_chars);
}

int LineReader::NumberStartColumn(const std::vector<CharRecord>& chars) {
  static const int hao = CodeOfGlyph("号");
  const int count = static_cast<int>(chars.size());
  if (count < 3) return 0;
  const CharRecord &second = chars[1], &third = chars[2];
  if (second.code() == hao && (third.dist() < 60 || (third.dist() <= 99 && count >= 19)))
    return third.column - 10;
  if (second.code() == hao || second.cand.code(1) == hao || second.cand.code(2) == hao) {
    if (count == 17 && third.column - (second.column + second.width) > 20 && third.width > 14)
      return third.column - 10;
  }
  return 0;
}

void LineReader::StartFieldBox() const { learned_->Clear(); }

LineReader::LineReader(const CharDictionary& dictionary, const PairLists& pairs)
    : dict_(dictionary), pairs_(pairs), classifier_(dictionary),
      learned_(std::make_shared<LearnedDigits>()) {}

bool LineReader::LooksLikeNumberLine(const std::vector<CharRecord>& chars,
                                     const LineState& state) const {
  const int L = state.lineIndex, Z = state.lastLineIndex;
  const int count = static_cast<int>(chars.size());
  if (L <= 3 && Z > 6) return false;
  int s = 0;
  for (const CharRecord& r : chars) s += IsDigitCode(r.code()) || IsNumberWord(r.code());
  auto code = [&](int i) { return i < count ? chars[i].code() : -1; };
  auto digit = [&](int i, int d) { return code(i) == DigitCode(d); };
  if (L <= Z - 1 && count >= 3 &&
      ((digit(0, 1) && digit(1, 9) && (digit(2, 9) || digit(2, 8))) ||
       (digit(0, 2) && digit(1, 0) && digit(2, 0))))
    return false;
  static const int nian = Code("年"), hao = Code("号");
  if (count > 0 && chars.back().code() == nian) return false;
  auto has = [&](int i, int c, int from, int to) {
    for (int j = from; j <= to; ++j)
      if (i < count && chars[i].cand.code(j) == c) return true;
    return false;
  };
  const int gap12 = count > 2 ? chars[2].column - (chars[1].column + chars[1].width) : 0;
  if (L >= Z - 1) {
    if (s > 10 && s >= count - 2) return true;
    if (s > 8 && has(1, hao, 0, 1) && gap12 > 34) return true;
    if (digit(2, 3) && digit(3, 3) && s > 11) return true;
  }
  if (L == Z) {
    if ((s > 9 && s >= count - 6 && count > 14) || (s > 11 && s >= count - 8) || s > 13 ||
        has(1, hao, 0, 1))
      return true;
    if (has(1, hao, 1, 6) && s > 6) return true;
    if (s > 6 && count < 13 && digit(0, 3) && IsAlnumCode(code(1)) && !digit(1, 1)) {
      const int lo = std::min(chars[0].dist(), chars[1].dist());
      const int hi = std::max(chars[0].dist(), chars[1].dist());
      if (lo < 90 && hi <= 110) return true;
    }
  }
  return s > 12 && s > count - 8;
}

void LineReader::TrimNumberLine(std::vector<CharRecord>& chars, int ldh) const {
  int count = static_cast<int>(chars.size());
  if (count <= 15) return;
  if (count == 18) {
    for (int i : {6, 10})
      if (chars[i].code() == DigitCode(7)) chars[i].cand.c[0].code = DigitCode(1);
    return;
  }
  // The number starts at the first record that reads well and is more than half a digit
  // high, or at a narrow "1" that stands nearer to the next record than to the one before.
  int start = 0;
  for (int i = 0; i < count - 10; ++i) {
    const CharRecord& r = chars[i];
    if (r.dist() < 135 && r.height > ldh / 2 + 1) {
      start = i;
      break;
    }
    const int gapBefore = i == 0 ? r.column : r.column - (chars[i - 1].column + chars[i - 1].width);
    const int gapAfter = chars[i + 1].column - (r.column + r.width);
    if (r.code() == DigitCode(1) && r.width <= 12 && 3 * r.height >= 2 * ldh && r.dist() < 181 &&
        (5 * gapBefore >= gapAfter || gapAfter <= 15)) {
      start = i;
      break;
    }
  }
  const int r = count - start;
  auto keep = [&](int from, int n) {
    std::vector<CharRecord> kept(chars.begin() + from, chars.begin() + from + n);
    chars.swap(kept);
  };
  if ((r == 15 && count < 19) || r == 18) {
    keep(start, r);
  } else if (r > 18) {
    keep(start, 18);
  } else if (count < 18 && r < 15) {
    // A low, poorly read record where the 15 would start is a speck: the record before it
    // starts them instead.
    const CharRecord& first = chars[count - 15];
    if (3 * first.height <= 2 * ldh && first.dist() > 180) {
      chars.erase(chars.begin() + (count - 15));
      --count;
    }
    keep(count - 15, 15);
  } else if (count > 18 && r < 18) {
    keep(count - 18, 18);
  }
}

namespace {

// Word pairs of card texts: first, second.
const char kWordPairs[] =
    "油槐亭子三组一组二组南岗鹿邑内黄蒙古蓬莱滹沱白虎兴隆滑县濮城砀山建国敦煌福鼎侗族绥棱竹园邯郸东里大同玉蓉"
    "钦州东哨凤芝荆门铁路";

int WordPair(int first, int second) {
  static const std::vector<int> codes = CodesOf(kWordPairs);
  for (size_t k = 0; k + 1 < codes.size(); k += 2)
    if (codes[k] == first && codes[k + 1] == second) return static_cast<int>(k / 2);
  return -1;
}

}  // namespace

void LineReader::Rerank(std::vector<CharRecord>& chars, const LineState& state,
                        const LineMeasures* measures) const {
  static const int kNan = Code("南"), kGang = Code("岗"), kCao = Code("漕"), kMo = Code("莫");
  struct Entry {
    int code, score;
    bool boosted;
  };
  int prevBest = -1;
  auto listOf = [&](const CharRecord& r, int i) {
    std::vector<Entry> list;
    int prevCode = -1, prevScore = 0;
    for (int j = 0; j < 9 && j < r.cand.count; ++j) {
      const int c = r.cand.code(j);
      if (c < 0) continue;
      // Names draw on the whole character set: on the name line a prior may lift a class
      // but never holds one back (the negative priors of the rarely printed classes serve
      // the places and words of the other lines).
      int prior = dict_.Prior(c);
      if (state.lineIndex == 0 && prior < 0 && !dict_.Excluded(c)) prior = 0;
      const int base = r.cand.dist(j) / 4 - prior / 3;
      int s = base;
      if (measures)
        s = FieldScore(chars, i, j, c, base, prevCode, prevScore, prevBest, state, *measures,
                       measures->frontSide);
      prevCode = c, prevScore = base;
      if (std::any_of(list.begin(), list.end(), [c](const Entry& e) { return e.code == c; }))
        continue;
      list.push_back({c, std::max(0, s), false});
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Entry& a, const Entry& b) { return a.score < b.score; });
    return list;
  };
  auto boost = [](Entry& e) {
    e.score = e.score < 10 ? 1 : e.score - 9;
    e.boosted = true;
  };
  auto writeBack = [](const std::vector<Entry>& list, CharRecord& r) {
    r.cand.count = static_cast<int>(list.size());
    for (size_t j = 0; j < list.size(); ++j) r.cand.c[j] = {list[j].code, list[j].score};
  };
  std::vector<Entry> prev;
  for (size_t i = 0; i < chars.size(); ++i) {
    prevBest = prev.empty() ? -1 : prev[0].code;
    std::vector<Entry> cur = listOf(chars[i], static_cast<int>(i));
    if (i > 0 && !prev.empty() && !cur.empty()) {
      for (Entry& e : prev) e.boosted = false;
      for (Entry& e : cur) e.boosted = false;
      if (chars[i - 1].code() == kNan && cur[0].code == kGang)
        cur[0].score = cur[0].score < 10 ? 0 : cur[0].score - 9;
      for (const Entry& c : cur) {
        if (c.score > cur[0].score + 10 || c.code == kCao) continue;
        const std::vector<int> before = pairs_.Precursors(c.code);
        if (before.empty() || (state.lineIndex <= 1 && before[0] == kMo)) continue;
        for (Entry& p : prev)
          if (!p.boosted && p.score <= prev[0].score + 12 &&
              std::find(before.begin(), before.end(), p.code) != before.end())
            boost(p);
      }
      for (const Entry& p : prev) {
        if (p.score > prev[0].score + 10) continue;
        const std::vector<int> after = pairs_.Followers(p.code);
        for (Entry& c : cur) {
          if (c.code == kCao) break;
          if (!c.boosted && c.score <= cur[0].score + 12 &&
              std::find(after.begin(), after.end(), c.code) != after.end())
            boost(c);
        }
      }
      // The built-in word pairs: on the first three lines only 建国, 玉蓉 and 凤芝 count and
      // any other match ends the step; further down those three end it and the others count.
      bool ended = false;
      for (Entry& p : prev) {
        if (ended) break;
        if (p.boosted) continue;
        for (Entry& c : cur) {
          if (c.boosted) continue;
          const int k = WordPair(p.code, c.code);
          if (k < 0) continue;
          const bool named = k == 16 || k == 25 || k == 28;
          if (named != (state.lineIndex <= 2)) {
            ended = true;
            break;
          }
          c.score = c.score < 10 ? 1 : c.score - 8;
          if (k == 28) p.score = p.score < 8 ? 1 : p.score - 8;
          else p.score = p.score < 10 ? 1 : p.score - 7;
          c.boosted = p.boosted = true;
          break;
        }
      }
      auto byScore = [](const Entry& a, const Entry& b) { return a.score < b.score; };
      std::stable_sort(prev.begin(), prev.end(), byScore);
      std::stable_sort(cur.begin(), cur.end(), byScore);
      writeBack(prev, chars[i - 1]);
    }
    prev = cur;
  }
  if (!chars.empty()) writeBack(prev, chars.back());
}

int LineReader::RejectLine(const std::vector<CharRecord>& chars, const LineState& state,
                           int lineNo) const {
  const int L = state.lineIndex, Z = state.lastLineIndex;
  const int count = static_cast<int>(chars.size());
  int b30 = 0, b35 = 0;
  for (const CharRecord& r : chars) b30 += r.dist() > 30, b35 += r.dist() > 35;
  if (count >= 11 && b30 > count - 2 && b35 > count / 2 && L != Z && Z >= 7) return -1;
  if (L > Z - 3) {
    if (L != Z - 2) return 0;
    if (count <= 5 && b30 >= 4 && b35 >= 3) return -1;
    if (lineNo == 1 && ((b30 >= count - 2 && b35 >= 8) || (b30 >= count - 1 && b35 >= 4)))
      return -1;
    if (b35 >= count - 2 && b35 >= 7) return -1;
    return 0;
  }
  if (lineNo == 1 && L == Z - 3 && count > 0 &&
      ((b30 > 9 && b35 > 9) || (b30 > 3 && b30 == b35) ||
       (b30 == 2 && count == 2 && chars[0].column > 599)))
    return -1;
  if (b30 >= count - 1 && b30 >= 4 && lineNo == 0 && L == Z - 3 && count <= 6) return -1;
  int u = 0, yi = 0;
  static const int kYi = Code("一");
  for (int i = 0; i < count; ++i) {
    const CharRecord& r = chars[i];
    const bool qualifies = r.dist() > 24 || (IsAlnumCode(r.code()) || r.code() == kDash);
    const bool last = i == count - 1;
    const int gap = last ? 0 : chars[i + 1].column - (r.column + r.width);
    if (qualifies && (last || gap <= 10)) ++u;
    yi += r.code() == kYi;
  }
  if ((u == count && count >= 4) || (u == count - 1 && count >= 6) || (yi >= 5 && L == 0))
    return -1;
  return 0;
}

std::vector<CharRecord> LineReader::ReadLabels(LineLabels& line, const LineState& state) const {
  if (!dict_.HasModel()) return {};
  LabelComponents(line);
  GroupCells(line);
  return ReadGrouped(line, state);
}

std::vector<CharRecord> LineReader::ReadGrouped(LineLabels& line, const LineState& state) const {
  if (!dict_.HasModel()) return {};
  std::vector<CharRecord> chars;
  LineMeasures measures;
  measures.frontSide = state.frontSide;
  if (state.numberLine) {
    int ldh = 0;
    chars = NumberPass(line, state, nullptr, 0, &ldh);
    TrimNumberLine(chars, ldh);
    measures.secondPass = true;
  } else {
    const LineLabels grouped = line;  // the second pass reads the cells as grouped
    chars = FirstPass(line, state, &measures);
    // A line read directly for the second-generation pipeline is never the number: the
    // pipeline names that line itself.
    if (!state.directPass && LooksLikeNumberLine(chars, state)) {
      const int start = NumberStartColumn(chars);
      std::vector<CharRecord> saved;
      if (chars.size() == 16 || chars.size() == 17 || chars.size() == 20) saved = chars;
      int ldh = 0;
      chars = NumberPass(state.numberLineLabels ? state.numberLineLabels() : grouped, state,
                         &measures, start, &ldh);
      TrimNumberLine(chars, ldh);
      measures.secondPass = true;
      // A 6 the first pass read well, two characters further on, stays a 6.
      const size_t count = chars.size();
      if ((count == 15 || count == 18) && saved.size() == count + 2) {
        int same = 0;
        for (size_t i = 0; i < count; ++i) same += chars[i].code() == saved[i + 2].code();
        if (same > 9)
          for (size_t i = count > 12 ? count - 12 : 0; i < count; ++i) {
            const CharRecord& was = saved[i + 2];
            if (chars[i].code() == DigitCode(0) && was.code() == DigitCode(6) && was.dist() < 61 &&
                chars[i].height + 4 <= was.height && was.height <= chars[2].height)
              chars[i].cand.c[0].code = DigitCode(6);
          }
      }
    }
  }
  Rerank(chars, state, measures.secondPass ? nullptr : &measures);
  CorrectLine(chars, state, measures);
  return chars;
}

void LineReader::CorrectLine(std::vector<CharRecord>& chars, const LineState& state,
                             const LineMeasures& measures) const {
  CorrectLineCodes(chars, state, measures, isSurname_);
}

std::vector<CharRecord> LineReader::ReadBand(const uint8_t* band, int width, int height,
                                             int stride, const LineState& state) const {
  LineLabels line = CopyBand(band, width, height, stride);
  return ReadLabels(line, state);
}

int AcceptFieldBox(const std::vector<CharRecord>& chars, bool& clear,
                   const std::function<bool(const std::string&)>& isSurname) {
  clear = false;
  const int n = static_cast<int>(chars.size());
  if (n >= 3) return 0;
  static const int yi = Code("一"), zhu = Code("住"), zhi = Code("址"), xing = Code("姓"),
                   ming = Code("名"), hao = Code("号");
  if (n == 2) {
    const int c0 = chars[0].code(), c1 = chars[1].code();
    const int d0 = chars[0].dist(), d1 = chars[1].dist();
    if (c0 == yi && c1 == yi) return -1;
    if (c0 == zhu || c1 == zhi || c0 == xing || c1 == ming) return -1;
    if (IsDigitCode(c0) && c1 == hao) return 0;
    const bool oneByte = !IsChineseCode(c0) || !IsChineseCode(c1);
    if (oneByte) {
      const bool anyHigh = IsChineseCode(c0) || IsChineseCode(c1);
      if (anyHigh && d0 < 20 && d1 < 20) return 0;
      clear = true;
      return -1;
    }
    if (chars[0].width >= 20 && chars[1].width >= 20 &&
        (d0 <= 35 || d1 <= 35 || (isSurname && isSurname(CodeText(c0)))))
      return 0;
    clear = true;
    return -1;
  }
  if (n == 1) {
    const int c0 = chars[0].code();
    if (c0 >= 0 && c0 < kChineseClasses && chars[0].dist() < 25 && c0 != yi) return 0;
  }
  clear = true;
  return -1;
}

namespace {

// A candidate whose distance lies within this many units of the chosen class's reads nearly
// as well: on printed card lines the runner-up mostly trails by more than ten.
constexpr int kCloseReading = 10;

class Recogniser : public CharRecogniser {
 public:
  explicit Recogniser(std::function<bool(const std::string&)> isSurname)
      : isSurname_(std::move(isSurname)), reader_(dict_, pairs_) {
    reader_.SetSurnames(isSurname_);
  }

  // A dictionary without the trained model block reads nothing: it is refused, and the
  // dictionary in use stays as it was.
  int LoadDictionary(const std::string& path) override {
    CharDictionary loaded;
    if (loaded.Load(platform::GbkPathToUtf8(path)) != 0 || !loaded.HasModel()) return -36;
    dict_ = std::move(loaded);
    return 0;
  }
  int LoadPairLists(const std::string& dst1, const std::string& dst2) override {
    return pairs_.Load(platform::GbkPathToUtf8(dst1), platform::GbkPathToUtf8(dst2)) == 0 ? 0
                                                                                         : -37;
  }

  std::vector<LineChar> RecogniseLine(const LineImage& image, int, int, int numberMode,
                                      int frontSide, RecogniserContext& context) override {
    std::vector<LineChar> out;
    if (image.pixels == nullptr || image.width < 3 || image.height < 3) return out;
    LineLabels line;
    line.stride = image.width;
    line.rows = image.height;
    line.labels.assign(size_t(image.width) * image.height, 0);
    // The outer rows and columns stay empty whatever the caller's margin holds.
    for (int y = 1; y < image.height - 1; ++y)
      for (int x = 1; x < image.width - 1; ++x)
        line.At(y, x) = image.pixels[size_t(y) * image.width + x] ? 1 : 0;
    reader_.StartFieldBox();
    LineState state{context.lineIndex, context.lastLineIndex, numberMode == 1};
    state.frontSide = frontSide != 0;
    state.directPass = true;
    state.linesDone = context.recognisedLines;
    for (const CharRecord& r : reader_.ReadLabels(line, state)) {
      const std::string& text = CodeText(r.code());
      if (text.empty()) continue;
      out.push_back(LineChar{text, r.row, r.column, r.height - 1, r.width - 1});
    }
    return out;
  }

  int RecogniseFieldBox(const PageView& page, const PageBox& box, std::vector<PageChar>& chars,
                        RecogniserContext& context) override {
    const int W = box.right - box.left, H = box.high - box.low;
    if (W > 1000 || H < 15 || H >= 200 || (W < 20 && std::abs(W - H) > 4)) return -1;
    chars.clear();
    if (!dict_.HasModel() || page.pixels == nullptr) return -1;
    const int w = W + 1, h = H + 1;
    reader_.StartFieldBox();
    // One threshold for the window: the block binarisation of the card lines makes strokes
    // thicker than the trained samples, and close strokes of a field's characters run
    // together (清 read as 渭).
    std::vector<uint8_t> window;
    ThresholdWindow(page, box.left, box.low, box.right, box.high, window);
    std::vector<WindowBand> lines = FieldBoxLines(window, box, context);
    if (context.addressTail && lines.size() > 1) {
      WindowBand all = lines.front();
      all.y1 = lines.back().y1;
      lines.assign(1, all);
    }
    std::vector<CharRecord> records;
    // One line low on the card and short of its right part holds no field.
    if (lines.size() == 1 && box.low > 400 && box.right < 551 && context.lineIndex > 0) return -1;
    static const int kZhu = CodeOfGlyph("住"), kZhi = CodeOfGlyph("址");
    const int L = context.lineIndex, Z = context.lastLineIndex;
    const bool twoLines = lines.size() == 2;
    // The line check that drops a line of evenly spaced pieces stays off: it takes every
    // name line whose characters stand at most 10 columns apart or more than 50 columns from
    // the label.
    const int runMode = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      const WindowBand& l = lines[k];
      const int bandWidth = l.x1 - l.x0 + 1, bandRows = l.y1 - l.y0 + 1;
      const int height = bandRows + 2;  // label-image rows of the line
      // A thin second line of an address box is a part of the first, not a line of its own.
      if (k == 1 && height * 5 <= (lines[0].y1 - lines[0].y0) * 3 && height <= 25 &&
          (L == 3 || L == 4))
        continue;
      // The band: a single line reaching near the bottom of the box is cut from the window;
      // any other is binarised again over its own rows.
      auto lineBand = [&, l]() {
        std::vector<uint8_t> rows;
        ThresholdWindow(page, box.left, box.high - l.y1, box.right, box.high - l.y0, rows);
        return CopyBand(rows.data() + l.x0, bandWidth, bandRows, w);
      };
      LineLabels line = lines.size() == 1 && h - l.y1 <= 30
                            ? CopyBand(window.data() + size_t(l.y0) * w + l.x0, bandWidth,
                                       bandRows, w)
                            : lineBand();
      if (L == 3 && line.rows > 44) ClearFarRows(line, 90);
      if (L == 0 && line.stride > 299 && line.rows > 49) {
        ClearRuleRows(line);
        ClearFarRows(line, 30);
      }
      LabelComponents(line);
      if (L == 0 && line.rows > 54) FilterComponents(line, box.high < page.height - 50 ? 0 : 1);
      else if (L == 5 && line.rows > 69) FilterComponents(line, 2);
      GroupCells(line);
      // The first of two lines low on the card whose tall cells end near its left edge.
      if (L >= 4 && box.low <= 350 && twoLines && k == 0) {
        int lastTallRight = line.cells.empty() ? 0 : line.cells[0].right;
        for (const CellBox& c : line.cells)
          if (c.bottom - c.top > 10) lastTallRight = c.right;
        if (lastTallRight <= 60) continue;
      }
      LineState state{L, Z, false};
      state.runMode = runMode;
      state.addressTail = context.addressTail != 0;
      state.linesDone = context.recognisedLines;
      // The number-line pass reads the line's rows binarised again, with the low band of a
      // wide line cleared.
      state.numberLineLabels = [&]() {
        LineLabels again = lineBand();
        ClearLowBand(again);
        LabelComponents(again);
        GroupCells(again);
        return again;
      };
      std::vector<CharRecord> got = reader_.ReadGrouped(line, state);
      if (reader_.RejectLine(got, state, static_cast<int>(k)) == -1) continue;
      // The address label alone on the second line.
      if (k == 1 && got.size() == 2 && (got[0].code() == kZhu || got[1].code() == kZhi) &&
          got[1].column < 41)
        continue;
      // A low first line of two on the address's first line.
      if (k == 0 && twoLines && height <= 20 && L == 3) continue;
      for (CharRecord& r : got) {
        if (static_cast<int>(records.size()) >= kMaxBoxChars) break;
        r.row += l.y0;  // band row + 1 of the character's top
        records.push_back(r);
      }
    }
    bool clear = false;
    const int verdict = AcceptFieldBox(records, clear, isSurname_);
    if (verdict != 0 && clear) return -1;
    for (const CharRecord& r : records) {
      const std::string& text = CodeText(r.code());
      if (text.empty()) continue;
      PageChar c;
      c.text = text;
      c.reading.distance = r.dist();
      for (int i = 1; i < r.cand.count; ++i)
        if (r.cand.dist(i) <= r.dist() + kCloseReading) {
          const std::string& other = CodeText(r.cand.code(i));
          if (!other.empty() && other != text) c.reading.close.push_back(other);
        }
      c.box.left = box.left + r.column - 1;
      c.box.right = c.box.left + r.width - 1;
      c.box.high = box.high - (r.row - 1);
      c.box.low = c.box.high - (r.height - 1);
      chars.push_back(c);
    }
    return verdict;
  }

 private:
  std::function<bool(const std::string&)> isSurname_;
  CharDictionary dict_;
  PairLists pairs_;
  LineReader reader_;
};

}  // namespace

std::shared_ptr<CharRecogniser> MakeCharRecogniser(
    std::function<bool(const std::string&)> isSurname) {
  return std::make_shared<Recogniser>(std::move(isSurname));
}

}  // namespace zdv::charrec
