// image_process.h - the image operation classes of the photo-editing library and PicFunction,
// which holds a source picture as 32-bit pixels and makes scaled 24-bit copies of it.
//
// Index
//   kProcess*            process type codes
//   CImageProcess        base: process type and a flag; SetProcessType
//   CImageGeometry       scaling of a 32-bit pixel array: nearest, bilinear or bicubic
//   CImagePointProcess, CGrayProcess, CBrightnessProcess, CContrastProcess, CRenderProcess,
//   CSolarizationProcess, CImageAreaProcess, CGranulationFilter, CDiffuseFilter, CMedianFilter,
//   CSpecialDetectionFilter, CConvolutionFilter, CEmbossFilter, CMathMorphology,
//   CImageComposite, CTransparentColorFilter
//                        the operation classes with their fields and constructor values
//   PicFunction          source picture, working 32-bit arrays, scaled copy
//
// Notes
//  1. Only CImageGeometry processes pixels. The other operation classes carry their fields and
//     type codes and no processing: nothing in the system asks them for any.
//  2. The one processing slot they declare, CConvolutionFilter::ConvolvePixel, is the plain
//     convolution of a window with the kernel; SetProcessType builds no kernel (divisor 0).
//  3. Pixel arrays are 4 bytes per pixel (blue, green, red, unused), top row first.
//  4. Scale: step sx = min(region width, source width - left) / destination width (likewise
//     sy), in single precision; destination (i, j) samples the source at (left + i sx, top + j sy).
//  5. Bicubic weights: w(t) = 1 - 2t^2 + t^3 for t < 1, 4 - 8t + 5t^2 - t^3 for 1 <= t < 2, 0
//     beyond; neighbours -1..+2 clamped to the picture; results clamped to 0..255 and truncated.
//  6. Scale does nothing for a null array, a destination without width or height, a region
//     starting outside the source, or a source region cut to nothing.
//  7. Scale sets the fourth byte of a destination pixel to 0.
#pragma once

#include <cstdint>
#include <vector>

#include "digital/dib.h"

namespace digital {
constexpr int kGeometryType = 0x50000;
constexpr int kGeometryScaling = 0x50001;
constexpr int kInterpolateNearest = 0x50100;
constexpr int kInterpolateBilinear = 0x50101;
constexpr int kInterpolateBicubic = 0x50102;
}  // namespace digital

class CImageProcess {
 public:
  CImageProcess() = default;
  virtual ~CImageProcess() = default;
  virtual void SetProcessType(int type) { processType = type; }
  int ProcessType() const { return processType; }

 protected:
  int processType = 0;
  int flag = 1;
};

class CImageGeometry : public CImageProcess {
 public:
  CImageGeometry() { processType = digital::kGeometryType; }
  void SetInterpolation(int mode) { interpolation = mode; }
  int Interpolation() const { return interpolation; }

  void Scale(const uint8_t* source, int left, int top, int regionWidth, int regionHeight,
             int sourceWidth, int sourceHeight, uint8_t* dest, int destWidth, int destHeight);

 private:
  int interpolation = digital::kInterpolateNearest;
};

class CImagePointProcess : public CImageProcess {};

class CGrayProcess : public CImagePointProcess {
 public:
  CGrayProcess() { processType = 0x300; }

 private:
  int percent = 100;
  uint8_t low1 = 0, high1 = 255, low2 = 0, high2 = 255;
  int mode = 0, centre1 = 128, centre2 = 128;
};

class CBrightnessProcess : public CImagePointProcess {
 public:
  CBrightnessProcess() { processType = 0; }

 private:
  int percent = 100;
  uint8_t low = 0, high = 255;
};

class CContrastProcess : public CImagePointProcess {
 public:
  CContrastProcess() { processType = 0x200; }

 private:
  int amount = 0;
};

class CRenderProcess : public CImagePointProcess {
 public:
  CRenderProcess() { processType = 0x400; }

 private:
  uint8_t red = 255, green = 255, blue = 255;
};

class CSolarizationProcess : public CImagePointProcess {
 public:
  CSolarizationProcess() { processType = 0x500; }

 private:
  int threshold = 128;
};

class CImageAreaProcess : public CImageProcess {
 protected:
  int windowWidth = 1;
  int windowHeight = 1;
};

class CGranulationFilter : public CImageAreaProcess {
 public:
  CGranulationFilter() {
    windowWidth = windowHeight = 3;
    processType = 0x20100;
  }
};

class CDiffuseFilter : public CImageAreaProcess {
 public:
  CDiffuseFilter() {
    windowWidth = windowHeight = 3;
    processType = 0x20000;
  }
};

class CMedianFilter : public CImageAreaProcess {
 public:
  CMedianFilter() { processType = 0x10002; }

 private:
  int* buffer = nullptr;
  int count = 0;
};

class CSpecialDetectionFilter : public CImageAreaProcess {
 public:
  CSpecialDetectionFilter() {
    windowWidth = windowHeight = 3;
    processType = 0x1FE00;
  }
};

class CConvolutionFilter : public CImageAreaProcess {
 public:
  CConvolutionFilter() { processType = 0x1FF00; }
  // Sum of kernel x pixel over the window at (x, y) of a 32-bit array (window clamped to the
  // picture), divided by the divisor unless it is 0 or 1, clamped to 0..255, into out[0..2].
  // Does nothing without a kernel.
  virtual void ConvolvePixel(const uint8_t* pixels, int width, int height, int x, int y,
                             uint8_t out[3]) const;

 protected:
  int divisor = 0;
  std::vector<int> kernel;
};

class CEmbossFilter : public CConvolutionFilter {
 public:
  void ConvolvePixel(const uint8_t* pixels, int width, int height, int x, int y,
                     uint8_t out[3]) const override;

 private:
  int offsets[3] = {128, 128, 128};
};

class CMathMorphology : public CImageProcess {
 public:
  CMathMorphology() { processType = 0x40000; }

 private:
  int structuringSize = 1;
  int* elements = nullptr;
};

class CImageComposite : public CImageProcess {};

class CTransparentColorFilter : public CImageComposite {
 public:
  CTransparentColorFilter() { processType = 0x30000; }

 private:
  uint8_t red = 0, green = 0, blue = 0;
};

class PicFunction {
 public:
  PicFunction() { geometry.SetInterpolation(digital::kInterpolateBicubic); }
  PicFunction(const PicFunction&) = delete;
  PicFunction& operator=(const PicFunction&) = delete;

  // Keeps the pointer and converts the source into the two 32-bit arrays.
  void SetSource(const CDib* source);
  // A 24-bit copy of the working region scaled to width x height (invalid when no source).
  CBMPicP ScaledCopy(int width, int height);
  void SetRegion(int left, int top, int width, int height);

  CImageGeometry geometry;
  const std::vector<uint8_t>& CurrentPixels() const { return current; }

 private:
  const CDib* source = nullptr;
  CBMPicP picture;
  CImagePointProcess pointProcess;
  CGrayProcess grayProcess;
  CGranulationFilter granulation;
  CConvolutionFilter convolution;
  CDiffuseFilter diffuse;
  CBrightnessProcess brightness;
  CContrastProcess contrast;
  CRenderProcess render;
  CSolarizationProcess solarization;
  CMedianFilter median;
  CEmbossFilter emboss;
  CSpecialDetectionFilter specialDetection;
  CMathMorphology morphology;
  CTransparentColorFilter transparent;
  int regionLeft = 0, regionTop = 0, regionWidth = 0, regionHeight = 0;
  size_t arrayBytes = 0;
  bool regionSet = false;
  bool changed = false;
  std::vector<uint8_t> current;
  std::vector<uint8_t> initial;
};
