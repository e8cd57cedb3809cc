// Latn20.cpp - the Latin recogniser on Tesseract's iterators.
#include "latin/Latn20.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ocrlept/plane_pix.h"

namespace {

constexpr int kMaxSide = 32767;
// The white frame around a block handed to Tesseract, in pixels.
constexpr int kMinMargin = 10;
constexpr int kMaxMargin = 64;
constexpr const char* kWhitelist =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

struct Recogniser {
  std::mutex lock;
  std::unique_ptr<tesseract::TessBaseAPI> api;
  // Init names the data and the first read loads it: a page without Latin text never pays for
  // the load. `named` holds from a successful Init until Term.
  bool named = false;
  std::string folder;  // the folder of eng.traineddata, empty for the system's data
};
Recogniser& State() {
  static Recogniser r;
  return r;
}

bool FileExists(const std::string& p) {
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The folder whose data is read: `folder` when it holds eng.traineddata, else empty (the
// system's data).
std::string DataFolder(const char* folder) {
  std::string dir;
  if (folder && *folder) {
    dir.assign(folder, strnlen(folder, 383));
    for (char& ch : dir)
      if (ch == '\\') ch = '/';
    if (dir.back() != '/') dir += '/';
    if (!FileExists(dir + "eng.traineddata")) dir.clear();
  }
  return dir;
}

// Whether the data of `dir` opens: its configuration is read, the recogniser is not loaded.
bool DataOpens(const std::string& dir) {
  tesseract::TessBaseAPI probe;
  const std::vector<std::string> names{"tessedit_init_config_only"}, values{"1"};
  return probe.Init(dir.empty() ? nullptr : dir.c_str(), "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                    false) == 0;
}

// Loads the recogniser from the data Init named, else the system's data. Called with the lock
// held.
bool Open() {
  Recogniser& r = State();
  if (r.api) return true;
  const std::string& dir = r.folder;
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(dir.empty() ? nullptr : dir.c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0) return false;
  api->SetVariable("tessedit_char_whitelist", kWhitelist);
  api->SetVariable("debug_file", "/dev/null");
  r.api = std::move(api);
  return true;
}

// The rectangle left..right, top..bottom of the packed image on a white border of `margin`
// pixels all round: Tesseract misreads glyphs that touch the edge of what it is given.
Pix* MakePix(const unsigned char* bits, int width, int left, int top, int right, int bottom, int margin) {
  const int w = right - left + 1, h = bottom - top + 1;
  Pix* pix = pixCreate(w + 2 * margin, h + 2 * margin, 1);
  if (!pix) return nullptr;
  const int stride = (width + 7) / 8;
  l_uint32* data = pixGetData(pix);
  const int wpl = pixGetWpl(pix);
  for (int y = 0; y < h; ++y) {
    l_uint32* line = data + static_cast<size_t>(y + margin) * wpl;
    const unsigned char* src = bits + static_cast<size_t>(y + top) * stride;
    for (int x = 0; x < w; ++x)
      if ((src[(x + left) / 8] >> (7 - (x + left) % 8)) & 1) SET_DATA_BIT(line, x + margin);
  }
  pixSetResolution(pix, 300, 300);
  return pix;
}

void FreeChars(_charinfoeng* c) {
  while (c) { _charinfoeng* n = c->next; delete c; c = n; }
}
void FreeWords(_wordinfoeng* w) {
  while (w) { _wordinfoeng* n = w->next; FreeChars(w->chars); delete w; w = n; }
}
void FreeLines(_lineinfoeng* l) {
  while (l) { _lineinfoeng* n = l->next; FreeWords(l->words); delete l; l = n; }
}

std::int16_t S16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

void SetCode(_charinfoeng* c, int slot, const char* text, float conf) {
  bool ascii = text && text[0] && !text[1] && text[0] >= 0x21 && text[0] <= 0x7E;
  c->code[slot] = static_cast<std::uint16_t>(ascii ? static_cast<unsigned char>(text[0]) : '~');
  c->score[slot] = static_cast<std::uint16_t>(ascii ? KX_LATN20_DistanceFromConfidence(conf) : LATN20_NOT_ASCII);
}

// Reads the recognised block into a region; false when memory ran out.
// dx, dy: where the recognised image's origin lies in the caller's image.
bool ReadRegion(tesseract::TessBaseAPI& api, _regioninfoeng* region, int dx, int dy) {
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return true;
  _lineinfoeng** lineTail = &region->lines;
  _lineinfoeng* line = nullptr;
  _wordinfoeng** wordTail = nullptr;
  _wordinfoeng* word = nullptr;
  int prevRight = 0;
  const auto sym = tesseract::RIL_SYMBOL;
  it->Begin();
  do {
    if (it->Empty(sym)) continue;
    if (!line || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      line = new (std::nothrow) _lineinfoeng{};
      if (!line) return false;
      int l, t, r, b;
      it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b);
      l += dx; r += dx; t += dy; b += dy;
      line->left = S16(l); line->top = S16(t); line->right = S16(r - 1); line->bottom = S16(b - 1);
      *lineTail = line;
      lineTail = &line->next;
      ++region->nLines;
      wordTail = &line->words;
      word = nullptr;
      prevRight = -1;
    }
    if (!word || it->IsAtBeginningOf(tesseract::RIL_WORD)) {
      word = new (std::nothrow) _wordinfoeng{};
      if (!word) return false;
      int l, t, r, b;
      it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
      l += dx; r += dx; t += dy; b += dy;
      int h = std::max(line->bottom - line->top + 1, 3);
      word->spaces = prevRight < 0 ? 0 : S16(std::max(1, (l - prevRight) * 3 / h));
      word->box[0] = S16(t); word->box[1] = S16(b - 1); word->box[2] = S16(l); word->box[3] = S16(r - 1);
      prevRight = r;
      *wordTail = word;
      wordTail = &word->next;
      ++line->nWords;
    }
    _charinfoeng* c = new (std::nothrow) _charinfoeng{};
    if (!c) return false;
    int l, t, r, b;
    it->BoundingBox(sym, &l, &t, &r, &b);
    l += dx; r += dx; t += dy; b += dy;
    c->left = S16(l); c->top = S16(t); c->right = S16(r - 1); c->bottom = S16(b - 1);
    std::unique_ptr<char[]> text(it->GetUTF8Text(sym));
    const float wordConf = it->Confidence(tesseract::RIL_WORD);
    SetCode(c, 0, text.get(), std::min(it->Confidence(sym), wordConf));
    int n = 1;
    tesseract::ChoiceIterator ci(*it);
    bool first = true;
    do {
      if (first) { first = false; continue; }  // the first choice is the best, already stored
      const char* alt = ci.GetUTF8Text();
      if (!alt || n >= LATN20_MAX_CANDIDATES) continue;
      SetCode(c, n, alt, std::min(ci.Confidence(), wordConf));
      if (c->code[n] == c->code[0]) continue;
      ++n;
    } while (ci.Next());
    c->nCand = static_cast<std::int16_t>(n);
    _charinfoeng** ct = &word->chars;
    while (*ct) ct = &(*ct)->next;
    *ct = c;
    ++word->nChars;
  } while (it->Next(sym));
  return true;
}

_regioninfoeng* Recognise(const unsigned char* bits, short width, short height, _recblockeng* blocks, bool lines) {
  if (!bits || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  // No block: nothing to read, and nothing loaded for it.
  if (!blocks) return nullptr;
  Recogniser& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!Open()) return nullptr;
  tesseract::TessBaseAPI& api = *r.api;
  api.SetPageSegMode(lines ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SINGLE_BLOCK);
  _regioninfoeng* head = nullptr;
  _regioninfoeng** tail = &head;
  bool ok = true;
  for (_recblockeng* b = blocks; b && ok; b = b->next) {
    _regioninfoeng* region = new (std::nothrow) _regioninfoeng{};
    if (!region) { ok = false; break; }
    region->top = b->top; region->bottom = b->bottom; region->left = b->left; region->right = b->right;
    *tail = region;
    tail = &region->next;
    int left = std::max<int>(b->left, 0), top = std::max<int>(b->top, 0);
    int right = std::min<int>(b->right, width - 1), bottom = std::min<int>(b->bottom, height - 1);
    if (right < left || bottom < top) continue;
    // Half the block's height is the margin of a line; a block of many lines needs no more than
    // that of a tall line, and a wider frame only gives the line finder more white to scan.
    const int margin = std::clamp((bottom - top + 1) / 2, kMinMargin, kMaxMargin);
    Pix* pix = MakePix(bits, width, left, top, right, bottom, margin);
    if (!pix) { ok = false; break; }
    // Read with soft edges: hard ones make the recogniser confuse close letters (plane_pix.h).
    ocrlept::PixPtr soft = ocrlept::SoftGrey(pix);
    if (!soft) {
      pixDestroy(&pix);
      ok = false;
      break;
    }
    api.SetImage(soft.get());
    if (api.Recognize(nullptr) == 0) ok = ReadRegion(api, region, left - margin, top - margin);
    api.Clear();
    pixDestroy(&pix);
  }
  if (!ok) {
    KX_LATN20_FREERGNINFO_ENGSTR(head);
    return nullptr;
  }
  return head;
}

}  // namespace

extern "C" {

int KX_LATN20_DistanceFromConfidence(float confidence) {
  if (!(confidence >= 0.0f)) confidence = 0.0f;
  if (confidence > 100.0f) confidence = 100.0f;
  return static_cast<int>(std::lround(2.0 * (100.0 - confidence)));
}

int KX_LATN20_Init(const char* path, CDictInfo info) {
  Recogniser& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.api || r.named) return 0;
  // The folder: the path argument, else the one in the record; both are bounded by the record.
  char folder[sizeof info.path + 1];
  const char* from = path ? path : info.path;
  size_t n = strnlen(from, sizeof info.path);
  std::memcpy(folder, from, n);
  folder[n] = 0;
  std::string dir = DataFolder(folder);
  if (!DataOpens(dir)) return 1;
  r.folder = std::move(dir);
  r.named = true;
  return 0;
}

void KX_LATN20_Term(void) {
  Recogniser& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.api) r.api->End();
  r.api.reset();
  r.named = false;
  r.folder.clear();
}

_regioninfoeng* KX_LATN20_RECOGIMG_ENGSTR(const unsigned char* bits, short width, short height, _recblockeng* blocks,
                                           LATN20_Progress, LATN20_Cancel) {
  try {
    return Recognise(bits, width, height, blocks, false);
  } catch (...) {
    return nullptr;
  }
}

_regioninfoeng* KX_LATN20_RECOGLINE_ENGSTR(const unsigned char* bits, short width, short height, _recblockeng* lines) {
  try {
    return Recognise(bits, width, height, lines, true);
  } catch (...) {
    return nullptr;
  }
}

void KX_LATN20_FREERGNINFO_ENGSTR(_regioninfoeng* list) {
  while (list) {
    _regioninfoeng* n = list->next;
    FreeLines(list->lines);
    delete list;
    list = n;
  }
}

}  // extern "C"
