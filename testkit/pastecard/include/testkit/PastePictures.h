// PastePictures.h - two pictures of the paste-card generator that other generators of printed
// forms lay out too: a drawn identity-photo portrait and a DataMatrix code.
//
//   DrawPortraitRgb     a head-and-shoulders portrait, width x height, top row first, RGB
//   LoadPictureRgb      a JPEG, PNG or 24-bit BMP file as RGB bytes, top row first
//   DataMatrixInk       a code's DataMatrix (ASCII, smallest square symbol, 4-pixel modules,
//                       5-pixel margin) as size x size grey bytes, 0 ink and 255 paper
//
// Failures (an unreadable picture, a code DataMatrix cannot hold) throw std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

std::vector<uint8_t> DrawPortraitRgb(int width, int height, uint64_t seed);
std::vector<uint8_t> LoadPictureRgb(const std::string& path, int& width, int& height);
std::vector<uint8_t> DataMatrixInk(const std::string& bytes, int& size);

}  // namespace testkit
