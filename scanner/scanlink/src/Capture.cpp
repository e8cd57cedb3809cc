/*
 * Drives the camera through sdk.pUsb, turns its raw frames into grey or BGR pixels, has the
 * correction library process them, and saves the results. A frame passes from the shared buffer
 * sdk.pCapture->raw through a converter into the caller's buffer, then through ProcessImage, and
 * in GetIdResult the grey one also through recognition, before SaveImage picks a writer by file
 * name. The calibration is loaded by the first ProcessImage call that finds calibrationLoaded
 * clear. Because the raw buffer and that mark are shared, captures must not overlap.
 */
#include "Capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "CommonAppData.h"
#include "Protocol.h"
#include "Recognition.h"
#include "ResultCodes.h"
#include "picturefiles/bmp.h"
#include "platform/paths.h"

namespace scanlink {

namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Clamping comes first because converting an out-of-range double to uint8_t is undefined. The
// fraction is dropped, not rounded: 254.9 becomes 254.
uint8_t ClampTruncate(double v) {
  if (v < 0.0) return 0;
  if (v > 255.0) return 255;
  return static_cast<uint8_t>(v);
}

// Processed images, head copies and BMP files share this row length, so pixels can be written
// without repacking. With BMP's four-byte padding a row of 101 pixels takes 104 bytes in grey and
// 304 in colour.
size_t GreyStride(int width) { return picturefiles::BmpStride(width, 8); }
size_t ColourStride(int width) { return picturefiles::BmpStride(width, 24); }

// Compares case-sensitively, so ".BMP" does not match ".bmp". The fixed minimum of 4 keeps
// name.size() - n from wrapping only because each ending passed in has four characters.
bool EndsWith(const std::string& name, const char* ending) {
  const size_t n = std::strlen(ending);
  return name.size() >= 4 && name.compare(name.size() - n, n, ending) == 0;
}

// Saves by the rule of IO_GetIDImage_File (appendJpeg false) or IO_GetIDResult (true).
int SaveImage(SdkState& sdk, const char* fileName, const uint8_t* bits, int width, int height,
              int bitCount, int quality, bool appendJpeg) {
  const std::string name = fileName;
  // This path needs no companion library, so BMP files can be saved even when VQ_DibSave is not
  // bound.
  if (EndsWith(name, ".bmp")) return WriteBmp(fileName, bits, bitCount, width, height, 0, 0);
  const CompanionEntries& e = sdk.companions.Entries();
  if (!sdk.companions.Bound() || e.VQ_DibSave == nullptr) return kOutOfRange;
  std::string target = name;
  // Only the two JPEG endings are kept as they are: "head.png" becomes "head.png.jpeg".
  if (appendJpeg && !EndsWith(name, "jpeg") && !EndsWith(name, ".jpg")) target += ".jpeg";
  return e.VQ_DibSave(target.c_str(), bits, width, height, bitCount, quality);
}

// Indexed as [light + 2][on]. Lights -2 and -1 share LAMP_OFF, so switching either one off sends
// the same command.
constexpr int kLightCommands[4][2] = {
    {LAMP_OFF, LAMP_A_ON},     // light -2
    {LAMP_OFF, LAMP_B_ON},     // light -1
    {LIGHT0_OFF, LIGHT0_ON},   // light 0
    {LIGHT1_OFF, LIGHT1_ON}};  // light 1

}  // namespace

// Luminance sits at the odd bytes of the raw frame, so pixel 0 comes from byte 1 and pixel 1 from
// byte 3; chroma is skipped.
void ConvertToGrey(const uint8_t* raw, uint8_t* grey) {
  for (size_t i = 0; i < kGreyFrameBytes; ++i) grey[i] = raw[2 * i + 1];
}

// Each four-byte group yields two pixels that share one Cb and one Cr. The constants remove the
// chroma midpoint of 128: 1.772 * 128 = 226.816, (0.344 + 0.714) * 128 = 135.424 and 1.402 * 128 =
// 179.456. Neutral chroma therefore leaves all three channels at about Y.
void ConvertToColour(const uint8_t* raw, uint8_t* bgr) {
  for (size_t group = 0; group < kFrameBytes / 4; ++group) {
    const uint8_t* g = raw + 4 * group;
    const double cb = g[0], cr = g[2];
    for (int k = 0; k < 2; ++k) {
      const double y = g[1 + 2 * k];
      uint8_t* px = bgr + 6 * group + 3 * k;
      px[0] = ClampTruncate(y + 1.772 * cb + 0 * cr - 226.816);
      px[1] = ClampTruncate(y - 0.344 * cb - 0.714 * cr + 135.424);
      px[2] = ClampTruncate(y + 0 * cb + 1.402 * cr - 179.456);
    }
  }
}

// The arguments are checked before the device is touched, and a rejected call leaves the timing
// outputs unwritten. The buffer holds a usable frame only when the result is kOk.
int CaptureFrame(SdkState& sdk, FrameLight light, uint8_t* buffer, int length,
                 const SideTiming* timing) {
  const Clock::time_point start = Clock::now();
  if (!sdk.pUsb) return kNoDevice;
  if (buffer == nullptr || !sdk.pCapture) return kCaptureFailed;
  const size_t minimum = light == FrameLight::kInfrared ? kGreyFrameBytes : kColourFrameBytes;
  if (length < 0 || static_cast<size_t>(length) < minimum) return kCaptureBufferShort;
  if (timing) {
    if (timing->transferMs) *timing->transferMs = 0;
    if (timing->convertMs) *timing->convertMs = 0;
  }
  CUsb& usb = *sdk.pUsb;
  usb.FilterBeforeCapture();
  bool captured = false;
  if (usb.Command(light == FrameLight::kInfrared ? CAPTURE_IR : CAPTURE_WH) == 0) {
    const bool read = usb.BulkRead(sdk.pCapture->raw.data(), static_cast<int>(kFrameBytes)) == 0;
    // Counted from entry, so it includes the filter switch and the capture command as well as the
    // bulk read. It stays 0 when the command fails.
    if (timing && timing->transferMs) *timing->transferMs = ElapsedMs(start);
    if (read) {
      const Clock::time_point convertStart = Clock::now();
      if (light == FrameLight::kInfrared)
        ConvertToGrey(sdk.pCapture->raw.data(), buffer);
      else
        ConvertToColour(sdk.pCapture->raw.data(), buffer);
      if (timing && timing->convertMs) *timing->convertMs = ElapsedMs(convertStart);
      captured = true;
    }
  }
  // The filter and CAPTURE_END calls run after a failed capture too, so that each start is paired
  // with its end. If CAPTURE_END itself fails, the result is kCaptureFailed even though the frame
  // was already converted.
  usb.FilterAfterCapture();
  if (usb.Command(CAPTURE_END) != 0) return kCaptureFailed;
  if (captured) return kOk;
  usb.Command(CAPTURE_FAILED);
  return kCaptureFailed;
}

// The grey side is attempted even when the colour side failed. Codes other than a short buffer,
// kNoDevice among them, are folded into kCaptureFailed.
int CaptureImage(SdkState& sdk, uint8_t* gray, int grayLen, uint8_t* color, int colorLen) {
  const int colour = color ? CaptureFrame(sdk, FrameLight::kWhite, color, colorLen) : kOk;
  const int grey = gray ? CaptureFrame(sdk, FrameLight::kInfrared, gray, grayLen) : kOk;
  if (colour == kCaptureBufferShort || grey == kCaptureBufferShort) return kCaptureBufferShort;
  if ((!color && !gray) || colour != kOk || grey != kOk) return kCaptureFailed;
  return kOk;
}

int CaptureImageTime(SdkState& sdk, uint8_t* gray, int grayLen, uint8_t* color, int colorLen,
                     int* grayTransferMs, int* grayConvertMs, int* colorTransferMs,
                     int* colorConvertMs) {
  int grey = kOk, colour = kOk;
  if (gray) {
    const SideTiming t{grayTransferMs, grayConvertMs};
    grey = CaptureFrame(sdk, FrameLight::kInfrared, gray, grayLen, &t);
  }
  if (color) {
    const SideTiming t{colorTransferMs, colorConvertMs};
    colour = CaptureFrame(sdk, FrameLight::kWhite, color, colorLen, &t);
  }
  // Zero only when both sides gave zero; a single failure comes through unchanged. Unlike
  // CaptureImage, asking for neither side gives kOk.
  return grey | colour;
}

// The output has no length argument, so the caller must size it; ProcessFrame does so with a first
// call that passes a null output.
int ProcessImage(SdkState& sdk, uint8_t* image, int kind, int docType, uint8_t* out, int* width,
                 int* height) {
  if (kind < 0 || kind > 3) return kOutOfRange;
  if (!sdk.pCapture || !sdk.companions.Bound()) return kOutOfRange;
  const CompanionEntries& e = sdk.companions.Entries();
  if (!sdk.pCapture->calibrationLoaded) {
    if (!sdk.pCalibrate) return kCalibrationLoadFailed;
    CCalibrate& calibrate = *sdk.pCalibrate;
    if (!calibrate.blockLoaded && sdk.pUsb)
      sdk.pUsb->ReadBlock(calibrate.block.data(), calibrate.blockLength, kDistortionBlockIndex);
    const std::string file = BrightnessFilePath();
    const int loaded = e.zdv_init_calibrate_param(
        reinterpret_cast<const zdv_calibrate_param*>(calibrate.block.data()),
        calibrate.blockLength, file.c_str());
    if (loaded != 0) return kCalibrationLoadFailed;
    // Set only after a successful load, so a failed one is tried again on the next call.
    sdk.pCapture->calibrationLoaded = 1;
  }
  // Kinds 0 and 2 both run as mode 0; ProcessFrame passes 2 for grey and 1 for colour.
  const int mode = kind == 1 ? 1 : kind == 3 ? 3 : 0;
  int w = 0, h = 0;
  const int result = e.zdv_image_process(image, mode, docType, out, &w, &h);
  // The size is also handed out for -4 and -3005, although both still return kOutOfRange. A caller
  // can thus learn the dimensions from a call that did not succeed.
  if (result == 0 || result == -4 || result == -3005) {
    if (width) *width = w;
    if (height) *height = h;
  }
  return result < 0 ? kOutOfRange : kOk;
}

// The type doubles as the kind given to ProcessImage: 1 captures under white light, 2 in infrared.
int GetIdImageBuffer(SdkState& sdk, int type, int docType, uint8_t* out, int* width,
                     int* height) {
  if (type != 1 && type != 2) return kOutOfRange;
  const bool grey = type == 2;
  std::vector<uint8_t> frame(grey ? kGreyFrameBytes : kColourFrameBytes);
  const int captured = CaptureFrame(sdk, grey ? FrameLight::kInfrared : FrameLight::kWhite,
                                    frame.data(), static_cast<int>(frame.size()));
  if (captured != kOk) return captured;
  return ProcessImage(sdk, frame.data(), type, docType, out, width, height);
}

namespace {

// Captures one frame and processes it into an output buffer sized by the size query.
struct ProcessedImage {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

int ProcessFrame(SdkState& sdk, uint8_t* frame, bool grey, int docType, ProcessedImage& out) {
  const int kind = grey ? 2 : 1;
  int w = 0, h = 0;
  // Size query: its return code is ignored and only w and h count. Without usable dimensions the
  // output falls back to the size of a full frame. The width and height kept in the result come
  // from the second call.
  ProcessImage(sdk, frame, kind, docType, nullptr, &w, &h);
  const size_t bytes = w > 0 && h > 0
                           ? (grey ? GreyStride(w) : ColourStride(w)) * static_cast<size_t>(h)
                           : (grey ? kGreyFrameBytes : kColourFrameBytes);
  out.pixels.assign(bytes, 0);
  const int processed = ProcessImage(sdk, frame, kind, docType, out.pixels.data(), &out.width,
                                     &out.height);
  return processed;
}

}  // namespace

int GetIdImageFile(SdkState& sdk, int type, int docType, int quality, const char* fileName) {
  if (fileName == nullptr) return kBadArgument;
  if (docType < -2 || docType > 12 || type < 0 || type > 3) return kOutOfRange;
  // Types 0 and 3 pass the range check but are refused here, before any capture takes place.
  if (type == 0 || type == 3) return kCaptureFailed;
  const bool grey = type == 2;
  std::vector<uint8_t> frame(grey ? kGreyFrameBytes : kColourFrameBytes);
  const int captured = CaptureFrame(sdk, grey ? FrameLight::kInfrared : FrameLight::kWhite,
                                    frame.data(), static_cast<int>(frame.size()));
  if (captured != kOk) return captured;
  ProcessedImage image;
  const int processed = ProcessFrame(sdk, frame.data(), grey, docType, image);
  if (processed != kOk) return processed;
  return SaveImage(sdk, fileName, image.pixels.data(), image.width, image.height, grey ? 8 : 24,
                   quality, false);
}

namespace {

// Copies rows [top, top + h) and columns [left, left + w) of an image of `stride` bytes a row
// and `rows` rows, with `channels` bytes a pixel, after clamping the rectangle to the image.
bool CopyHead(const ProcessedImage& image, int channels, int left, int top, int w, int h,
              std::vector<uint8_t>& head, int& outW, int& outH) {
  // Both edges are clamped separately, so a rectangle that sticks out is cut, not shifted: in an
  // image 300 wide, left 280 and width 50 give columns 280 to 300, and left -10 gives 0 to 40. A
  // negative width or height counts as zero. An empty result returns false, and no head file is
  // written.
  const int x0 = std::clamp(left, 0, image.width), y0 = std::clamp(top, 0, image.height);
  const int x1 = std::clamp(left + std::max(w, 0), 0, image.width);
  const int y1 = std::clamp(top + std::max(h, 0), 0, image.height);
  outW = x1 - x0;
  outH = y1 - y0;
  if (outW <= 0 || outH <= 0) return false;
  const size_t stride = channels == 1 ? GreyStride(image.width) : ColourStride(image.width);
  const size_t headStride = channels == 1 ? GreyStride(outW) : ColourStride(outW);
  head.assign(headStride * static_cast<size_t>(outH), 0);
  for (int y = 0; y < outH; ++y) {
    std::memcpy(head.data() + headStride * y,
                image.pixels.data() + stride * (y0 + y) + static_cast<size_t>(channels) * x0,
                static_cast<size_t>(channels) * outW);
  }
  return true;
}

}  // namespace

// Recognition works on the processed grey image and comes before the colour processing. A failure
// in any of these steps returns before a file is written. After that kOk is returned whatever the
// saves answer.
int GetIdResult(SdkState& sdk, int docType, const char* grayFile, const char* colorFile,
                const char* headGrayFile, const char* headColorFile, int quality,
                IDResult* result) {
  if (docType < -2 || docType > 12) return kOutOfRange;
  std::vector<uint8_t> greyFrame(kGreyFrameBytes), colourFrame(kColourFrameBytes);
  const int captured = CaptureImage(sdk, greyFrame.data(), static_cast<int>(greyFrame.size()),
                                    colourFrame.data(), static_cast<int>(colourFrame.size()));
  if (captured != kOk) return captured;
  ProcessedImage grey, colour;
  int code = ProcessFrame(sdk, greyFrame.data(), true, docType, grey);
  if (code != kOk) return code;
  code = IdentifyCardBuffer(sdk, grey.pixels.data(), grey.width, grey.height, 2, docType, result);
  if (code != kOk) return code;
  code = ProcessFrame(sdk, colourFrame.data(), false, docType, colour);
  if (code != kOk) return code;
  if (grayFile) SaveImage(sdk, grayFile, grey.pixels.data(), grey.width, grey.height, 8, quality, true);
  if (colorFile)
    SaveImage(sdk, colorFile, colour.pixels.data(), colour.width, colour.height, 24, quality, true);
  // Read after IdentifyCardBuffer has run, and taken in the pixel coordinates of the processed
  // grey image.
  const HeadRect rect = sdk.pOCR ? sdk.pOCR->head : HeadRect{};
  std::vector<uint8_t> head;
  int w = 0, h = 0;
  if (headGrayFile && CopyHead(grey, 1, rect.left, rect.top, rect.width, rect.height, head, w, h))
    SaveImage(sdk, headGrayFile, head.data(), w, h, 8, quality, true);
  if (headColorFile && grey.width > 0 && grey.height > 0) {
    // The two processed images can differ in size, so the rectangle is scaled: with grey 1000 and
    // colour 2000 wide, sx is 2 and left 150 becomes 300. The check above keeps the divisions from
    // meeting zero.
    const double sx = static_cast<double>(colour.width) / grey.width;
    const double sy = static_cast<double>(colour.height) / grey.height;
    if (CopyHead(colour, 3, static_cast<int>(rect.left * sx), static_cast<int>(rect.top * sy),
                 static_cast<int>(rect.width * sx), static_cast<int>(rect.height * sy), head, w, h))
      SaveImage(sdk, headColorFile, head.data(), w, h, 24, quality, true);
  }
  return kOk;
}

// The pixels must already have BMP row padding, and B, G, R order at 24 bits. The positive height
// in the header declares rows bottom-up, so the first row in the buffer is the bottom of the
// picture.
int WriteBmp(const char* fileName, const uint8_t* pixels, int bitCount, int width, int height,
             int dpiX, int dpiY) {
  if (fileName == nullptr) return -1;
  if (pixels == nullptr) return -2;
  if (width < 1) return -4;
  if (height < 1) return -5;
  const bool grey = bitCount == 8;
  const uint32_t stride = static_cast<uint32_t>(picturefiles::BmpStride(width, bitCount));
  // 54 bytes of headers, plus 256 palette entries of 4 bytes for grey: 54 + 1024 = 1078.
  const uint32_t offset = grey ? 1078 : 54;
  // Computed in 64 bits so that an image too large for the header's 32-bit size field is refused
  // instead of wrapping.
  const uint64_t fileSize = offset + static_cast<uint64_t>(stride) * height;
  if (fileSize > 0xFFFFFFFFu) return -1;
  uint8_t header[54] = {};
  // BMP fields are little-endian; 1078 (0x436) is stored as 36 04 00 00.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, static_cast<uint32_t>(fileSize));
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  header[26] = 1;
  header[28] = static_cast<uint8_t>(bitCount);
  // Dots per inch become pixels per metre: 300 / 2.54 * 100 is stored as 11811. SaveImage passes
  // 0, which leaves the resolution unspecified.
  put32(38, static_cast<uint32_t>(static_cast<int>(dpiX / 2.54 * 100)));
  put32(42, static_cast<uint32_t>(static_cast<int>(dpiY / 2.54 * 100)));
  const std::string target = platform::GbkPathToUtf8(fileName);
  // Written beside the target and renamed at the end, so a failed write leaves no partial file
  // under the final name.
  const std::string temporary = target + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return -1;
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  if (grey) {
    uint8_t palette[1024];
    for (int i = 0; i < 256; ++i) {
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
      palette[4 * i + 3] = 0;
    }
    ok = ok && std::fwrite(palette, 1, sizeof palette, file) == sizeof palette;
  }
  const size_t data = static_cast<size_t>(stride) * height;
  ok = ok && std::fwrite(pixels, 1, data, file) == data;
  // fclose stands first so that the file is closed even after a failed write. Its result counts
  // because buffered data may only reach the disk here.
  ok = (std::fclose(file) == 0) && ok;
  if (!ok || !platform::RenameFile(temporary, target)) {
    platform::RemoveFile(temporary);
    return -1;
  }
  return 0;
}

// Blocks the caller for the whole beep. With ms at 0 or below, the on and off commands follow each
// other directly.
void NotifyBeep(SdkState& sdk, int ms) {
  if (!sdk.pUsb) return;
  sdk.pUsb->Command(BEEP_ON);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  sdk.pUsb->Command(BEEP_OFF);
}

int SetLight(SdkState& sdk, int light, int on) {
  if (!sdk.pUsb) return kNoDevice;
  if (light < -2 || light > 1 || (on != 0 && on != 1)) return kBadArgument;
  return sdk.pUsb->Command(static_cast<uint8_t>(kLightCommands[light + 2][on]));
}

// Swaps light 0 for light 1 while it beeps or waits, then swaps back. Only the result of the last
// command is returned, so earlier failures do not show.
int Notify(SdkState& sdk, int ms, bool beep) {
  SetLight(sdk, 0, 0);
  SetLight(sdk, 1, 1);
  if (beep)
    NotifyBeep(sdk, ms);
  else if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  SetLight(sdk, 1, 0);
  return SetLight(sdk, 0, 1);
}

int DeviceState(SdkState& sdk, int value) {
  if (!sdk.pUsb) return kNoDevice;
  uint8_t state = 0;
  const int result = sdk.pUsb->ReadState(value, &state);
  if (result != 0) return result;
  // Only the lowest bit is reported, so a state byte of 3 gives 1 and 2 gives 0. A failed read
  // returns its own code instead.
  return state & 1;
}

}  // namespace scanlink
