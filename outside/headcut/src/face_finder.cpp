// face_finder.cpp - OpenCV's cascade detector behind one lock.
#include "face_finder.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace headcut {
namespace {

constexpr double kScaleStep = 1.1;
constexpr int kMinNeighbours = 5;
constexpr int kMinFaceSide = 24;
constexpr int kMinFaceDivisor = 12;  // a face is at least 1/12 of the picture's shorter side
// The second look of the grey search: contrast limited adaptive equalisation in tiles of about a
// face's size, which brings out a faint or unevenly lit face that the whole picture's equalisation
// leaves flat.
constexpr double kClaheClip = 2.0;
constexpr int kClaheTiles = 4;

class CascadeCache {
 public:
  // The classifier for a model path, loaded at first use; null when it cannot be loaded.
  cv::CascadeClassifier* Get(const std::string& path) {
    auto it = cascades_.find(path);
    if (it == cascades_.end()) {
      auto cascade = std::make_unique<cv::CascadeClassifier>();
      try {
        if (!cascade->load(path) || cascade->empty()) cascade.reset();
      } catch (const cv::Exception&) {
        cascade.reset();
      }
      if (!cascade) return nullptr;  // not cached: the file may appear later
      it = cascades_.emplace(path, std::move(cascade)).first;
    }
    return it->second.get();
  }
  std::mutex& Lock() { return lock_; }

 private:
  std::mutex lock_;
  std::map<std::string, std::unique_ptr<cv::CascadeClassifier>> cascades_;
};

CascadeCache& Cache() {
  static CascadeCache cache;
  return cache;
}

}  // namespace

FaceSearch FindLargestFace(const cv::Mat& bgr, const std::string& modelPath) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  const int minSide = std::max(kMinFaceSide, std::min(grey.cols, grey.rows) / kMinFaceDivisor);
  return FindLargestFaceGrey(grey, modelPath, kMinNeighbours, minSide, false);
}

FaceSearch FindLargestFaceGrey(const cv::Mat& grey, const std::string& modelPath, int minNeighbours,
                               int minSide, bool localContrast) {
  cv::Mat equalised;
  cv::equalizeHist(grey, equalised);
  std::vector<cv::Rect> faces;
  {
    std::lock_guard<std::mutex> hold(Cache().Lock());
    cv::CascadeClassifier* cascade = Cache().Get(modelPath);
    if (!cascade) return {FindStatus::kNoModel, {}};
    cascade->detectMultiScale(equalised, faces, kScaleStep, minNeighbours, 0,
                              cv::Size(minSide, minSide));
    if (faces.empty() && localContrast) {
      const cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(kClaheClip, cv::Size(kClaheTiles, kClaheTiles));
      clahe->apply(grey, equalised);
      cascade->detectMultiScale(equalised, faces, kScaleStep, minNeighbours, 0,
                                cv::Size(minSide, minSide));
    }
  }
  if (faces.empty()) return {FindStatus::kNoFace, {}};
  const auto largest = std::max_element(faces.begin(), faces.end(), [](const cv::Rect& a, const cv::Rect& b) {
    return a.area() < b.area();
  });
  return {FindStatus::kFound, *largest};
}

}  // namespace headcut
