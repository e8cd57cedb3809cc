// face_finder.h - the largest frontal face of a picture, with the cascade kept per process.
#pragma once

#include <optional>
#include <string>

#include <opencv2/core.hpp>

namespace headcut {

enum class FindStatus { kFound, kNoFace, kNoModel };

struct FaceSearch {
  FindStatus status = FindStatus::kNoFace;
  cv::Rect face;
};

FaceSearch FindLargestFace(const cv::Mat& bgr, const std::string& modelPath);
// The same on a grey picture, with the least neighbours a detection needs; with localContrast, a
// picture whose equalised copy shows no face is looked at again after equalising it tile by tile.
FaceSearch FindLargestFaceGrey(const cv::Mat& grey, const std::string& modelPath, int minNeighbours,
                               int minSide, bool localContrast);

}  // namespace headcut
