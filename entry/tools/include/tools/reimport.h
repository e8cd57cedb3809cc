// reimport.h - the re-import of photos an extraction put aside as blank or not a face: each photo
// of "空白或非脸照片" beside the source pictures is copied into the cut-photo folder and head-cropped
// into the finished-photo folder (copied there unchanged when no head is found), on a worker.
//
// Index
//   kRejectedFolder      "空白或非脸照片" (GBK)
//   RejectedPhotoCount   the photos waiting in a source folder
//   FreeName             a name that neither PicCut nor SavePic holds yet
//   ReimportRun          Start / Stop / Join; the reports go to the callbacks on the UI thread
//
// Notes
//  1. A re-imported photo never replaces a photo of the program folder: when PicCut or SavePic
//     already holds its name, it comes in as name_1.jpg, name_2.jpg, ... (the first name free in
//     both folders).
//  2. The rejected photos are copied, never moved: a second run imports them again (under new
//     names, by note 1).
//  3. The stop request is read once per photo: the photo in work is finished first.
//  4. The bar advances to done x 100 / count after each photo, so long runs move too.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace entrytools {

inline constexpr char kRejectedFolder[] = "\xBF\xD5\xB0\xD7\xBB\xF2\xB7\xC7\xC1\xB3\xD5\xD5\xC6\xAC";

int RejectedPhotoCount(const std::string& sourceFolder);
std::string FreeName(const std::string& programFolder, const std::string& name);

struct ReimportSettings {
  double boxRatios[3] = {1.36, 1.90, 0};
  int photoWidth = 237, photoHeight = 330;
  int hourlyLimit = 10000;
};

class ReimportRun {
 public:
  ReimportRun() = default;
  ~ReimportRun() { Stop(); Join(); }
  ReimportRun(const ReimportRun&) = delete;
  ReimportRun& operator=(const ReimportRun&) = delete;

  std::function<void(const std::string&)> label;  // UTF-8
  std::function<void(int)> progress;
  std::function<void(int result)> finished;       // 0 done or stopped, -1 nothing to import

  // sourceFolder: the folder of the picture last chosen (file-system path).
  bool Start(const std::string& programFolder, const std::string& sourceFolder,
             const ReimportSettings& settings);
  void Stop() { stop_ = true; }
  void Join();
  int Imported() const { return imported_; }

 private:
  void Work(std::string programFolder, std::string sourceFolder, ReimportSettings settings);
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<int> imported_{0};
};

}  // namespace entrytools
