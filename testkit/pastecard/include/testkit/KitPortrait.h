// KitPortrait.h - portraits of varied framing for the head photos of the paste cards, with the
// true place of the face: real faces (the grey Database of Faces portraits and the NASA portrait
// of testkit/pictures) and the drawn portrait, each framed and varied as glued ID photos are.
//
//   PortraitFace          the eyes and the head box of a portrait, in its pixels
//   PortraitSource        a face picture with its face
//   KitPortraitSources    the sources: 20 real grey faces, one colour photograph, the drawn face
//   MakeKitPortrait       one framed, varied portrait drawn from a seed
//   MakeKitCell           that portrait glued into a paste-card photo frame, as the cut gives it
//
// Notes
//  1. The variations, all drawn from the seed: the source; mirrored or not; the head box 25 to
//     65 % of the photo's width, its centre anywhere across the photo (the box kept inside it)
//     and in the upper two thirds.
//  2. Further variations: a tilt up to 6 degrees and a slight turn (the features shifted sideways
//     inside the head's outline); drawn glasses; low contrast; a tint as of an old print; a
//     brighter or darker print.
//  3. Where the source picture ends, its edges continue and fade into a background colour.
//  4. Coordinates are continuous pixels (pixel (i, j) covers [i, i + 1) x [j, j + 1)), x from the
//     left and y from the top.
//  5. The head box runs from ear to ear and from the crown to the chin; for a source cut off at
//     its top the crown is the source's top edge.
//  6. The same seed and sources give the same bytes. A missing or unreadable source picture
//     throws std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct PortraitFace {
  double leftEyeX = 0, leftEyeY = 0, rightEyeX = 0, rightEyeY = 0;  // left: in the picture's left
  double left = 0, top = 0, right = 0, bottom = 0;                  // the head box
};

struct PortraitSource {
  std::string name;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first, RGB; empty for the drawn face (drawn at each use)
  PortraitFace face;
};

// The sources, their pictures read from picturesFolder (testkit/pictures).
std::vector<PortraitSource> KitPortraitSources(const std::string& picturesFolder);

struct KitPortrait {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first, RGB
  PortraitFace face;
  std::string description;   // the source and the variations, for messages
};

KitPortrait MakeKitPortrait(const std::vector<PortraitSource>& sources, int width, int height,
                            uint64_t seed);

// A one-inch frame (353 x 494 pixels, the 25 x 35 mm photo glued inside) or, for one seed in
// three, a two-inch frame (431 x 644, photo 33 x 48 mm), at 300 dpi: card paper, the frame's
// border, the portrait placed with a little play, then blurred, given noise and passed through
// JPEG at quality 75, as the cut of a scanned sheet gives it. The face is in the cell's pixels.
KitPortrait MakeKitCell(const std::vector<PortraitSource>& sources, uint64_t seed);

}  // namespace testkit
