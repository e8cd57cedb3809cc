// CharRecogniser.h - the character recogniser as the card pipelines call it.
//
//   CharRecogniser            loads the character data and reads one field box or line image
//   RecogniserContext         the line context the pipelines set before every call
//   InstallCharRecogniser     puts a recogniser behind the library's exports
//   InstalledCharRecogniser   the recogniser the exports use now
//   ResetZdvLibrary           back to the state of a freshly loaded library (data unloaded)
//
// Notes
//  1. The pipelines find the lines and fields of a card; a CharRecogniser turns the pixels of one
//     line into characters.
//  2. Without an installed recogniser the library uses its own (identity/charrec), which reads
//     characters once its dictionary with the trained model has loaded; with a dictionary that
//     has no model it reads none.
//  3. Texts are GBK: a character is one byte (digit, Latin letter, '-', ',', '(', ')') or two.
//  4. Page boxes use the card image's coordinates: columns from the left, rows in stored order
//     (bottom row first), both ends inclusive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define ZDV_CXX_API __attribute__((visibility("default")))

namespace zdv {

// An 8-bit grey card image, rows stored bottom row first, stride a multiple of 4.
struct PageView {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// A bordered binary line image: int16 per pixel, 1 ink, rows from the top, one empty pixel
// on every side.
struct LineImage {
  const int16_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

struct PageBox {
  int left = 0;
  int right = 0;
  int low = 0;   // lowest stored row
  int high = 0;  // highest stored row
};

// One character of a line image: its box inside the image (row from the top, border
// included) and its text.
struct LineChar {
  std::string text;
  int row = 0;
  int column = 0;
  int height = 0;
  int width = 0;
};

// How surely a character was read: the classifier's distance to the class it chose (-1 when
// the recogniser does not tell) and the other classes that read nearly as well, best first.
struct CharReading {
  int distance = -1;
  std::vector<std::string> close;
};

// One character of a field box, with its box on the page.
struct PageChar {
  std::string text;
  PageBox box;
  CharReading reading;
};

struct RecogniserContext {
  int lineIndex = 0;           // index of the line box being read
  int lastLineIndex = 0;       // number of line boxes minus one
  int expectedLineHeight = 0;  // height of the last recognised box
  int recognisedLines = 0;
  int addressTail = 0;         // 1 while the end of the address is re-read (first generation)
  int secondGeneration = 0;    // 1 while a second-generation line is read
  int leftmostFieldColumn = 0;
  int labelColumn = 0;
  int pageWidth = 0;           // size of the image the boxes refer to
  int pageHeight = 0;
};

class CharRecogniser {
 public:
  virtual ~CharRecogniser() = default;
  // The character dictionary file: 0, or -36 when it cannot be used.
  virtual int LoadDictionary(const std::string& path) = 0;
  // The two pair-list files: 0, or -37 when either cannot be used.
  virtual int LoadPairLists(const std::string& dst1, const std::string& dst2) = 0;
  // Second-generation cards: one line image cut from the page at column lineX0 with its top
  // at stored row lineY1. numberMode 1 reads the identity-number line.
  virtual std::vector<LineChar> RecogniseLine(const LineImage& line, int lineX0, int lineY1,
                                              int numberMode, int frontSide,
                                              RecogniserContext& context) = 0;
  // First-generation cards: the field box of the page. Answers -1 when the box is refused or
  // its text is not plausible, else 0 with the characters in reading order.
  virtual int RecogniseFieldBox(const PageView& page, const PageBox& box,
                                std::vector<PageChar>& chars, RecogniserContext& context) = 0;
};

ZDV_CXX_API void InstallCharRecogniser(std::shared_ptr<CharRecogniser> recogniser);
ZDV_CXX_API std::shared_ptr<CharRecogniser> InstalledCharRecogniser();
ZDV_CXX_API void ResetZdvLibrary();

}  // namespace zdv
