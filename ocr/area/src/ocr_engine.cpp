// ocr_engine.cpp - COCREngine: letters, libraries, bringing a page in and laying it out.
#include "area/ocr_engine.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "area/image_file.h"
#include "area/progress_windows.h"
#include "docemit/DocEmit.h"
#include "pagesplit/pagesplit.h"
#include "picturefiles/bmp.h"
#include "platform/paths.h"

namespace area {

using platform::GlobalAlloc;
using platform::GlobalFree;
using platform::GlobalLock;
using platform::GlobalUnlock;
using platform::kGmemMoveable;
using platform::kGmemZeroInit;

// The three tables are numbered independently: 0 is K for the output letter but G for the
// recognition letter. A number outside a table gives 0.
char OutLetterOf(int v) { return v >= 0 && v <= 5 ? "KGBEJH"[v] : 0; }
char RecLetterOf(int v) { return v >= 0 && v <= 4 ? "GBEJK"[v] : 0; }
char FormatLetterOf(int v) { return v >= 0 && v <= 3 ? "SDTU"[v] : 0; }

int CodePageOfLetter(char letter) {
  switch (letter) {
    case 'B': return 950;
    case 'J': return 932;
    case 'H': return 949;
    default: return 936;
  }
}

namespace {

// A dot before the last slash belongs to a folder, so /a.b/page has no extension.
std::string UpperExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A path whose only dot is its first character has no extension.
  if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

// The answer is the 1-based place in the table, 0 for an unknown extension. The order is relied
// on: RemovePageFiles knows BKI as 6.
int ImageTypeOfPath(const std::string& path) {
  static const char* const kTypes[] = {"BMP", "TIF", "TIFF", "PCX", "PNG", "BKI", "JPG", "PDF"};
  const std::string ext = UpperExtension(path);
  for (int i = 0; i < 8; ++i)
    if (ext == kTypes[i]) return i + 1;
  return 0;
}

// Tables follow the extension and columns the letters B, J, H and the rest, so an RTF path with J
// gives 22. Text is 99 whatever the letter, and an unknown extension gives -1.
int ExportFormatCode(const std::string& path, char letter) {
  const std::string ext = UpperExtension(path);
  const int column = letter == 'B' ? 0 : letter == 'J' ? 1 : letter == 'H' ? 2 : 3;
  static const int kPdf[] = {0, 20, 30, 0}, kHtm[] = {4, 21, 31, 1}, kRtf[] = {3, 22, 32, 2}, kXls[] = {6, 23, 33, 5};
  if (ext == "PDF") return kPdf[column];
  if (ext == "HTM") return kHtm[column];
  if (ext == "RTF") return kRtf[column];
  if (ext == "XLS") return kXls[column];
  if (ext == "TXT") return 99;
  return -1;
}

std::string PageFileBase(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// --- libraries -------------------------------------------------------------------------------

EngineLibraries& Libraries() {
  // Filled on the first call and shared from then on. The Korean and Japanese entries are left at
  // their defaults here; BindLibrariesBeside binds those.
  static EngineLibraries libs = [] {
    EngineLibraries l;
    l.chinese.segImg = KX_CHN40_SegImg;
    l.chinese.recog = KX_CHN40_Recog;
    l.chinese.freeSeg = KX_CHN40_FreeSegInfo;
    l.chinese.freeRgn = KX_CHN40_FreeRecogInfo;
    l.grid.extract = GridExtract;
    l.grid.release = GridFree;
    l.latin.init = KX_LATN20_Init;
    l.latin.term = KX_LATN20_Term;
    l.latin.recog = KX_LATN20_RECOGIMG_ENGSTR;
    l.latin.release = KX_LATN20_FREERGNINFO_ENGSTR;
    return l;
  }();
  return libs;
}

void BindLibrariesBeside(const std::string& folder) {
  EngineLibraries& libs = Libraries();
  static bool bound = false;
  if (bound) return;
  // Set before the loading starts, so a library that could not be loaded is not tried again and a
  // later call with another folder has no effect.
  bound = true;
  auto bindSegmenter = [&](SegmenterLibrary& s, const char* dll, const char* prefix) {
    platform::Module* m = platform::LoadModule(folder, dll);
    if (!m) return;
    const std::string p = prefix;
    s.segImg = platform::GetProcAs<SegImgFn>(m, (p + "SegImg").c_str());
    s.recog = platform::GetProcAs<RecogFn>(m, (p + "Recog").c_str());
    s.freeSeg = platform::GetProcAs<FreeSegFn>(m, (p + "FreeSegInfo").c_str());
    s.freeRgn = platform::GetProcAs<FreeRgnFn>(m, (p + "FREERGNINFO").c_str());
  };
  bindSegmenter(libs.korean, "RowSplitK.dll", "KX_KR40_");
  bindSegmenter(libs.japanese, "rowsplitj.dll", "KX_JPN40_");
}

// --- engine ----------------------------------------------------------------------------------

COCREngine::COCREngine(const std::string& dataFolder, char rec, char out, char format)
    : recLetter(rec), outLetter(out), formatLetter(format), dataFolder_(dataFolder) {}

COCREngine::~COCREngine() {
  root_.reset();
  page_.reset();
}

// Drops the regions and the colour frame with the old root and starts one that covers the page.
// Without a page the root stays null, which Layout and Locate test for.
void COCREngine::NewRoot() {
  root_.reset();
  if (page_) root_ = std::make_unique<CImageBound>(0, 0, page_->width, page_->height);
}

int COCREngine::CloseImage() {
  page_.reset();
  root_.reset();
  return 0;
}

// The new page replaces the old one after it has been read in full and its polarity settled, so a
// failed load leaves page and regions standing. pagePath changes earlier, as soon as the extension
// is recognised.
bool COCREngine::LoadPageFile(const std::string& imagePath) {
  const int type = ImageTypeOfPath(imagePath);
  if (type == 0) return false;
  pagePath = imagePath;
  std::unique_ptr<CImageFile> file = ImageFileForPath(imagePath.c_str());
  if (!file) return false;
  auto page = std::make_unique<CPageImage>();
  if (!file->Load(page.get(), 0, 0) || page->width <= 0 || page->height <= 0) return false;
  page->NormalizePolarity();
  page_ = std::move(page);
  NewRoot();
  return true;
}

int COCREngine::OpenImageFile(const std::string& imagePath) {
  CloseImage();
  return LoadPageFile(imagePath) ? kx70::kOk : kx70::kNotOpened;
}

// Takes over the handle: a block refused by the checks here is freed, and a 1-bit block is freed
// once its rows are copied. Callers that still need the picture pass a copy, as DetectOrientation
// does. Success is 1 here, whereas OpenImageFile reports it as kOk.
int COCREngine::OpenImage(HGLOBAL dib) {
  std::string docs;
  if (const char* home = std::getenv("HOME"); home && *home) {
    const std::string d = std::string(home) + "/Documents";
    if (platform::DirectoryExists(d)) docs = platform::Utf8PathToGbk(d);
  }
  // The page handed over in memory is named in the documents folder (or the data folder).
  pagePath = (docs.empty() ? dataFolder_ : docs) + "/kxocrtmp.tif";
  CloseImage();
  if (!dib) return 0;
  auto page = std::make_unique<CPageImage>();
  {
    LockedBlock block(dib);
    if (!block || block.size() < sizeof(BITMAPINFOHEADER)) {
      GlobalFree(dib);
      return 0;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, block.get(), sizeof h);
    if (h.biCompression != BI_RGB) {
      GlobalFree(dib);
      return 0;
    }
    if (h.biBitCount == 1) {
      const int32_t w = h.biWidth, ht = h.biHeight;
      const uint32_t colours = h.biClrUsed ? h.biClrUsed : 2;
      const size_t stride = picturefiles::BmpStride(w, 1);
      const size_t offset = size_t(h.biSize) + size_t(colours) * 4;
      // Checks the block against header, palette and rows before any row is copied. The limit of
      // 32767 keeps the products small, and a negative height, which marks a top-down bitmap, is
      // refused.
      if (w <= 0 || ht <= 0 || w > 32767 || ht > 32767 || colours > 2 || block.size() < offset + stride * size_t(ht)) {
        GlobalFree(dib);
        return 0;
      }
      const size_t rowBytes = (size_t(w) + 7) / 8;
      HGLOBAL plane = GlobalAlloc(kGmemMoveable | kGmemZeroInit, rowBytes * size_t(ht));
      if (!plane) {
        GlobalFree(dib);
        return 0;
      }
      auto* dst = static_cast<uint8_t*>(GlobalLock(plane));
      // The bitmap's rows run from the bottom up and are padded to four bytes, while the plane
      // runs from the top down and pads to the byte. A row 10 pixels wide shrinks from 4 bytes to
      // 2.
      for (int32_t y = 0; y < ht; ++y)
        std::memcpy(dst + size_t(y) * rowBytes, block.get() + offset + size_t(ht - 1 - y) * stride, rowBytes);
      GlobalUnlock(plane);
      page->AttachPlane(plane, w, ht);
      page->bitsPerPixel = 1;
    }
  }
  if (page->bitsPerPixel == 1) {
    GlobalFree(dib);  // the rows live on in the plane
    dib = nullptr;
  }
  if (dib && page->LoadFromDib(dib) != 0) return 0;
  page->NormalizePolarity();
  page_ = std::move(page);
  NewRoot();
  return 1;
}

void COCREngine::PreparePage() {
  if (!page_ || page_->bitsPerPixel == 1) return;
  if (page_->bitsPerPixel == 24 && colourFrame) {
    PlaneRect frame{0, 0, 0, 0};
    page_->BinarizeWithFrame(&frame);
    if ((frame.left || frame.top || frame.right || frame.bottom) && root_ && !root_->colourFrame)
      root_->colourFrame = std::make_unique<PlaneRect>(frame);
    return;
  }
  page_->BinarizeRect(0, 0, page_->width - 1, page_->height - 1);
}

// True means that the 1-bit plane is ready; callers pass that on to Layout, which then skips
// PreparePage. False comes back before any turn, for instance when the skew function is missing,
// and leaves PreparePage to Layout.
bool COCREngine::Deskew(bool loaded) {
  if (!page_) return false;
  if (page_->bitsPerPixel != 1) {
    if (page_->bitsPerPixel == 24 && colourFrame) {
      PlaneRect frame{0, 0, 0, 0};
      page_->BinarizeWithFrame(&frame);
      if (frame.left || frame.top || frame.right || frame.bottom) {
        if (!root_) NewRoot();
        root_->colourFrame = std::make_unique<PlaneRect>(frame);
      }
    } else if (!loaded) {
      // Loading binarised the whole picture the same way.
      page_->Binarize();
    }
  }
  auto skewFn = platform::GetProcAs<SkewFn>(Libraries().pagesplit, "skew");
  if (!skewFn || !page_->plane) return false;
  int run = 0, rise = 0, answer;
  {
    LockedBlock plane(page_->plane);
    if (!plane) return false;
    answer = skewFn(plane.get(), page_->plane, page_->width, page_->height, 300, &run, &rise);
  }
  // Makes rise non-negative and mirrors the slope in both cases: 100 and -3 become 100 and 3,
  // while 100 and 3 become -100 and 3.
  if (rise < 0) {
    rise = -rise;
  } else {
    run = -run;
  }
  // Turns the page when there is a slope and it is at most one in five. With a run of 100, a rise
  // of 20 passes (100 >= 100) and one of 21 does not (100 < 105).
  if (answer == 0 && rise > 0 && std::abs(int64_t(run)) >= 5 * std::abs(int64_t(rise))) {
    const bool oneBit = page_->bitsPerPixel == 1;
    HGLOBAL source = oneBit ? page_->plane : page_->dib;
    const size_t bytes = platform::GlobalSize(source);
    HGLOBAL block = GlobalAlloc(kGmemMoveable | kGmemZeroInit, bytes);
    if (!block) return false;
    page_->ApplySkew(run, rise, 0, 0, page_->width, page_->height, block);
    if (oneBit) {
      LockedBlock from(block), to(page_->plane);
      if (from && to) std::memcpy(to.get(), from.get(), std::min(from.size(), to.size()));
    } else {
      // The turn grows the block to the turned picture.
      const size_t turned = platform::GlobalSize(block);
      HGLOBAL copy = GlobalAlloc(kGmemMoveable, turned);
      if (copy) {
        {
          LockedBlock from(block), to(copy);
          std::memcpy(to.get(), from.get(), turned);
        }
        page_->LoadFromDib(copy);
      }
    }
    GlobalFree(block);
    pageRotated = 1;
  }
  // Regions and colour frame refer to the page before the turn, so they go. For a 24-bit page with
  // colourFrame set, PreparePage below looks for the frame again.
  NewRoot();
  // A grey page holds the binarisation of its whole picture already (made above, or on loading
  // the turned picture), the plane PreparePage would make again.
  if (page_->bitsPerPixel != 8) PreparePage();
  return true;
}

namespace {

// An unknown type counts as horizontal text here, while LocateTypeOfSegType answers -1 and Locate
// drops the region.
int32_t FlagsOfSegType(int32_t type) {
  switch (type) {
    case 1: return kRegionGraphics;
    case 3: return kRegionVertical;
    case 4: return kRegionTable;
    default: return kRegionHorizontal;
  }
}

// The answers use the numbering that SetRegions accepts, so what Locate reports can be handed back
// unchanged: 0 horizontal, 1 vertical, 3 table, 4 graphics.
int LocateTypeOfSegType(int32_t type) {
  switch (type) {
    case 0:
    case 2: return 0;
    case 1: return 4;
    case 3: return 1;
    case 4: return 3;
    default: return -1;
  }
}

// A box wholly off the page comes out inverted: on a width of 100, 120 to 130 becomes 120 to 99.
// Layout and Locate skip such boxes afterwards.
void Clip(int32_t& l, int32_t& t, int32_t& r, int32_t& b, int32_t w, int32_t h) {
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, w - 1);
  b = std::min(b, h - 1);
}

// The edges are inclusive, so a difference below 8 means at most 8 pixels. Text that narrow in
// either direction is treated as a picture; other kinds pass unchanged.
int32_t NarrowTextToGraphics(int32_t flags, int32_t l, int32_t t, int32_t r, int32_t b) {
  if ((flags & kRegionTextKinds) && (r - l < 8 || b - t < 8)) return kRegionGraphics;
  return flags;
}

}  // namespace

int COCREngine::Layout(bool planePrepared) {
  // A root that already has regions is left alone, so a second layout needs NewRoot first.
  if (!page_ || !root_ || root_->ChildCount() > 0) return 0;
  if (!planePrepared) PreparePage();
  platform::Module* lib = Libraries().pagesplit;
  auto segPathFn = platform::GetProcAs<SegPathFn>(lib, "segPath");
  if (!segPathFn || !page_->plane) return 0;
  std::vector<char> folder(std::max<size_t>(260, dataFolder_.size() + 1), 0);
  std::memcpy(folder.data(), dataFolder_.data(), dataFolder_.size());
  SegLink* list;
  {
    LockedBlock plane(page_->plane);
    if (!plane) return 0;
    list = segPathFn(plane.get(), page_->width, page_->height, 300, plainLayout ? 0 : 1, folder.data());
  }
  for (SegLink* n = list; n; n = n->next) {
    Clip(n->left, n->top, n->right, n->bottom, page_->width, page_->height);
    int32_t flags = FlagsOfSegType(n->type);
    if (n->right < n->left || n->bottom < n->top) continue;
    flags = NarrowTextToGraphics(flags, n->left, n->top, n->right, n->bottom);
    root_->AppendRegion(CBox(n->left, n->top, n->right, n->bottom), flags);
  }
  // The list comes from the library and has to go back through its own DelLink.
  auto delLink = platform::GetProcAs<DelLinkFn>(lib, "DelLink");
  if (!delLink) return 0;
  delLink(list);
  root_->SelectChild(0);
  return 1;
}

// Runs the same segmentation as Layout but writes the boxes to the caller's array and adds no
// regions to the root. The list is cut off at capacity, and a page without boxes still returns 1.
int COCREngine::Locate(int capacity, int* count, OCRRegion* regions) {
  if (count) *count = 0;
  if (!page_ || !root_ || !count) return 0;
  PreparePage();
  platform::Module* lib = Libraries().pagesplit;
  auto segPathFn = platform::GetProcAs<SegPathFn>(lib, "segPath");
  if (!segPathFn || !page_->plane) return 0;
  std::vector<char> folder(std::max<size_t>(260, dataFolder_.size() + 1), 0);
  std::memcpy(folder.data(), dataFolder_.data(), dataFolder_.size());
  SegLink* list;
  {
    LockedBlock plane(page_->plane);
    if (!plane) return 0;
    list = segPathFn(plane.get(), page_->width, page_->height, 300, plainLayout ? 0 : 1, folder.data());
  }
  for (SegLink* n = list; n && *count < capacity && regions; n = n->next) {
    Clip(n->left, n->top, n->right, n->bottom, page_->width, page_->height);
    const int type = LocateTypeOfSegType(n->type);
    if (n->right < n->left || n->bottom < n->top || type < 0) continue;
    regions[(*count)++] = OCRRegion{n->left, n->top, n->right, n->bottom, type};
  }
  if (auto delLink = platform::GetProcAs<DelLinkFn>(lib, "DelLink")) delLink(list);
  // The colour frame comes last, if a place is left, as type 5, which SetRegions turns back into a
  // frame.
  if (page_->bitsPerPixel == 24 && colourFrame && root_->colourFrame && *count < capacity && regions) {
    const PlaneRect& f = *root_->colourFrame;
    regions[(*count)++] = OCRRegion{f.left, f.top, f.right, f.bottom, 5};
  }
  return 1;
}

// Replaces all regions of the page. A type outside 0 to 5 is taken as horizontal text, and the
// return value is 0 with or without a page.
int COCREngine::SetRegions(int count, const OCRRegion* regions) {
  if (!page_) return 0;
  NewRoot();
  for (int i = 0; i < count && regions; ++i) {
    OCRRegion r = regions[i];
    Clip(r.left, r.top, r.right, r.bottom, page_->width, page_->height);
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.type == 5) {
      root_->colourFrame = std::make_unique<PlaneRect>(PlaneRect{r.left, r.top, r.right, r.bottom});
      continue;
    }
    static const int32_t kFlags[] = {kRegionHorizontal, kRegionVertical, kRegionLatin, kRegionTable, kRegionGraphics};
    int32_t flags = r.type >= 0 && r.type <= 4 ? kFlags[r.type] : kRegionHorizontal;
    flags = NarrowTextToGraphics(flags, r.left, r.top, r.right, r.bottom);
    root_->AppendRegion(CBox(r.left, r.top, r.right, r.bottom), flags);
  }
  root_->SelectChild(0);
  return 0;
}

namespace {

// Removes the page file and the turned page named after an image (never the image itself).
void RemovePageFiles(const std::string& imagePath) {
  const std::string base = PageFileBase(imagePath);
  platform::RemoveFile(platform::GbkPathToUtf8(base + ".PST"));
  // Type 6 is an image that is itself a BKI file, so this name would be its own.
  if (ImageTypeOfPath(imagePath) != 6) platform::RemoveFile(platform::GbkPathToUtf8(base + ".BKI"));
}

}  // namespace

namespace {

// The text store as the child sends it back: the text, the records, then the ten counters and
// marks in their order of declaration.
bool SendTextStore(int fd, const COCREditor& store, bool classesRegistered) {
  // TakeTextStore reads these by position, so both lists have to change together.
  const int32_t fields[] = {store.lineCount,    store.keepCR,         store.resultFlag,
                            store.loadedFlag,   store.cursor,         store.cursorLine,
                            store.cursorColumn, store.selectionStart, store.selectionEnd,
                            classesRegistered ? 1 : 0};
  const uint64_t sizes[] = {store.text.size(), store.records.size()};
  return platform::SendAll(fd, sizes, sizeof sizes) && platform::SendAll(fd, store.text.data(), store.text.size()) &&
         platform::SendAll(fd, store.records.data(), store.records.size() * sizeof(OCRCharInfo)) &&
         platform::SendAll(fd, fields, sizeof fields);
}

// Reads everything into local variables and touches the store only when all of it has arrived, so
// an interrupted answer leaves the store as it was.
bool TakeTextStore(platform::ChildAnswer& answer, COCREditor& store, bool* classesRegistered) {
  uint64_t sizes[2];
  if (!answer.Read(sizes, sizeof sizes)) return false;
  // A page holds far fewer characters than this; a larger count is not a text store.
  constexpr uint64_t kMaxBytes = uint64_t(1) << 30;
  // Dividing the limit instead of multiplying the count rules out an overflow.
  if (sizes[0] > kMaxBytes || sizes[1] > kMaxBytes / sizeof(OCRCharInfo)) return false;
  std::vector<uint8_t> text(sizes[0]);
  std::vector<OCRCharInfo> records(sizes[1]);
  int32_t fields[10];
  if (!answer.Read(text.data(), text.size()) || !answer.Read(records.data(), records.size() * sizeof(OCRCharInfo)) ||
      !answer.Read(fields, sizeof fields))
    return false;
  store.text = std::move(text);
  store.records = std::move(records);
  store.lineCount = fields[0], store.keepCR = fields[1], store.resultFlag = fields[2], store.loadedFlag = fields[3];
  store.cursor = fields[4], store.cursorLine = fields[5], store.cursorColumn = fields[6];
  store.selectionStart = fields[7], store.selectionEnd = fields[8];
  *classesRegistered = fields[9] != 0;
  return true;
}

}  // namespace

// The child deskews, lays out, recognises and exports the page, then sends the code and the text
// store; the window classes that recognition registers are registered here as well.
bool COCREngine::RecognizeInChild(const std::string& outPath, int* code) {
  // What the child does to the page stays in the child. The second function runs on the receiving
  // side and must read in the order in which the first one sends.
  return platform::RunInChild(
      pageLimits,
      [&](int fd) {
        // Deskew has to run first, since its answer tells Layout whether the plane is ready.
        Layout(deskew && Deskew(true));
        int32_t result = Recognize();
        // A failed export turns success into kNothingRecognised, while an earlier error keeps its
        // own code.
        if (!ExportResult(outPath) && result == kx70::kOk) result = kx70::kNothingRecognised;
        const bool registered = win::GetClassInfoA(nullptr, "OCRPopupWindow", nullptr);
        return platform::SendAll(fd, &result, sizeof result) && SendTextStore(fd, *this, registered);
      },
      [&](platform::ChildAnswer& answer) {
        int32_t result = kx70::kNothingRecognised;
        bool registered = false;
        if (!answer.ReadValue(&result) || !TakeTextStore(answer, *this, &registered)) return false;
        *code = result;
        // Window classes are registered per process, so the child's registration does not reach
        // this one.
        if (registered) {
          win::RegisterChildWindowClass();
          win::RegisterPopupWindowClass();
        }
        return true;
      });
}

int COCREngine::RecognizeFile(const std::string& imagePath, const std::string& outPath) {
  CloseImage();
  if (!LoadPageFile(imagePath)) {
    CloseImage();
    return kx70::kNotOpened;
  }
  RemovePageFiles(imagePath);
  int code = kx70::kNothingRecognised;
  if (!RecognizeInChild(outPath, &code)) {
    // Past its limits the page reads as a page without text, and leaves no page file.
    Reset();
    RemovePageFiles(imagePath);
    ExportResult(outPath);
    code = kx70::kNothingRecognised;
  }
  CloseImage();
  return code;
}

// Recognises in this process, without the child and its limits, and returns the page tree or null.
// An exception ends as null too, with the image closed.
SPage* COCREngine::RecognizeFileToRegions(const std::string& imagePath, const std::string& outPath) {
  try {
    CloseImage();
    if (!LoadPageFile(imagePath)) {
      CloseImage();
      return nullptr;
    }
    RemovePageFiles(imagePath);
    Layout(deskew && Deskew(true));
    const int code = Recognize();
    ExportResult(outPath);
    SPage* page = code == kx70::kOk ? BuildPage(ExportFormatCode(outPath, outLetter)) : nullptr;
    // Has to happen before CloseImage drops the page that holds the resolution.
    if (page && page_) page->resolution = page_->resolution;
    RemovePageFiles(imagePath);
    CloseImage();
    return page;
  } catch (...) {
    CloseImage();
    return nullptr;
  }
}

}  // namespace area
