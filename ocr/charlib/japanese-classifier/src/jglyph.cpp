// The exports of JGLYPH.dll over the process-wide model.
#include "jglyph/jglyph.h"

#include <algorithm>
#include <optional>
#include <string>

#include "jglyph/model.h"
#include "platform/paths.h"
#include "platform/records.h"

namespace {

// Process-wide state: the loaded model and the buffer of the image-input functions.
struct State {
  // Empty until a load succeeds, and not replaced afterwards, so pointers from Loaded() stay
  // valid.
  std::optional<jglyph::JglyphModel> model;
  // Overwritten by each image-input call, so such calls must not overlap.
  jglyph::Glyph64 glyph{};
};

State& S() {
  static State state;
  return state;
}

const jglyph::JglyphModel* Loaded() { return S().model ? &*S().model : nullptr; }

// An unreadable file and a rejected image both give nullopt; the caller cannot tell them apart.
std::optional<jglyph::JglyphModel> ReadModel(const std::string& path) {
  std::optional<platform::Bytes> image = platform::ReadWholeFile(path);
  if (!image) return std::nullopt;
  return jglyph::ParseJglyphModel(std::move(*image));
}

enum class Recogniser { kSymbol, kAll, kNormal, kFast };

// Returns the number of candidates written, at most ten, or 0 without a model, features or record.
// Only the symbol and all-class recognisers look at w and h.
int RunFeatures(Recogniser which, const std::uint8_t* f, int w, int h, RECG_CANDIDATES* record, int mode) {
  const jglyph::JglyphModel* m = Loaded();
  if (!m || !f || !record) return 0;
  switch (which) {
    // The record is input as well: SymbolRecog reads cls[4] as a reference size before writing
    // results, so it must be set beforehand, with 0 meaning no reference. The all-class recogniser
    // can pass through here too.
    case Recogniser::kSymbol: return jglyph::SymbolRecog(*m, f, w, h, *record, mode);
    case Recogniser::kAll: return jglyph::AllRecog(*m, f, w, h, *record, mode);
    case Recogniser::kNormal: return jglyph::NormalRecog(*m, f, *record, mode);
    case Recogniser::kFast: return jglyph::AllRecogFast(*m, f, *record, mode);
  }
  return 0;
}

// Normalises a packed (or byte) image into the process-wide buffer and runs a recogniser.
int RunImage(Recogniser which, bool packed, const unsigned char* image, int w, int h, RECG_CANDIDATES* record,
             int mode) {
  const jglyph::JglyphModel* m = Loaded();
  if (!m || !image || !record || w < 1 || h < 1) return 0;
  if (packed)
    jglyph::NormaliseBits(image, w, h, S().glyph);
  else
    jglyph::NormaliseBytes(image, w, h, S().glyph);
  const jglyph::Vector f = jglyph::ExtractFeatures(*m, S().glyph);
  // The source size goes along because normalising has removed the proportions that choose the
  // recogniser: 30 by 10 goes to the symbol lists since 30 + 2 >= 3 * 10.
  return RunFeatures(which, f.data(), w, h, record, mode);
}

// Takes a glyph already laid out as 64 by 64 bytes and skips normalising; w and h still describe
// the original shape.
int Run64(Recogniser which, unsigned char* glyph64, int w, int h, RECG_CANDIDATES* record, int mode) {
  const jglyph::JglyphModel* m = Loaded();
  if (!m || !glyph64 || !record) return 0;
  jglyph::Glyph64 g;
  std::copy(glyph64, glyph64 + g.size(), g.begin());
  const jglyph::Vector f = jglyph::ExtractFeatures(*m, g);
  // The caller's buffer receives the possibly thickened glyph, so passing it in again may thicken
  // it further.
  std::copy(g.begin(), g.end(), glyph64);
  return RunFeatures(which, f.data(), w, h, record, mode);
}

}  // namespace

extern "C" {

int RVKX_JGLYPH_Initial(const char* directory) {
  // Once a model is loaded, later calls succeed without looking at the directory.
  if (S().model) return 1;
  if (!directory) return 0;
  // The name is appended directly, so the directory must end with a separator.
  std::string path = std::string(directory) + "jglyph.db";
  std::replace(path.begin(), path.end(), '\\', '/');
  auto model = ReadModel(platform::ResolveCase(path));
  if (!model) return 0;
  // Stored only after a successful parse, so a failed call can be repeated with another directory.
  S().model = std::move(model);
  return 1;
}

// Writes the vector to features, which needs room for all of it, and the possibly thickened glyph
// back to glyph64.
int RVKX_JGLYPH_EXTRACTFTR(unsigned char* glyph64, unsigned char* features) {
  const jglyph::JglyphModel* m = Loaded();
  if (!m || !glyph64 || !features) return 0;
  jglyph::Glyph64 g;
  std::copy(glyph64, glyph64 + g.size(), g.begin());
  const jglyph::Vector f = jglyph::ExtractFeatures(*m, g);
  std::copy(g.begin(), g.end(), glyph64);
  std::copy(f.begin(), f.end(), features);
  return 1;
}

// Gives the nearest template distance of one class, or -1 for bad input or a class out of range.
// The value is the squared distance shifted by 4, while candidate records shift by 6 in total:
// 1600 gives 100 here and 25 there.
int RVKX_JGLYPH_GETDISTANCE(const unsigned char* bits, short width, short height, int cls) {
  const jglyph::JglyphModel* m = Loaded();
  if (!m || !bits || width < 1 || height < 1) return -1;
  jglyph::NormaliseBits(bits, width, height, S().glyph);
  const jglyph::Vector f = jglyph::ExtractFeatures(*m, S().glyph);
  return jglyph::TemplateDistance(*m, f.data(), cls);
}

int RVKX_JGLYPHB_GETDISTANCE(const unsigned char* features, int cls) {
  const jglyph::JglyphModel* m = Loaded();
  if (!m || !features) return -1;
  return jglyph::TemplateDistance(*m, features, cls);
}

int RVKX_JGLYPHB_SYMB_RECG(const unsigned char* f, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunFeatures(Recogniser::kSymbol, f, w, h, r, mode);
}
int RVKX_JGLYPHB_ALL_RECG(const unsigned char* f, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunFeatures(Recogniser::kAll, f, w, h, r, mode);
}
int RVKX_JGLYPHB_NORMAL_RECG(const unsigned char* f, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunFeatures(Recogniser::kNormal, f, w, h, r, mode);
}
// The fast search ranks by position vectors and skips the templates, so its distances are on the
// same scale but not the same values as the full search.
int RVKX_JGLYPHB_ALL_RECG_FAST(const unsigned char* f, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunFeatures(Recogniser::kFast, f, w, h, r, mode);
}

int RVKX_JGLYPH_SYMB_RECG(const unsigned char* b, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunImage(Recogniser::kSymbol, true, b, w, h, r, mode);
}
int RVKX_JGLYPH_ALL_RECG(const unsigned char* b, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunImage(Recogniser::kAll, true, b, w, h, r, mode);
}
int RVKX_JGLYPH_NORMAL_RECG(const unsigned char* b, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunImage(Recogniser::kNormal, true, b, w, h, r, mode);
}
int RVKX_JGLYPH_ALL_RECG_FAST(const unsigned char* b, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunImage(Recogniser::kFast, true, b, w, h, r, mode);
}
// Unlike the other image exports, this one takes a byte per pixel instead of packed bits.
int RVKX_JGLYPH_ALL_RECG_PntEx(const unsigned char* b, short w, short h, RECG_CANDIDATES* r, int mode) {
  return RunImage(Recogniser::kAll, false, b, w, h, r, mode);
}
int RVKX_JGLYPH_ALL_RECG_64(unsigned char* g, short w, short h, RECG_CANDIDATES* r, int mode) {
  return Run64(Recogniser::kAll, g, w, h, r, mode);
}
int RVKX_JGLYPH_ALL_RECG_64_FAST(unsigned char* g, short w, short h, RECG_CANDIDATES* r, int mode) {
  return Run64(Recogniser::kFast, g, w, h, r, mode);
}

}  // extern "C"
