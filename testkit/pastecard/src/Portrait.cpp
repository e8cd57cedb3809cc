// Portrait.cpp - a drawn head-and-shoulders photo: light background, dark clothing, skin-coloured
// face and neck, hair, eyes with brows, nose and mouth, proportioned like an identity photo so
// that face and eye searches find their features.
#include <algorithm>
#include <cstdint>

#include "Raster.h"

namespace testkit::pastecard {
namespace {

// Deterministic small variations (splitmix64).
struct Jitter {
  uint64_t state;
  double Next() {  // in [0, 1)
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return double((z ^ (z >> 31)) >> 11) / double(1ull << 53);
  }
  double Around(double v, double spread) { return v + (Next() * 2 - 1) * spread; }
  uint8_t Level(double v, double spread) { return uint8_t(std::clamp(Around(v, spread), 0.0, 255.0)); }
};

}  // namespace

Raster DrawPortrait(int width, int height, uint64_t seed, DrawnFace* face) {
  Jitter j{seed * 7919 + 17};
  const double w = width, h = height;
  const Rgb background{j.Level(232, 12), j.Level(238, 10), j.Level(246, 8)};
  Raster r(width, height, background);
  const Rgb skin{j.Level(226, 14), j.Level(184, 14), j.Level(158, 14)};
  const Rgb shadow{uint8_t(skin.r * 0.88), uint8_t(skin.g * 0.85), uint8_t(skin.b * 0.85)};
  const Rgb hair{j.Level(40, 15), j.Level(30, 10), j.Level(24, 8)};
  const Rgb cloth{j.Level(50, 30), j.Level(60, 30), j.Level(90, 40)};
  const double cx = j.Around(0.5, 0.02) * w;
  const double faceY = j.Around(0.44, 0.015) * h;
  const double faceRx = j.Around(0.27, 0.015) * w, faceRy = faceRx * 1.32;
  if (face) *face = {cx, faceY, faceRx, faceRy};

  r.FillEllipse(cx, h * 1.08, w * 0.62, h * 0.34, cloth);                 // shoulders
  r.FillEllipse(cx, faceY + faceRy * 0.95, faceRx * 0.45, faceRy * 0.5, shadow);  // neck
  r.FillEllipse(cx, faceY - faceRy * 0.18, faceRx * 1.16, faceRy * 1.02, hair);   // hair behind
  r.FillEllipse(cx, faceY, faceRx, faceRy, skin);                               // face
  r.FillEllipse(cx, faceY - faceRy * 0.78, faceRx * 0.98, faceRy * 0.32, hair);   // fringe
  for (int side : {-1, 1}) {
    const double ex = cx + side * faceRx * 0.40, ey = faceY - faceRy * 0.12;
    r.FillEllipse(ex, ey - faceRy * 0.16, faceRx * 0.22, faceRy * 0.035, hair);  // brow
    r.FillEllipse(ex, ey, faceRx * 0.19, faceRy * 0.075, Rgb{245, 245, 242});    // eye white
    r.FillEllipse(ex, ey, faceRx * 0.085, faceRy * 0.07, Rgb{45, 32, 28});       // iris
    r.FillEllipse(cx + side * faceRx * 0.97, faceY, faceRx * 0.1, faceRy * 0.16, shadow);  // ear
  }
  r.FillEllipse(cx, faceY + faceRy * 0.16, faceRx * 0.11, faceRy * 0.16, shadow);  // nose
  r.FillEllipse(cx, faceY + faceRy * 0.47, faceRx * 0.30, faceRy * 0.07, Rgb{j.Level(170, 15), 72, 72});
  return r;
}

}  // namespace testkit::pastecard
