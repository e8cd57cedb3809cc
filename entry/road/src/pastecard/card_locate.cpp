// card_locate.cpp - locating a paste card on its sheet.
#include "card_locate.h"

#include <cstdint>

#include "bindings/code_reader_bindings.h"
#include "imaging/resample.h"
#include "marks/card_marks.h"
#include "picturefiles/picture.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "road/SheetRoad.h"
#include "work_files.h"

namespace pastecard {

// Works out which card a sheet holds and where its photo slots lie. MeasureSheet drives it: it
// checks the size, takes the caller's header code or has HeaderKind read it, turns the code into a
// type with CardTypeOf and lets LocateSlots fill the quads for that type. An unread code travels
// on as an empty string and ends as type 0, with no marks found. FramesInPlace is a separate check
// on the finished quads. The code strings are static locals, built on first use.
const std::string& OneInchCode() {
  static const std::string code = Gbk("岚拓1证照");
  return code;
}
const std::string& TwoInchCode() {
  static const std::string code = Gbk("岚拓2证照");
  return code;
}
const std::string& GenericCode() {
  static const std::string code = Gbk("岚拓证照");
  return code;
}

int CardTypeOf(const std::string& kind) {
  if (kind == OneInchCode()) return 1;
  if (kind == TwoInchCode()) return 2;
  if (kind == GenericCode()) return 3;
  return 0;
}

std::optional<std::string> HeaderKind(const C24BitMap& sheet, const std::string& workFolder,
                                      bool inMemoryOnly) {
  const int W = sheet.width;
  // The header strip, thresholded on its blue byte, and its code.
  const int h = static_cast<int>((int64_t(W) * 60) / 500);
  C24BitMap strip;
  Four_Pt stripQuad;
  stripQuad.pt[0] = {0, 0};
  stripQuad.pt[1] = {0, float(h)};
  stripQuad.pt[2] = {float(W), 0};
  stripQuad.pt[3] = {float(W), float(h)};
  std::string kind;
  // Below 9 pixels of width h rounds down to 0 (8 * 60 / 500) and there is no strip to crop; that,
  // like a failed crop, leaves kind empty.
  if (h > 0 && CropQuad(sheet, stripQuad, 1.0f, strip)) {
    for (int y = 0; y < strip.height; ++y) {
      for (int x = 0; x < strip.width; ++x) {
        uint8_t* p = strip.PixelAt(x, y);
        const uint8_t v = p[0] > 128 ? 255 : 0;
        p[0] = p[1] = p[2] = v;
      }
    }
    // dd.dll reads the strip as Barhead.bmp holds it.
    if (inMemoryOnly && !bindings::DataMatrixReadsBitmaps()) return std::nullopt;
    std::string text;
    if (bindings::DmDecodePicture(strip, platform::JoinPath(workFolder, "Barhead.bmp"), text) >= 1)
      kind = text;
  }
  return kind;
}

bool LocateSlots(int type, const C24BitMap& preview, const C24BitMap& sheet, double scale,
                 std::vector<Four_Pt>& slots) {
  if (type == 1 || type == 2) return LocateCardPhotos(preview, sheet, scale, slots, type);
  if (type == 3) return LocateCardPhotosGeneric(preview, sheet, scale, slots);
  return false;
}

LocateResult MeasureSheet(const C24BitMap* sheet, const std::string& workFolder, const std::string* kind,
                          const C24BitMap* levelled) {
  LocateResult r;
  // Filled before the early returns, so an unmeasured sheet still has kSlotCount quads.
  r.quads.assign(kSlotCount, Four_Pt::Empty());
  // A sheet without a usable size is not located: no strip, no marks.
  if (sheet == nullptr || sheet->Empty()) return r;
  const int W = sheet->width, H = sheet->height;
  if (!picturefiles::SizeAllowed(W, H)) return r;
  r.width = W;
  r.height = H;
  r.measured = true;
  // 1.0 for a sheet 500 pixels wide, the same base as the header strip: 2500 pixels give 5.
  const double scale = W * 0.002;
  // Dereferencing is sound here because HeaderKind gives nullopt only with inMemoryOnly set, and
  // it defaults to false.
  r.kind = kind ? *kind : *HeaderKind(*sheet, workFolder);

  // The preview as levelled by IS.dll gives the corner marks.
  C24BitMap read;
  if (!levelled) read.LoadFromFile(platform::JoinPath(workFolder, "test.bmp"));
  const C24BitMap& preview = levelled ? *levelled : read;
  r.type = CardTypeOf(r.kind);
  r.marksFound = LocateSlots(r.type, preview, *sheet, scale, r.quads);
  if (r.quads.size() != kSlotCount) r.quads.resize(kSlotCount, Four_Pt::Empty());
  return r;
}

bool FramesInPlace(const std::vector<Four_Pt>& quads, bool marksFound, double W, double H, int cardSize) {
  // Indexes of the last slot of the top row and the first and last of the bottom row; slot 0 is
  // the top left.
  const int t = cardSize == 1 ? 5 : 4;
  const int l = cardSize == 1 ? 24 : 18;
  const int r = cardSize == 1 ? 29 : 22;
  bool fail = quads.size() < kSlotCount || !marksFound;
  if (!fail) {
    const FloatPoint TL = quads[0].pt[0], TR = quads[t].pt[2];
    const FloatPoint BL = quads[l].pt[1], BR = quads[r].pt[3];
    // With W = 1000 the left corners may lie from -10 to 200 and the right ones from 800 to 1010;
    // the top edge has no such margin below 0. Spans are truncated before comparing, so 799.9
    // counts as 799 and fails.
    fail = TL.x < -0.01 * W || BL.x < -0.01 * W || TR.x > 1.01 * W || BR.x > 1.01 * W ||
           TL.y < 0 || TR.y < 0 || BL.y > 1.01 * H || BR.y > 1.01 * H ||
           static_cast<int>(TR.x - TL.x) < 0.8 * W || static_cast<int>(BR.x - BL.x) < 0.8 * W ||
           static_cast<int>(BL.y - TL.y) < 0.8 * H || static_cast<int>(BR.y - TR.y) < 0.8 * H ||
           TL.x > 0.2 * W || BL.x > 0.2 * W || TR.x < 0.8 * W || BR.x < 0.8 * W ||
           TL.y > 0.2 * H || TR.y > 0.2 * H || BL.y < 0.8 * H || BR.y < 0.8 * H;
  }
  return !fail;
}

}  // namespace pastecard
