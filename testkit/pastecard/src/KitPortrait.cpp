// KitPortrait.cpp - framed and varied portraits with their true faces, and the cut cells they are
// glued into.
#include "testkit/KitPortrait.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Raster.h"

namespace testkit {
namespace {

using pastecard::Random;
using pastecard::Raster;
using pastecard::Rgb;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMmPerInch = 25.4;
constexpr int kDpi = 300;

// The faces of the shipped pictures, read off them by eye: eyes, then the head box (ear to ear,
// crown to chin; a crown cut off by the picture is its top edge).
struct KnownFace {
  // The name is appended to picturesFolder to load the file and also becomes the source's name in
  // descriptions. The face coordinates are pixels of that exact picture, so a resized or cropped
  // replacement needs new numbers.
  const char* file;
  PortraitFace face;
};
// Each row gives left eye x, y, right eye x, y, then the box's left, top, right, bottom. In orl_s1
// the eyes are at (25, 52) and (62, 51), and the box spans x 0 to 92. A seed picks its source by
// index, so adding or reordering rows changes the portrait many seeds give.
const KnownFace kKnownFaces[] = {
    {"orl_s1.pgm", {25, 52, 62, 51, 0, 0, 92, 108}},
    {"orl_s2.pgm", {28, 53, 63, 52, 1, 0, 91, 104}},
    {"orl_s3.pgm", {30, 53, 65, 53, 0, 0, 92, 108}},
    {"orl_s4.pgm", {26, 50, 58, 50, 0, 0, 91, 104}},
    {"orl_s5.pgm", {15, 57, 49, 57, 0, 0, 89, 109}},
    {"orl_s6.pgm", {30, 55, 67, 55, 2, 0, 90, 98}},
    {"orl_s7.pgm", {33, 54, 65, 54, 3, 0, 88, 107}},
    {"orl_s8.pgm", {22, 47, 64, 48, 0, 0, 92, 110}},
    {"orl_s9.pgm", {30, 63, 69, 63, 1, 0, 90, 101}},
    {"orl_s10.pgm", {25, 65, 56, 66, 0, 0, 90, 110}},
    {"orl_s11.pgm", {27, 50, 63, 50, 1, 0, 88, 110}},
    {"orl_s12.pgm", {27, 53, 63, 53, 0, 0, 92, 105}},
    {"orl_s13.pgm", {21, 56, 57, 56, 0, 4, 90, 107}},
    {"orl_s14.pgm", {25, 39, 61, 38, 1, 0, 89, 96}},
    {"orl_s15.pgm", {28, 41, 66, 44, 1, 0, 91, 91}},
    {"orl_s16.pgm", {29, 45, 66, 45, 1, 3, 91, 104}},
    {"orl_s17.pgm", {30, 50, 69, 50, 0, 0, 91, 106}},
    {"orl_s18.pgm", {36, 51, 71, 51, 1, 0, 91, 104}},
    {"orl_s19.pgm", {25, 48, 63, 49, 0, 0, 91, 109}},
    {"orl_s20.pgm", {31, 51, 64, 51, 1, 0, 91, 108}},
    {"astronaut_portrait.jpg", {84, 102, 127, 102, 55, 15, 156, 175}},
};
constexpr int kDrawnWidth = 240, kDrawnHeight = 320;

struct Point {
  double x, y;
};

// The features shifted sideways inside the head's outline, as a slight turn shows them: in units
// of the head's half width R about its centre, s -> s + t (1 - s^2) for |s| < 1.
struct Turn {
  // The centre and radius are in source pixels. The mapping keeps its left-to-right order while
  // |t| stays below 0.5. The head's two sides do not move, so the head box needs no correction for
  // the turn.
  double centre, radius, t;
  // With centre 50, radius 40 and t 0.08, u = 50 has s = 0 and moves to 53.2, while u = 90 has s =
  // 1 and stays.
  double Forward(double u) const {
    const double s = (u - centre) / radius;
    return std::abs(s) < 1 ? centre + (s + t * (1 - s * s)) * radius : u;
  }
  // Solves t s^2 - s + (s' - t) = 0 for the s that Forward moved to s', taking the root that stays
  // inside the head. For t = 0.08 and s' = 0.56, d is 0.8464, its root 0.92, and s comes back as
  // 0.5.
  double Inverse(double u) const {
    const double s = (u - centre) / radius;
    // A zero t would divide by zero below, and outside the head Forward changes nothing either.
    if (std::abs(s) >= 1 || t == 0) return u;
    const double d = 1 - 4 * t * (s - t);
    return centre + (1 - std::sqrt(d)) / (2 * t) * radius;
  }
};

// The source's pixel at continuous (u, v), bilinear, edges repeated.
void SampleClamped(const Raster& r, double u, double v, double out[3]) {
  // Pixel centres lie at half coordinates, hence the 0.5: u = 10 blends pixels 9 and 10 equally.
  // Clamping before the split into whole and fraction repeats the edge for points outside the
  // picture.
  const double x = std::clamp(u - 0.5, 0.0, r.width - 1.0), y = std::clamp(v - 0.5, 0.0, r.height - 1.0);
  const int x0 = std::min(int(x), r.width - 1), y0 = std::min(int(y), r.height - 1);
  const int x1 = std::min(x0 + 1, r.width - 1), y1 = std::min(y0 + 1, r.height - 1);
  const double fx = x - x0, fy = y - y0;
  for (int c = 0; c < 3; ++c) {
    const double top = r.At(x0, y0)[c] * (1 - fx) + r.At(x1, y0)[c] * fx;
    const double bottom = r.At(x0, y1)[c] * (1 - fx) + r.At(x1, y1)[c] * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
}

// Averages the one-pixel frame round the picture, each corner counted once, so a 4 x 3 picture
// averages 10 pixels. The picture must have at least one pixel, since n divides the sums.
Rgb BorderMean(const Raster& r) {
  double sum[3] = {0, 0, 0};
  long n = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      if (x != 0 && y != 0 && x != r.width - 1 && y != r.height - 1) continue;
      for (int c = 0; c < 3; ++c) sum[c] += r.At(x, y)[c];
      ++n;
    }
  return {uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)};
}

// Distance from p to the segment a-b.
double SegmentDistance(Point p, Point a, Point b) {
  // f is the position of p's projection along the segment, held to 0..1 so that points past an end
  // measure to that end. From (13, 4) to the segment (0, 0)-(10, 0), f is 1 and the distance 5. A
  // segment of no length counts as the point a.
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double f = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(p.x - a.x - f * dx, p.y - a.y - f * dy);
}

// Spectacles over the two eyes: a rim round each eye along the eye line, a bridge and the
// temples, in a dark colour; the lenses a little darker for some seeds.
void DrawGlasses(Raster& r, Point left, Point right, Random& random) {
  // Every size below is a share of the eye distance, so the glasses scale with the head. The left
  // eye must have the smaller x, because the scan range runs from the left temple's end to the
  // right one's.
  const double d = std::hypot(right.x - left.x, right.y - left.y);
  if (d < 4) return;
  const double cosA = (right.x - left.x) / d, sinA = (right.y - left.y) / d;
  // The half axes of each rim, along and across the eye line. For eyes 100 pixels apart they are
  // about 34 and 24, which leaves about 32 pixels for the bridge between the rims.
  const double a = d * (0.34 + random.Around(0.04)), b = d * (0.24 + random.Around(0.04));
  const double rim = d * (0.05 + random.Around(0.02));
  const double ink = 25 + random.Uniform() * 60;
  const double lens = random.Uniform() < 0.3 ? 0.1 + random.Uniform() * 0.25 : 0;
  const Point bridgeA{left.x + cosA * a, left.y + sinA * a - b * 0.3};
  const Point bridgeB{right.x - cosA * a, right.y - sinA * a - b * 0.3};
  const Point templeA{left.x - cosA * a, left.y - sinA * a}, templeA2{templeA.x - cosA * d * 0.3, templeA.y - sinA * d * 0.3};
  const Point templeB{right.x + cosA * a, right.y + sinA * a}, templeB2{templeB.x + cosA * d * 0.3, templeB.y + sinA * d * 0.3};
  const int x0 = std::max(0, int(templeA2.x - rim * 2)), x1 = std::min(r.width - 1, int(templeB2.x + rim * 2));
  const int y0 = std::max(0, int(std::min(left.y, right.y) - b * 2)), y1 = std::min(r.height - 1, int(std::max(left.y, right.y) + b * 2));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Point p{x + 0.5, y + 0.5};
      double cover = 0, shade = 0;
      for (const Point& e : {left, right}) {
        const double dx = p.x - e.x, dy = p.y - e.y;
        // Turns the offset into the eye line's own axes, so the rims tilt with the head.
        const double along = dx * cosA + dy * sinA, across = -dx * sinA + dy * cosA;
        // rho is 1 on the rim's ellipse and below 1 inside the lens. Multiplying its difference
        // from 1 by the shorter half axis turns it into an approximate pixel distance to compare
        // with half the rim's width.
        const double rho = std::hypot(along / a, across / b);
        if (std::abs(rho - 1) * std::min(a, b) < rim / 2) cover = 1;
        if (rho < 1) shade = lens;
      }
      if (SegmentDistance(p, bridgeA, bridgeB) < rim / 2 || SegmentDistance(p, templeA, templeA2) < rim / 2 ||
          SegmentDistance(p, templeB, templeB2) < rim / 2)
        cover = 1;
      uint8_t* px = r.At(x, y);
      for (int c = 0; c < 3; ++c) {
        // The lens shade is applied before the rim, so the rim keeps its own darkness. Where
        // covered, a tenth of the picture shows through: 200 under ink 40 gives 20 + 36 = 56.
        double v = px[c] * (1 - shade);
        v = v * (1 - cover * 0.9) + ink * cover * 0.9;
        px[c] = uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
      }
    }
}

}  // namespace

// Returns the table's pictures in table order, then the drawn face last. An unreadable picture
// ends the whole call, because nothing here catches the loader's exception.
std::vector<PortraitSource> KitPortraitSources(const std::string& picturesFolder) {
  std::vector<PortraitSource> sources;
  for (const KnownFace& known : kKnownFaces) {
    Raster picture = pastecard::LoadPictureFile(picturesFolder + "/" + known.file);
    PortraitSource s;
    s.name = known.file;
    s.width = picture.width;
    s.height = picture.height;
    s.rgb = std::move(picture.rgb);
    s.face = known.face;
    sources.push_back(std::move(s));
  }
  // The empty rgb is the mark by which MakeKitPortrait knows to draw this face afresh; its face
  // stays zero until then.
  PortraitSource drawn;
  drawn.name = "drawn";
  drawn.width = kDrawnWidth;
  drawn.height = kDrawnHeight;
  sources.push_back(std::move(drawn));
  return sources;
}

// Picks a source, fits its head into the photo by a tilt, turn and scale, then varies the print.
// Each random draw moves the sequence on, so inserting, removing or reordering one changes
// everything drawn after it for the same seed. No sources or a size of zero or less returns an
// empty portrait.
KitPortrait MakeKitPortrait(const std::vector<PortraitSource>& sources, int width, int height,
                            uint64_t seed) {
  KitPortrait out;
  if (sources.empty() || width <= 0 || height <= 0) return out;
  Random random{seed * 0x2545F4914F6CDD1Dull + 0x5851F42D4C957F2Dull};
  const PortraitSource& source = sources[random.Bits() % sources.size()];
  Raster picture;
  PortraitFace f;
  if (source.rgb.empty()) {
    pastecard::DrawnFace d;
    picture = pastecard::DrawPortrait(source.width, source.height, random.Bits(), &d);
    // Derives the same eyes and ear-to-ear box from the drawn head's centre and radii: the eyes
    // lie 0.40 rx to each side and 0.12 ry above the centre, and the box is 2.14 rx wide and 2.2
    // ry high.
    f = {d.cx - 0.40 * d.rx, d.cy - 0.12 * d.ry, d.cx + 0.40 * d.rx, d.cy - 0.12 * d.ry,
         d.cx - 1.07 * d.rx, d.cy - 1.2 * d.ry,  d.cx + 1.07 * d.rx, d.cy + d.ry};
  } else {
    picture.width = source.width;
    picture.height = source.height;
    picture.rgb = source.rgb;
    f = source.face;
  }
  std::string description = source.name;
  const double pw = picture.width, ph = picture.height;
  // Swapping up to half the width leaves an odd middle column in place; going further would swap
  // the pixels back.
  if (random.Uniform() < 0.5) {
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width / 2; ++x)
        std::swap_ranges(picture.At(x, y), picture.At(x, y) + 3, picture.At(picture.width - 1 - x, y));
    // The two eyes trade places so that leftEye stays the one on the picture's left. In a picture
    // 92 wide, eyes at x 15 and 49 become 43 and 77, and a box from 0 to 89 becomes 3 to 92.
    f = {pw - f.rightEyeX, f.rightEyeY, pw - f.leftEyeX, f.leftEyeY, pw - f.right, f.top, pw - f.left, f.bottom};
    description += " mirrored";
  }

  // Framing: the head box's width as a share of the photo's, its centre, the tilt and the turn.
  const double boxW = f.right - f.left, boxH = f.bottom - f.top;
  const double bx = (f.left + f.right) / 2, by = (f.top + f.bottom) / 2;
  const double share = 0.25 + 0.40 * random.Uniform();
  // One scale serves both axes, so the head keeps its proportions: a share of 0.4 of a 295-pixel
  // photo makes a 92-pixel box 118 pixels wide.
  const double scale = share * width / boxW;
  const double tilt = random.Around(6.0) * kPi / 180;
  const Turn turn{bx, boxW / 2, random.Around(0.08)};
  const double a = boxW * scale / 2, b = boxH * scale / 2;
  const double cosT = std::cos(tilt), sinT = std::sin(tilt);
  // Half the width and height of the upright box round the tilted head, taken as an ellipse with
  // half axes a and b. For a = 50, b = 60 and 6 degrees this gives 50.1 x 59.9; turning the box's
  // corners instead would give a half width of 56, looser than the head.
  const double hw = std::sqrt(a * a * cosT * cosT + b * b * sinT * sinT);
  const double hh = std::sqrt(a * a * sinT * sinT + b * b * cosT * cosT);
  const double margin = 0.01 * width;
  // An empty range gives its midpoint and uses up no random draw.
  auto within = [&random](double lo, double hi) { return lo < hi ? lo + (hi - lo) * random.Uniform() : (lo + hi) / 2; };
  const double cx = within(hw + margin, width - hw - margin);
  // The centre stays in the upper two thirds: with height 413 and hh 60 it lies between about 63
  // and 275. A head too tall to fit, such as hh 230, gets the midpoint of the crossed limits, half
  // the photo's height, and runs over evenly at top and bottom.
  const double cy = within(std::min(hh + margin, height * 2.0 / 3), std::min(height * 2.0 / 3, height - hh - margin));
  char text[160];
  std::snprintf(text, sizeof text, " head %.2f at (%.2f, %.2f) tilt %.1f turn %.2f", share, cx / width,
                cy / height, tilt * 180 / kPi, turn.t);
  description += text;

  // The braces matter: they fix the order of the three draws from left to right, which
  // function-call arguments would not, and so keep a seed's colour the same everywhere.
  const Rgb background = random.Uniform() < 0.6
                             ? Rgb{uint8_t(200 + random.Uniform() * 45), uint8_t(205 + random.Uniform() * 40),
                                   uint8_t(215 + random.Uniform() * 35)}
                             : BorderMean(picture);
  const double fade = 0.2 * pw;
  Raster r(width, height, background);
  double v[3];
  // Works backwards from each photo pixel to the source point it shows, undoing tilt and scale,
  // then the turn, so no photo pixel is left unfilled.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double qx = x + 0.5 - cx, qy = y + 0.5 - cy;
      const double u0 = bx + (cosT * qx + sinT * qy) / scale, vv = by + (-sinT * qx + cosT * qy) / scale;
      const double u = turn.Inverse(u0);
      SampleClamped(picture, u, vv, v);
      // How far the point lies beyond the source's edge, in source pixels, and 0 inside. With pw =
      // 92 the fade is 18.4, so a point 9.2 past the edge is half repeated edge colour and half
      // background.
      const double outside = std::max({0.0, -u, u - pw, -vv, vv - ph});
      const double w = std::min(1.0, outside / fade);
      const uint8_t bg[3] = {background.r, background.g, background.b};
      uint8_t* p = r.At(x, y);
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(v[c] * (1 - w) + bg[c] * w + 0.5, 0.0, 255.0));
    }
  // The exact inverse of the mapping in the loop above: turn, scale, then tilt. A change to one
  // must be made in the other, or the reported eyes no longer match the pixels.
  auto toPhoto = [&](double u, double vv) {
    const double dx = (turn.Forward(u) - bx) * scale, dy = (vv - by) * scale;
    return Point{cx + cosT * dx - sinT * dy, cy + sinT * dx + cosT * dy};
  };
  const Point leftEye = toPhoto(f.leftEyeX, f.leftEyeY), rightEye = toPhoto(f.rightEyeX, f.rightEyeY);

  // The print: glasses, contrast, tint, brightness, fading.
  if (random.Uniform() < 0.35) {
    DrawGlasses(r, leftEye, rightEye, random);
    description += " glasses";
  }
  double gain = 1, offset = random.Around(25.0);
  if (random.Uniform() < 0.3) {
    gain = 0.45 + random.Uniform() * 0.3;
    description += " low-contrast";
  }
  double tint[3] = {1, 1, 1};
  if (random.Uniform() < 0.45) {
    if (random.Uniform() < 0.7) {
      tint[0] = 1.06 + random.Around(0.04), tint[1] = 0.95 + random.Around(0.03), tint[2] = 0.78 + random.Around(0.06);
      description += " sepia";
    } else {
      tint[0] = 0.92 + random.Around(0.04), tint[1] = 0.98 + random.Around(0.03), tint[2] = 1.06 + random.Around(0.04);
      description += " cool";
    }
  }
  const double yellowing = random.Uniform() < 0.25 ? 0.1 + random.Uniform() * 0.15 : 0;
  const double paper[3] = {240, 232, 210};
  // Contrast is scaled about mid-grey 128 before brightness, tint and yellowing, and clamped once
  // at the end so that steps in between may leave 0..255. A blue value of 200 with gain 0.5,
  // offset 10, tint 0.78 and yellowing 0.2 goes to 174, 135.7 and finally 151.
  for (size_t i = 0; i < r.rgb.size(); ++i) {
    const int c = int(i % 3);
    double value = 128 + (r.rgb[i] - 128) * gain + offset;
    value = value * tint[c];
    value = value * (1 - yellowing) + paper[c] * yellowing;
    r.rgb[i] = uint8_t(std::clamp(value + 0.5, 0.0, 255.0));
  }

  out.width = width;
  out.height = height;
  out.rgb = std::move(r.rgb);
  out.face = {leftEye.x, leftEye.y, rightEye.x, rightEye.y, cx - hw, cy - hh, cx + hw, cy + hh};
  out.description = description;
  return out;
}

// Draws the frame size and the photo's place first, then makes the portrait at the photo's pixel
// size with a seed from the same sequence. The sources must not be empty, as the copy below reads
// a full photo's worth of pixels.
KitPortrait MakeKitCell(const std::vector<PortraitSource>& sources, uint64_t seed) {
  Random random{seed * 0x9E3779B97F4A7C15ull + 0xD1B54A32D192ED03ull};
  const double k = kDpi / kMmPerInch;
  const bool twoInch = random.Uniform() < 1.0 / 3;
  const double frameW = twoInch ? 36.5 : 29.9, frameH = twoInch ? 54.5 : 41.8;
  const double photoW = twoInch ? 33.0 : 25.0, photoH = twoInch ? 48.0 : 35.0;
  const int cw = int(std::lround(frameW * k)), ch = int(std::lround(frameH * k));
  const int pw = int(std::lround(photoW * k)), ph = int(std::lround(photoH * k));
  // Centres the photo, then moves it by the play, 0.7 mm being about 8.3 pixels. A one-inch photo
  // of 295 pixels in a frame of 353 starts near x = 29.
  const int px = int(std::lround((cw - pw) / 2.0 + random.Around(0.7 * k)));
  const int py = int(std::lround((ch - ph) / 2.0 + random.Around(0.7 * k)));
  const KitPortrait portrait = MakeKitPortrait(sources, pw, ph, random.Bits());

  Raster cell(cw, ch, Rgb{250, 250, 247});
  // The border is drawn before the photo, so a photo that reaches it covers it, as a glued one
  // would.
  cell.StrokeRect(0, 0, cw, ch, k * kMmPerInch / 96 * 0.5, Rgb{22, 22, 24});
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      if (px + x < 0 || py + y < 0 || px + x >= cw || py + y >= ch) continue;
      std::copy_n(portrait.rgb.data() + (size_t(y) * pw + x) * 3, 3, cell.At(px + x, py + y));
    }
  // The blur runs over the finished cell to soften the photo's cut edges and the border too. Noise
  // follows it, since blurring afterwards would smooth the noise away, and JPEG comes last to act
  // on both.
  pastecard::GaussianBlur(cell, 0.6);
  pastecard::AddNoise(cell, 2.0, random);
  cell = pastecard::DecodeJpeg(pastecard::EncodeJpeg(cell, 75));

  KitPortrait out;
  out.width = cw;
  out.height = ch;
  out.rgb = std::move(cell.rgb);
  const PortraitFace& f = portrait.face;
  // Blur, noise and JPEG move nothing, so the face needs just the photo's offset to be in cell
  // pixels.
  out.face = {f.leftEyeX + px, f.leftEyeY + py, f.rightEyeX + px, f.rightEyeY + py,
              f.left + px,     f.top + py,      f.right + px,     f.bottom + py};
  out.description = std::string(twoInch ? "two-inch " : "one-inch ") + portrait.description;
  return out;
}

}  // namespace testkit
