// digital_img.h - the digital-photo engine: head photos cut out of camera photos (a folder on a
// worker thread, or one photo on the caller's thread), and the batch optimisation of a folder of
// finished photos on a worker thread.
//
// Index
//   WM_CUT_PROGRESS, WM_OPTIMIZE_PROGRESS   message numbers the windows put into the block
//   DigitalImgParam      the parameter block (in memory only)
//   DigitalImgProgress   one progress record, valid only during its delivery
//   ProgressReceiver     the window side: gets each record on the UI thread
//   DigitalClock         tick count and sleep of the pacing (replaceable by tests)
//   CDigitalImg          SetParam, StartCut, StartOptimize, CutOne, Stop, Running, the passes
//   CountBmpFiles, CountJpgFiles, IsWhiteBackground
//   ResetDigitalImgModule  the process-wide state as a fresh process has it (tests)
//
// Notes
//  1. Text fields hold GBK bytes, as the system's records do; paths may be written with '\\' or
//     '/'. sourcePath names a folder ending in a separator (a missing one is supplied), or a photo.
//  2. Process-wide state, one for all instances: the parameter block SetParam fills and the
//     workers run on, the program folder taken at construction, the bound libraries, the hourly
//     limit and the clock. Every record's param points at that one block.
//  3. JpegBmpKit.dll and ff.dll (exports 10 and 11) are loaded from the program folder while an
//     instance or a run uses them; ff.dll at the first head cut or eye crop that calls it (the
//     head mode by the skin box alone never does).
//  4. Each record goes to notifyWindow->OnProgress(message, record) on the UI thread and the
//     worker waits until it returns, so the receiver may write outputPath and stop through
//     record->param during the call. A block without a receiver runs without records.
//  5. The all-zero record (nothing to do) has no param; a run's last record is the one whose
//     index equals its total.
//  6. Work files in the program folder, one run at a time: "cuttempbmpfile.bmp" (the turned
//     24-bit working copy: JpegBmpKit.dll makes it, the window shows it, ff.dll reads it) and
//     "srcresamplepic.bmp" (its shrunk copy for the display).
//  7. "res.dat" is handed to the head cut and to the face finder that checks the eye crops of the
//     single cut and the folder cut's mode 0 (face/head_crop.h notes 4 to 7), which also looks at
//     the working copy around the crop. The skin-colour and eye crops work on the held copy.
//  8. A single cut with a work tag uses work files of its own names (see CutOne); the
//     optimisation's work copy is "optimizetempbmpfile.bmp" beside the current outputPath.
//  9. Pacing: a folder cut in mode 2 waits until 3,600,000 / limit + 400 ms have passed since the
//     head cut began (760 ms at the limit 10000); the single cut uses 3,600,000 / limit - 400 ms
//     (no pause at 10000). A limit that is not positive makes no pause.
// 10. Stop asks the run to end at its next photo. StartCut and StartOptimize refuse (false) while
//     this engine's run is going.
// 11. The destructor stops the run, drops a record still waiting for the UI thread and joins the
//     worker; called from inside OnProgress on the UI thread, it lets the worker end by itself.
// 12. done is 1 only when a result was written: a failed conversion, crop or head cut, an unbound
//     library, or an empty outputPath gives 0.
// 13. With both kind bits set, the second pass numbers its records after the first, so the run's
//     last record has index = total.
// 14. Results of the cut are written through a temporary file and a rename. In mode 0, a photo
//     whose eyes cannot be found inside the skin-colour box keeps that box as its result.
// 15. The conversions (JPEG to BMP, to 24 bits, to JPEG) go through the engine's own binding of
//     JpegBmpKit.dll, so the engine needs no binding made by a window.
// 16. CutOne refuses (false, nothing written) an empty sourcePath or a kind other than 2 or 4,
//     converts every BMP to 24 bits, and never reuses an earlier working copy.
// 17. CountBmpFiles, CountJpgFiles and the passes take regular files only (a sub-folder whose
//     name matches is not a photo), in byte order of their names.
// 18. The optimisation leaves a photo that none of its steps changed byte for byte as it was
//     (no re-encoding); the white-background test reads its patches from the photo in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

class C24BitMap;

namespace ns_DIGITAL_IMG_CUT {

constexpr uint32_t WM_OPTIMIZE_PROGRESS = 1281;
constexpr uint32_t WM_CUT_PROGRESS = 1282;

constexpr uint8_t kKindBmp = 2;
constexpr uint8_t kKindJpg = 4;
constexpr uint8_t kOutputKeep = 2;
constexpr uint8_t kOutputJpeg = 4;

constexpr int kStateAbout = 0;
constexpr int kStateFinished = 1;
constexpr int kStateCutting = 2;

constexpr int kShowWidth = 300;       // display copy of a mode-2 photo
constexpr int kShowWidthGroup = 1000; // display copy of a group photo
constexpr int kHeadCutOrdinal = 10;
constexpr int kFindFaceOrdinal = 11;
constexpr int kWhiteColour = 0xFFFFFF;

struct DigitalImgProgress;

// The window that receives the progress records (TForm1 for a cut, the system tools for an
// optimisation). Called on the UI thread while the worker waits.
class ProgressReceiver {
 public:
  virtual ~ProgressReceiver() = default;
  virtual void OnProgress(uint32_t message, DigitalImgProgress* record) = 0;
};

struct DigitalImgParam {
  ProgressReceiver* notifyWindow = nullptr;
  uint32_t message = 0;
  std::string sourcePath;   // folder (ending in a separator), or the photo itself
  uint8_t inputKind = 0;    // bit set: 2 "*.bmp", 4 "*.jpg"
  uint8_t outputKind = 0;   // 4 rewrite the result as JPEG quality 100; 2 leave it as written
  uint8_t rotation = 0;     // 0 left, 1 half, 2 right, other none
  std::string outputPath;   // result of the current photo
  int32_t stop = 0;
  int32_t headMode = 0;     // 0 eyes, 1 skin box, 2 head-cut library
  int32_t multiPhoto = 0;
  double boxRatios[3] = {0, 0, 0};
  float eyeRatios[3] = {0, 0, 0};
  int32_t bgReplace = 0;
  int32_t bgGradient = 0;
  int32_t shadeSteps = 0;
  int32_t similarity = 0;
  int32_t bgColour = 0;
  int32_t blurEdge = 0;
  int32_t blurWidth = 0;
  int32_t contrastAdjust = 0;
  int32_t autoContrast = 0;
  int32_t lightness = 0;
  int32_t brightness = 0;
  int32_t whiteNoOptimize = 0;
  int32_t greyTolerance = 0;
  int32_t quality = 0;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  int32_t ffOption = 0;
};

struct DigitalImgProgress {
  int32_t state = 0;
  uint8_t kind = 0;
  std::string path;
  int32_t total = 0;
  int32_t index = 0;
  DigitalImgParam* param = nullptr;
  int32_t done = 0;

  // Zero throughout: nothing to do.
  bool Empty() const {
    return state == 0 && kind == 0 && path.empty() && total == 0 && index == 0 && !param &&
           done == 0;
  }
};

class DigitalClock {
 public:
  virtual ~DigitalClock() = default;
  virtual int64_t TickMs() = 0;
  virtual void SleepMs(int64_t ms) = 0;
};
// The clock of the pacing; null restores the steady clock.
void SetDigitalClock(DigitalClock* clock);

struct RunControl;

class CDigitalImg {
 public:
  CDigitalImg();
  virtual ~CDigitalImg();
  CDigitalImg(const CDigitalImg&) = delete;
  CDigitalImg& operator=(const CDigitalImg&) = delete;

  void SetParam(const DigitalImgParam* p);
  // A worker running the folder cut / the batch optimisation on the parameter block.
  bool StartCut(int hourlyLimit);
  bool StartOptimize();
  // The single photo p->sourcePath cut into p->outputPath on this thread.
  bool CutOne(DigitalImgParam* p, int hourlyLimit);
  // The same with work files of its own: workTag goes into the name of each work file before
  // its extension ("cuttempbmpfile" + workTag + ".bmp"), so that single cuts with different
  // tags run side by side on several threads, each with an engine of its own. An empty tag is
  // the plain CutOne.
  bool CutOne(DigitalImgParam* p, int hourlyLimit, const std::string& workTag);
  // The same for a JPEG photo whose pixels the caller holds already (decoded, as JpegBmpKit.dll
  // gives them back): the eye crop (mode 0, no turn) works on them and the photo is not decoded
  // again. In every other case decoded is not used.
  bool CutOne(DigitalImgParam* p, int hourlyLimit, const std::string& workTag,
              const C24BitMap* decoded);

  void Stop();
  bool Running() const;

  // The passes of the workers (1 finished, 0 stopped, -1 no file of the kind); they deliver
  // their records as the workers do.
  int CutFiles(DigitalImgParam* p, int total);
  int OptimizeBmpFiles(DigitalImgParam* p, int total);
  int OptimizeJpgFiles(DigitalImgParam* p, int total);

  bool ImageKitBound() const;
  bool HeadCutBound() const;
  // The engine's own entries of JpegBmpKit.dll, for its callers (GBK paths; 1 written, 0 not,
  // also when the entry is not bound).
  int JpgToBmp(const std::string& jpeg, const std::string& bmp) const;
  int BmpToJpg(const std::string& bmp, const std::string& jpeg, int quality) const;
  int Mix2(const std::string& source, const std::string& target) const;

 private:
  bool Start(bool optimise, int hourlyLimit);

  std::shared_ptr<RunControl> control_;
  std::thread worker_;
};

int CountBmpFiles(const std::string& folder);
int CountJpgFiles(const std::string& folder);
int IsWhiteBackground(const std::string& bmpPath, int colour, int whiteNoOptimize,
                      int greyTolerance);

// Pictures as JpegBmpKit.dll's conversions make them, without its files: the JPEG it writes of a
// picture (4:4:4 at quality 90 and above, 4:2:0 below), and a JPEG decoded as its conversion to
// a 24-bit bitmap holds it (72 dots per inch, padding zero). False when the codec refuses.
bool KitJpegBytes(const C24BitMap& picture, int quality, std::vector<uint8_t>& jpeg);
bool KitDecodedJpeg(std::span<const uint8_t> jpeg, C24BitMap& picture);

// The parameter block cleared, the clock back to the steady clock, the libraries let go once no
// instance holds them. For tests, with no engine alive.
void ResetDigitalImgModule();

}  // namespace ns_DIGITAL_IMG_CUT
