// The exports of kglyph.dll: the handle over a loaded kglyph.db and the eight recognise entries.
#include "kglyph/kglyph.h"

#include <new>
#include <optional>

#include "kglyph/model.h"
#include "platform/ordinals.h"
#include "platform/records.h"

struct KGLYPH_HANDLE {
  kglyph::KglyphModel model;
  std::int32_t hasVectorUnit = 0;  // taken when the file is opened; the plain form gives the same results
};

namespace {

using kglyph::SearchRange;

// The builtin exists for x86 targets, so other processors report 0 without asking.
std::int32_t VectorUnitPresent() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("mmx") ? 1 : 0;
#else
  return 0;
#endif
}

// Unpacks the input into one byte per pixel (1 ink); empty when the sizes are refused.
bool Unpack(const unsigned char* image, int width, int height, bool packed, std::vector<std::uint8_t>& ink) {
  // Sizes are checked before anything is allocated or read, so a refused size does not touch the
  // image.
  if (width < 1 || height < 1 || width > kglyph::kMaxSide || height > kglyph::kMaxSide) return false;
  ink.assign(static_cast<std::size_t>(width) * height, 0);
  // Packed rows are padded to a whole byte, so 9 pixels take 2 bytes. Byte rows follow each other
  // without padding.
  const std::size_t rowBytes = packed ? (static_cast<std::size_t>(width) + 7) / 8 : width;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = image + rowBytes * y;
    std::uint8_t* dst = &ink[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; ++x)
      dst[x] = packed ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] != 0;
  }
  return true;
}

// Shared body of the recognise exports: unpack, compute features, project, classify, then store.
// It returns the candidate count or a negative code, and mode matters only for the second group.
std::int32_t Recognise(KGLYPH_HANDLE* h, const unsigned char* image, std::int32_t width,
                       std::int32_t height, RECG_CANDIDATES* out, std::int32_t mode, bool packed,
                       SearchRange range, bool skipJamo) {
  // The pointers are checked first because everything below uses them unchecked.
  if (!h || !image || !out) return KGLYPH_ERR_ARGUMENT;
  std::vector<std::uint8_t> ink;
  std::array<std::uint8_t, kglyph::kFeatureCount> features;
  // Unpacking and feature computation have separate try blocks because running out of memory is
  // reported differently: as an argument error here, as a work buffer error below.
  try {
    if (!Unpack(image, width, height, packed, ink)) return KGLYPH_ERR_ARGUMENT;
  } catch (const std::bad_alloc&) {
    return KGLYPH_ERR_ARGUMENT;
  }
  try {
    if (!kglyph::ComputeGlyphFeatures(ink.data(), width, height, features)) return KGLYPH_ERR_NOINK;
  } catch (const std::bad_alloc&) {
    return KGLYPH_ERR_WORKBUFFER;
  }
  const std::vector<std::int8_t> projected = kglyph::ProjectFeatures(h->model, features);
  // Work happens on a copy of the caller's record. Entries beyond the n candidates thus keep the
  // caller's contents, and the early error returns leave the record as it was.
  RECG_CANDIDATES result = *out;
  const int n = kglyph::Classify(h->model, projected, range, skipJamo, result);
  // The rule gets the full image size, not the ink box, so white margins around the glyph change
  // the ratio it sees.
  if (range == SearchRange::kSecondGroup) kglyph::ApplyAspectRule(width, height, mode, n, result);
  *out = result;
  return n;
}

// Folds the negative codes into 0, so callers of the second group entries cannot tell a blank
// image or a bad argument from an empty result.
std::int32_t SecondGroup(KGLYPH_HANDLE* h, const unsigned char* image, std::int32_t width,
                         std::int32_t height, RECG_CANDIDATES* out, std::int32_t mode, bool packed) {
  const std::int32_t n = Recognise(h, image, width, height, out, mode, packed, SearchRange::kSecondGroup, false);
  return n < 0 ? 0 : n;
}

}  // namespace

SUITE_ORDINALS({1, "KGLYPH_Open"}, {2, "KGLYPH_Close"}, {3, "KGLYPH_RecogAllBits"},
               {4, "KGLYPH_RecogAllBytes"}, {5, "KGLYPH_RecogFirstGroupBits"},
               {6, "KGLYPH_RecogFirstGroupBytes"}, {7, "KGLYPH_RecogSecondGroupBits"},
               {8, "KGLYPH_RecogSecondGroupBytes"}, {9, "KGLYPH_RecogNoJamoBits"},
               {10, "KGLYPH_RecogNoJamoBytes"})

KGLYPH_HANDLE* KGLYPH_Open(const char* path) {
  // Every failure handled here ends in nullptr: no path, an unreadable or empty file, a refused
  // model or lack of memory. A returned handle belongs to the caller, who releases it with
  // KGLYPH_Close.
  if (!path) return nullptr;
  try {
    std::optional<platform::Bytes> image = platform::ReadWholeFile(path);
    if (!image || image->empty()) return nullptr;
    auto model = kglyph::ParseKglyphModel(std::move(*image));
    if (!model) return nullptr;
    auto* handle = new KGLYPH_HANDLE;
    // The tables are not copied: the file buffer moves into the handle and the table pointers stay
    // valid with it.
    handle->model = std::move(*model);
    handle->hasVectorUnit = VectorUnitPresent();
    return handle;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Deleting a null handle does nothing, so the result of a failed open may be passed here.
void KGLYPH_Close(KGLYPH_HANDLE* handle) { delete handle; }

// The Bits entries take packed rows and the Bytes entries one byte per pixel, where any nonzero
// value is ink. Beyond that, the two forms of a pair run the same code.
std::int32_t KGLYPH_RecogAllBits(KGLYPH_RECOG_ARGS) {
  return Recognise(h, image, width, height, out, mode, true, SearchRange::kAll, false);
}
std::int32_t KGLYPH_RecogAllBytes(KGLYPH_RECOG_ARGS) {
  return Recognise(h, image, width, height, out, mode, false, SearchRange::kAll, false);
}
std::int32_t KGLYPH_RecogFirstGroupBits(KGLYPH_RECOG_ARGS) {
  return Recognise(h, image, width, height, out, mode, true, SearchRange::kFirstGroup, false);
}
std::int32_t KGLYPH_RecogFirstGroupBytes(KGLYPH_RECOG_ARGS) {
  return Recognise(h, image, width, height, out, mode, false, SearchRange::kFirstGroup, false);
}
// Goes through SecondGroup instead of calling Recognise directly, which is what turns errors into
// 0.
std::int32_t KGLYPH_RecogSecondGroupBits(KGLYPH_RECOG_ARGS) {
  return SecondGroup(h, image, width, height, out, mode, true);
}
std::int32_t KGLYPH_RecogSecondGroupBytes(KGLYPH_RECOG_ARGS) {
  return SecondGroup(h, image, width, height, out, mode, false);
}
// Searches the same range as KGLYPH_RecogAllBits, but with the jamo filter switched on.
std::int32_t KGLYPH_RecogNoJamoBits(KGLYPH_RECOG_ARGS) {
  return Recognise(h, image, width, height, out, mode, true, SearchRange::kAll, true);
}
std::int32_t KGLYPH_RecogNoJamoBytes(KGLYPH_RECOG_ARGS) {
  return Recognise(h, image, width, height, out, mode, false, SearchRange::kAll, true);
}
