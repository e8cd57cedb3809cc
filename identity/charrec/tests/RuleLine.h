// RuleLine.h - a drawn text line for the character-rule tests: real cells from drawn boxes,
// the line state over them, and scripted lists for the rectangles the rules recognise.
#pragma once

#include <memory>
#include <vector>

#include "LineState.h"
#include "TestModel.h"

namespace charrec_test {

using namespace zdv::charrec;

inline Candidates Read(std::initializer_list<std::pair<int, int>> items) {
  Candidates c;
  for (auto [code, dist] : items)
    if (c.count < 10) c.c[c.count++] = {code, dist};
  return c;
}

class RuleLine {
 public:
  // A band of width x height; boxes are given in label-image coordinates (band + 1).
  RuleLine(int width, int height) : pic_(width, height) {}

  RuleLine& Box(int left, int top, int right, int bottom) {
    pic_.Fill(left - 1, top - 1, right - 1, bottom - 1);
    return *this;
  }

  RuleLine& Clear(int left, int top, int right, int bottom) {
    for (int y = top - 1; y <= bottom - 1; ++y)
      for (int x = left - 1; x <= right - 1; ++x) pic_.px[size_t(y) * pic_.width + x] = 0;
    return *this;
  }

  // Labels, groups and takes the cells; gaps as the driver sets them; whole-line margins.
  LineCellState& Build() {
    labels_ = CopyBand(pic_.px.data(), pic_.width, pic_.height, pic_.width);
    LabelComponents(labels_);
    GroupCells(labels_);
    st_ = std::make_unique<LineCellState>(labels_, classifier_);
    st_->fill_sentinels(kCellSentinels);
    Regap();
    st_->column_margins(0, 0, labels_.stride, labels_.rows - 1);
    st_->classify_script = [this](int first, int last, const zdv::charrec::Box& w, Candidates& out) {
      ++calls;
      for (const auto& s : script_)
        if (s.first == first && s.last == last && (!s.exact || SameBox(s.window, w))) {
          out = s.list;
          return 1;
        }
      out = Candidates{};
      return 0;
    };
    return *st_;
  }

  // Recomputes the gaps after a test moved cell edges.
  void Regap() {
    LineCellState& st = *st_;
    for (int i = 0; i < st.n; ++i) {
      st.set_width(i), st.set_height(i);
      st.cell_gap[i] = i == 0 ? st.cell_left[0] : std::max(0, st.cell_left[i] - st.cell_right[i - 1] - 1);
    }
    for (int k = 0; k < 3; ++k) st.cell_gap[st.n + k] = 255;
  }

  // What cells first..last read as in any window, or in exactly the given rectangle.
  void Script(int first, int last, const Candidates& list) { script_.push_back({first, last, {}, false, list}); }
  void Script(int first, int last, int left, int top, int right, int bottom, const Candidates& list) {
    script_.insert(script_.begin(), {first, last, {left, right, top, bottom}, true, list});
  }

  // Sets the driver's position i: its single list and the span table.
  void At(int i, const Candidates& single) {
    st_->measure_spans(i, st_->n, st_->run_width, st_->typical_width);
    st_->set_span_list(0, single);
    st_->position = i;
  }

  // A character emitted before the cells (label coordinates).
  void Prev(int code, int dist, int left, int top, int width, int height) {
    CharRecord r;
    r.column = left, r.row = top, r.width = width, r.height = height;
    r.cand = Read({{code, dist}});
    st_->line_chars.push_back(r);
  }

  // Asks a rule at the current position; `position` then holds where the rule left it.
  int Apply(zdv::charrec::CellRule rule) {
    position = st_->position;
    return rule(*st_, position, st_->n);
  }
  int LastCode() const { return st_->prev() ? st_->prev()->code() : -1; }

  LineCellState& st() { return *st_; }
  int calls = 0;
  int position = 0;

 private:
  struct Entry {
    int first, last;
    zdv::charrec::Box window;
    bool exact;
    Candidates list;
  };
  static bool SameBox(const zdv::charrec::Box& a, const zdv::charrec::Box& b) {
    return a.left == b.left && a.right == b.right && a.low == b.low && a.high == b.high;
  }
  Picture pic_;
  CharDictionary dict_;
  Classifier classifier_{dict_};
  LineLabels labels_;
  std::unique_ptr<LineCellState> st_;
  std::vector<Entry> script_;
};

}  // namespace charrec_test
