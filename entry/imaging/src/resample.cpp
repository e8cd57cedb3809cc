#include "imaging/resample.h"

void C24BitMap::Rotate(C24BitMap&, double) const {}
Bgr24 BilinearPixel24(const C24BitMap&, int, int, float, float) { return {}; }
bool ResizeBmpFile(const std::string&, const std::string&, int, int) { return false; }
bool LoadBmpFileScaled(const std::string&, int, int, C24BitMap&) { return false; }
void CopyRect24(const C24BitMap&, C24BitMap&, int, int, int, int) {}
bool CropRotatedRectFromBmpFile(const std::string&, int, int, int, int, float, C24BitMap&) {
  return false;
}
bool CropQuadFromBmpFile(const std::string&, float, float, float, float, float, float, float, float,
                         C24BitMap&, float) {
  return false;
}
bool GetBmpFileSize(const std::string&, int&, int&) { return false; }
