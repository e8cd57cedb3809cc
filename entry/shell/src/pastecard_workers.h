// pastecard_workers.h - the worker threads of the paste-card road: sheet opening and the photo cut.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "imaging/four_pt.h"

class TForm1;

// Opens one sheet: tt.dat (24-bit, turned), its size, the preview test.bmp; then hands over to
// the main thread, which shows the preview and locates the card.
class Wthread {
 public:
  Wthread(TForm1* form, std::string sourcePath, uint8_t turn);
  virtual ~Wthread();  // waits for the thread
  Wthread(const Wthread&) = delete;
  Wthread& operator=(const Wthread&) = delete;

  int sheetWidth = 0;
  int sheetHeight = 0;

 private:
  void Execute();
  TForm1* form_;
  std::atomic<bool> finished_{false};
  std::string sourcePath_;
  uint8_t turn_;
  std::thread thread_;
};

// Cuts every photo frame of the located card out of tt.dat and names it by its code.
class PicCutThread {
 public:
  struct Selection {
    int left = -1, top = 0, right = 0, bottom = 0;
  };
  PicCutThread(TForm1* form, std::vector<Four_Pt> quads, std::string sheetPath, int blankOption,
               Selection selection);
  virtual ~PicCutThread();
  PicCutThread(const PicCutThread&) = delete;
  PicCutThread& operator=(const PicCutThread&) = delete;

 private:
  void Execute();
  TForm1* form_;
  std::atomic<bool> finished_{false};
  std::vector<Four_Pt> slots_;
  std::string sheetPath_;
  int blankOption_;
  Selection selection_;
  std::thread thread_;
};

namespace pastecard {

// Joins a worker from the UI thread while running the calls it sends there, so that a worker in
// the middle of a synchronous UI call can finish.
void JoinWorker(std::thread& thread, const std::atomic<bool>& finished);

// The corners of the photo grid and the 30 slots from four cross centres (top-left, top-right,
// bottom-left, bottom-right) in sheet pixels, for card type 1 (6 x 5) or 2 (5 x 4).
std::vector<Four_Pt> HandLocateQuads(const std::array<std::array<int, 2>, 4>& crosses,
                                     int cardType);

// The next serial after the greatest of names ("UNKNOWPIC012.jpg" -> 13), reading the three
// characters after prefix; 1 when no name qualifies.
int NextSerial(std::vector<std::string> names, const std::string& prefix);
std::string SerialText(int serial);  // 1 -> "001", 1000 -> "1000"

// Does the slot meet the selection (the drag rectangle of the preview, in sheet pixels)?
bool SlotMeetsSelection(const Four_Pt& slot, int left, int top, int right, int bottom);

}  // namespace pastecard
