// Exports.cpp - the correction library's exports and its process-wide state.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CalibrationData.h"
#include "CardTypes.h"
#include "Correction.h"
#include "GridFinder.h"
#include "imgcalib/ZDV_Image_Process.h"
#include "platform/module.h"

using namespace imgcalib;

namespace {

// One state serves the whole process and has no lock, so loading or freeing must not overlap a
// frame being processed.
struct ModuleState {
  CardTypeTable table;
  CalibState calibration;
  std::string configurationPath;
  int attached = -1;  // -1 not yet, 0 refused, 1 attached
};

// Built on first use, so it is ready however early the loader calls SuiteDllAttach.
ModuleState& State() {
  static ModuleState state;
  return state;
}

// Only its address counts: it lies inside this library, which is how ModuleFolder is told whose
// folder to find.
const char kModuleAnchor = 0;

bool NullOrEmpty(const char* text) { return text == nullptr || *text == '\0'; }

int BuildBrightness(const uint8_t* irRef, const uint8_t* colorRef,
                    const zdv_calibrate_param& block, const char* file) {
  // Works on a state of its own, so a loaded calibration stays in force. The result goes only to
  // the file; zdv_init_calibrate_param has to be called to use it.
  CalibState fresh;
  const CardTypeTable& table = State().table;
  if (table.count < 1) return kGridNotFound;
  fresh.header.irWidth = static_cast<int16_t>(table.Type0Width(kInfrared));
  fresh.header.irHeight = static_cast<int16_t>(table.Type0Height(kInfrared));
  fresh.header.whWidth = static_cast<int16_t>(table.Type0Width(kWhite));
  fresh.header.whHeight = static_cast<int16_t>(table.Type0Height(kWhite));
  int code = BuildMaps(block, table, fresh);
  if (code == kOk) code = FindGainRegion(fresh);
  if (code == kOk) code = BuildGainData(irRef, colorRef, fresh);
  if (code == kOk) code = WriteBrightnessFile(file, fresh);
  return code;
}

}  // namespace

// Called by the suite's module loader when the library is attached: reads the configuration
// beside the library; 0 refuses the load.
extern "C" __attribute__((visibility("default"))) int SuiteDllAttach() {
  ModuleState& state = State();
  // The first outcome is kept: later calls return it without reading the file again, even after a
  // refusal.
  if (state.attached < 0) {
    state.configurationPath = ConfigurationPath(platform::ModuleFolder(&kModuleAnchor));
    state.attached = LoadConfiguration(state.configurationPath, state.table) ? 1 : 0;
  }
  return state.attached;
}

ZDV_IMAGE_API int zdv_create_distort_data(uint8_t* gridImage, const uint8_t* whiteRef, int width,
                                    int height, zdv_calibrate_param* block, int* blockSize) {
  if (block == nullptr) return -5;
  // blockSize carries the buffer's capacity in and the bytes used out; a larger buffer is
  // accepted.
  if (blockSize == nullptr || *blockSize < kBlockBytes) return -6;
  if (gridImage == nullptr) return -1;
  if (whiteRef == nullptr) return -2;
  if (width != kFrameWidth) return -3;
  if (height != kFrameHeight) return -4;
  try {
    // Found data goes to a local first, so a failed search leaves the caller's block and size
    // unchanged. The grid image itself is handed over for FindGrid to alter.
    zdv_calibrate_param found{};
    const int code = FindGrid(gridImage, whiteRef, width, height, found);
    if (code != kOk) return code;
    *block = found;
    *blockSize = kBlockBytes;
    return kOk;
  } catch (const std::bad_alloc&) {
    return kMemory;
  }
}

ZDV_IMAGE_API int zdv_create_brightness_data(const uint8_t* irRef, const uint8_t* colorRef, int width,
                                       int height, const zdv_calibrate_param* block,
                                       int blockSize, const char* file) {
  if (irRef == nullptr) return -1;
  if (colorRef == nullptr) return -2;
  if (width != kFrameWidth) return -3;
  if (height != kFrameHeight) return -4;
  if (block == nullptr) return -5;
  // The size must match exactly here, unlike the capacity test in zdv_create_distort_data.
  if (blockSize != kBlockBytes) return -6;
  if (NullOrEmpty(file)) return -7;
  try {
    return BuildBrightness(irRef, colorRef, *block, file);
  } catch (const std::bad_alloc&) {
    return kMemory;
  }
}

ZDV_IMAGE_API int zdv_create_calibrate_data(const uint8_t* gridImage, const uint8_t* irRef,
                                      const uint8_t* colorRef, int width, int height,
                                      zdv_calibrate_param* out, unsigned* size, const char* file) {
  if (gridImage == nullptr) return -1;
  if (irRef == nullptr) return -2;
  if (colorRef == nullptr) return -3;
  if (width != kFrameWidth) return -4;
  if (height != kFrameHeight) return -5;
  if (size == nullptr) return -7;
  if (NullOrEmpty(file)) return -8;
  // A null out is the size query: it stores 1908 and still returns -6. It comes after the other
  // argument checks, so the query needs valid images, frame size and file name too.
  if (out == nullptr) {
    *size = kBlockBytes;
    return -6;
  }
  if (*size < static_cast<unsigned>(kBlockBytes)) {
    *size = kBlockBytes;
    return -7;
  }
  try {
    // The grid finder changes its frame; the caller's stays as it was.
    std::vector<uint8_t> grid(gridImage, gridImage + size_t{kFrameWidth} * kFrameHeight);
    zdv_calibrate_param block{};
    // The infrared reference doubles as the white reference of the grid search.
    int code = FindGrid(grid.data(), irRef, width, height, block);
    if (code != kOk) return code;
    // The caller's block is filled only after the brightness file has been written, so on any
    // error out and size keep their values.
    code = BuildBrightness(irRef, colorRef, block, file);
    if (code != kOk) return code;
    *out = block;
    *size = kBlockBytes;
    return kOk;
  } catch (const std::bad_alloc&) {
    return kMemory;
  }
}

ZDV_IMAGE_API int zdv_init_calibrate_param(const zdv_calibrate_param* block, int blockSize,
                                     const char* file) {
  if (block == nullptr) return -1;
  if (blockSize != kBlockBytes) return -2;
  if (NullOrEmpty(file)) return -3;
  ModuleState& state = State();
  // An empty table means the configuration was refused or has been freed. The old calibration is
  // dropped here as well, so this failure ends like the others, with nothing loaded.
  if (state.table.count < 1) {
    state.calibration.Release();
    return kGridNotFound;
  }
  try {
    return LoadCalibration(*block, file, state.table, state.calibration);
  } catch (const std::bad_alloc&) {
    // Running out of memory can interrupt the load halfway, so the partly filled maps and gains
    // are released before returning.
    state.calibration.Release();
    return kMemory;
  }
}

ZDV_IMAGE_API int zdv_free_calibrate_param() {
  ModuleState& state = State();
  state.calibration.Release();
  // The table goes too, and SuiteDllAttach does not read it again while this state lives. Later
  // calls to zdv_image_process therefore answer -3 for every card type, not -3005.
  state.table = CardTypeTable{};
  return kOk;
}

ZDV_IMAGE_API int zdv_image_process(uint8_t* image, int mode, int cardType, uint8_t* out, int* width,
                              int* height) {
  if (image == nullptr) return -1;
  if (mode != 0 && mode != 1) return -2;
  ModuleState& state = State();
  // Must come before At, which indexes without a check; with an empty table it refuses every type.
  if (cardType < 0 || cardType >= state.table.count) return -3;
  const Light light = mode == 0 ? kInfrared : kWhite;
  const CardTypeEntry& entry = state.table.At(cardType, light);
  if (!entry.usable) return -3;
  if (width == nullptr) return -5;
  if (height == nullptr) return -6;
  *width = entry.width;
  *height = entry.height;
  // Width and height are already stored by now, so a call with a null out asks for the output
  // size; it returns -4 and works before a calibration is loaded. The height is in rows and the
  // width in pixels, without the row padding the buffer needs.
  if (out == nullptr) return -4;
  if (!state.calibration.loaded) return kNotLoaded;
  CorrectFrame(image, light, entry, state.calibration, out);
  return kOk;
}
