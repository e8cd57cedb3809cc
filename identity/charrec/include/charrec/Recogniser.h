// Recogniser.h - reads the characters of text lines and field boxes.
//
//   CharRecord          one recognised character: box in the line's label image, candidates
//   LineState           what the pipelines tell about the line being read
//   LineReader          cells to characters (first pass, number-line pass, post-processing)
//   AcceptFieldBox      the plausibility check of a field box's characters
//   MakeCharRecogniser  the recogniser behind the card pipelines
//
// Notes
//  1. A line yields at most kMaxLineChars characters and a field box at most 199; a line that
//     would go past is cut.
//  2. Without a model block in the dictionary the recogniser reads no characters.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charrec/Classifier.h"
#include "charrec/DataFiles.h"
#include "charrec/LineCells.h"
#include "zdv/CharRecogniser.h"

namespace zdv::charrec {

constexpr int kMaxLineChars = 127;
constexpr int kMaxBoxChars = 199;

struct CharRecord {
  int row = 0, column = 0, height = 0, width = 0;  // height and width count pixels
  Candidates cand;
  int code() const { return cand.code(0); }
  int dist() const { return cand.dist(0); }
};

struct LineState {
  int lineIndex = 0;
  int lastLineIndex = 0;
  bool numberLine = false;  // the caller knows this is the identity-number line
  int runMode = 0;          // 1 lets the first pass drop a line of evenly spaced pieces
  bool addressTail = false;
  int linesDone = 0;        // card lines read before this one
  bool frontSide = false;   // a line of a second-generation front
  bool directPass = false;  // the second-generation pipeline hands the line image itself
  // The label image the number-line pass reads, made afresh from the page; without it the
  // pass reads the cells of the first pass.
  std::function<LineLabels()> numberLineLabels = {};
};

// What the passes leave of a line for its corrections.
struct LineMeasures {
  int runWidth = 0, runHeight = 0;
  int lastDigitWidth = 0, lastDigitHeight = 0, lastZeroWidth = 0;
  bool secondPass = false;  // the number-line pass read the line
  bool frontSide = false;   // a line of a second-generation front
};

struct LearnedDigits;

class LineReader {
 public:
  LineReader(const CharDictionary& dictionary, const PairLists& pairs);
  // Labels, groups and reads one binary band (non-zero = ink, top row first).
  std::vector<CharRecord> ReadBand(const uint8_t* band, int width, int height, int stride,
                                   const LineState& state) const;
  std::vector<CharRecord> ReadLabels(LineLabels& line, const LineState& state) const;
  // The same on a line whose components are labelled and grouped into cells.
  std::vector<CharRecord> ReadGrouped(LineLabels& line, const LineState& state) const;

  // Steps of the reading, public for the tests.
  std::vector<CharRecord> FirstPass(LineLabels& line, const LineState& state,
                                    LineMeasures* measures = nullptr) const;
  // The number-line pass over freshly grouped cells, from the measures the first pass left
  // (none for a line the pipeline knows to be the number) and from startColumn on.
  // lastDigitHeight, when given, receives the height of the last digit the pass read.
  std::vector<CharRecord> NumberPass(const LineLabels& line, const LineState& state,
                                     const LineMeasures* firstPass = nullptr,
                                     int startColumn = 0, int* lastDigitHeight = nullptr) const;
  // Where the second pass starts on a first-pass reading with the label 号 before the number.
  static int NumberStartColumn(const std::vector<CharRecord>& firstPass);
  // The digit templates learned on the field box being read; cleared for every field box.
  void StartFieldBox() const;
  // The whole-line reading: the cheapest joins of up to six cells, one step per cell; the first
  // pass takes its joins of narrow pieces no character rule reads.
  struct SearchStep {
    int span = 0;  // -1 skip the cell, 0 no decision, k > 0 cells i..i+k as one character
    Candidates cand;
  };
  std::vector<SearchStep> CheapestReading(const LineLabels& line, const LineState& state) const;
  bool LooksLikeNumberLine(const std::vector<CharRecord>& chars, const LineState& state) const;
  // lastDigitHeight: the height of the last digit the number pass read.
  void TrimNumberLine(std::vector<CharRecord>& chars, int lastDigitHeight) const;
  // With measures, the field rules change the scores too.
  void Rerank(std::vector<CharRecord>& chars, const LineState& state,
              const LineMeasures* measures = nullptr) const;
  void CorrectLine(std::vector<CharRecord>& chars, const LineState& state,
                   const LineMeasures& measures) const;
  void SetSurnames(std::function<bool(const std::string&)> isSurname) {
    isSurname_ = std::move(isSurname);
  }
  int RejectLine(const std::vector<CharRecord>& chars, const LineState& state, int lineNo) const;

 private:
  const CharDictionary& dict_;
  const PairLists& pairs_;
  Classifier classifier_;
  std::function<bool(const std::string&)> isSurname_;
  std::shared_ptr<LearnedDigits> learned_;
};

// 0 accepted, -1 refused; clear is set when the text is to be emptied.
int AcceptFieldBox(const std::vector<CharRecord>& chars, bool& clear,
                   const std::function<bool(const std::string&)>& isSurname);

std::shared_ptr<CharRecogniser> MakeCharRecogniser(
    std::function<bool(const std::string&)> isSurname = {});

}  // namespace zdv::charrec
