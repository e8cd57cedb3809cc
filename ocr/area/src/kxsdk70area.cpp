// kxsdk70area.cpp - the exports of kxsdk70area.dll over the one COCREngine of the process.
#include "area/kxsdk70area.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "area/ocr_engine.h"
#include "area/page_image.h"
#include "area/progress_windows.h"
#include "platform/module.h"
#include "platform/ordinals.h"
#include "platform/paths.h"

// Turns the calls of a C interface into work on one recognition engine held in g_engine.
// KXOCRInit70 has to succeed first: it loads pagesplit, starts the KX_CHN40 library and creates
// the engine. Settings, opening, locating, recognising and exporting then act on that object until
// KXOCRTerm70 destroys it. KXOCRRecognize70 needs an open page, while KXOCRRecognizeFile70 takes a
// path in and a path out in one call. Failures come back as codes, or as 0 or -1 from the calls
// for image handles and orientation. The ordinals jump from 15 to 21, and clients that import by
// number rely on these pairs.
SUITE_ORDINALS({1, "KXOCRInit70"}, {2, "KXOCRTerm70"}, {3, "KXOCRRecognizeFile70"}, {4, "KXOCRSetAttr70"},
               {5, "KXOCRSetPdfPressRatio70"}, {6, "KXOCRSetPdfImageType70"}, {7, "KXOCRSetImageColorInvert70"},
               {8, "KXOCROpenImageFile70"}, {9, "KXOCROpenImage70"}, {10, "KXOCRLocate70"}, {11, "KXOCRRecognize70"},
               {12, "KXOCRGetRecoTxt70"}, {13, "KXOCRExportToFile70"}, {14, "KXOCRCloseImage70"}, {15, "WndProc"},
               {21, "KXOCRGetRecoTxtNum70"}, {22, "KXOCRGetRecoTxt270"}, {23, "KXOCRGetImageOrientation70"})

namespace area {
namespace {

constexpr size_t kMaxDataFolder = 254;

// The application object: the pagesplit module lives as long as the library.
struct KxocrApp {
  platform::Module* pagesplit = nullptr;
  int loaded = 0;
  int loadCount = 0;
  ~KxocrApp() {
    if (pagesplit) platform::FreeModule(pagesplit);
  }
};

// A function-local static is built on first use, so it does not depend on the start-up order of
// other globals; its destructor then frees pagesplit.
KxocrApp& App() {
  static KxocrApp app;
  return app;
}

std::unique_ptr<COCREngine> g_engine;
std::string g_dataFolder;

// Mode 1 gives plainLayout 0 and colourFrame 0, mode 2 gives 0 and 1, and every other value gives
// 1 and 0. The result stays in the engine until the next call that passes a mode.
void SetLayoutMode(COCREngine& e, int mode) {
  e.plainLayout = (mode == 1 || mode == 2) ? 0 : 1;
  e.colourFrame = mode == 2 ? 1 : 0;
}

// Stops C++ exceptions at the C boundary, where a caller could not handle them, and turns them
// into kException.
template <class F>
int Guard(F f) {
  try {
    return f();
  } catch (...) {
    return kx70::kException;
  }
}

}  // namespace

COCREngine* CurrentEngine() { return g_engine.get(); }
int PagesplitLoadCount() { return App().loadCount; }

}  // namespace area

using area::g_engine;
namespace kx70 = area::kx70;

int KXOCRInit70(char* dataDir, int outLang, int recLang, int textFormat) {
  return area::Guard([&] {
    const char out = area::OutLetterOf(outLang), rec = area::RecLetterOf(recLang), fmt = area::FormatLetterOf(textFormat);
    if (!out || !rec || !fmt || !dataDir) return kx70::kBadArgument;
    const std::string folder = dataDir;
    if (folder.size() > area::kMaxDataFolder) return kx70::kNoEngine;
    area::KxocrApp& app = area::App();
    // The module is loaded once per process. A failed load leaves loaded at 0, so the next call
    // tries again; after a success, a later call with another folder keeps the first module.
    if (!app.loaded) {
      app.pagesplit = platform::LoadModule(platform::GbkPathToUtf8(folder), "pagesplit.dll");
      if (!app.pagesplit) return kx70::kNoEngine;
      app.loaded = 1;
      ++app.loadCount;
      area::Libraries().pagesplit = app.pagesplit;
      area::BindLibrariesBeside(platform::ModuleFolder(reinterpret_cast<const void*>(&KXOCRInit70)));
    }
    // KX_CHN40_Init takes a writable char pointer, so it gets a terminated copy instead of the
    // string's own storage.
    std::vector<char> arg(folder.begin(), folder.end());
    arg.push_back(0);
    if (!KX_CHN40_Init(arg.data())) return kx70::kNoEngine;
    area::win::SetModuleInstance(nullptr);
    // The old engine is destroyed before the new one is built, so two never exist at once. If the
    // constructor throws, g_engine stays empty and later calls report kNoEngine.
    g_engine.reset();
    g_engine = std::make_unique<area::COCREngine>(folder, rec, out, fmt);
    area::g_dataFolder = folder;
    return kx70::kOk;
  });
}

int KXOCRTerm70(void) {
  return area::Guard([&] {
    g_engine.reset();
    KX_CHN40_Term();
    return kx70::kOk;
  });
}

// deskew and mode are stored in the engine and outlast this call. pageRotated is cleared on both
// sides, so neither an earlier page nor this one leaves its rotation behind.
int KXOCRRecognizeFile70(char* imagePath, char* outPath, int deskew, int mode) {
  return area::Guard([&]() -> int {
    if (!g_engine) return kx70::kNoEngine;
    if (!imagePath || !outPath) return kx70::kBadArgument;
    g_engine->deskew = deskew;
    area::SetLayoutMode(*g_engine, mode);
    g_engine->pageRotated = 0;
    const int code = g_engine->RecognizeFile(imagePath, outPath);
    g_engine->pageRotated = 0;
    return code;
  });
}

int KXOCRSetAttr70(int outLang, int recLang, int textFormat) {
  const char out = area::OutLetterOf(outLang), rec = area::RecLetterOf(recLang), fmt = area::FormatLetterOf(textFormat);
  if (!out || !rec || !fmt) return kx70::kBadArgument;
  if (!g_engine) return kx70::kNoEngine;
  g_engine->recLetter = rec, g_engine->outLetter = out, g_engine->formatLetter = fmt;
  return kx70::kOk;
}

// Out-of-range ratios are pulled to the nearest limit and not refused: 0 becomes 1 and 250 becomes
// 100.
int KXOCRSetPdfPressRatio70(int ratio) {
  ratio = std::clamp(ratio, 1, 100);
  if (!g_engine) return kx70::kNoEngine;
  g_engine->pdfRatio = ratio;
  return kx70::kOk;
}

int KXOCRSetPdfImageType70(int type) {
  if ((type != 1 && type != 2) || !g_engine) return kx70::kNoEngine;
  g_engine->pdfImageType = type;
  return kx70::kOk;
}

int KXOCRSetImageColorInvert70(int mode) {
  if (mode < -1 || mode > 1) return kx70::kException;
  area::CPageImage::SetColorInvertMode(mode);
  return kx70::kOk;
}

int KXOCROpenImageFile70(char* imagePath) {
  return area::Guard([&]() -> int {
    if (!g_engine) return kx70::kNoEngine;
    if (!imagePath) return kx70::kNotOpened;
    const int code = g_engine->OpenImageFile(imagePath);
    g_engine->pageRotated = 0;
    return code;
  });
}

// Works on a copy, so the caller's block is never altered. Only uncompressed DIBs of 1, 8 or 24
// bits are accepted, and each refusal returns 0.
int KXOCROpenImage70(platform::HGLOBAL dib) {
  try {
    if (!dib || !g_engine) return 0;
    const size_t size = platform::GlobalSize(dib);
    if (size < sizeof(area::BITMAPINFOHEADER)) return 0;
    platform::HGLOBAL copy = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, size);
    if (!copy) return 0;
    {
      area::LockedBlock from(dib), to(copy);
      if (!from || !to) {
        platform::GlobalFree(copy);
        return 0;
      }
      std::memcpy(to.get(), from.get(), size);
      area::BITMAPINFOHEADER h;
      std::memcpy(&h, to.get(), sizeof h);
      const size_t palette = size_t(h.biSize);
      if (h.biCompression != area::BI_RGB || (h.biBitCount != 1 && h.biBitCount != 8 && h.biBitCount != 24)) {
        platform::GlobalFree(copy);
        return 0;
      }
      // A 1-bit DIB whose first colour is black holds ink as 0: the engine's copy is its negative.
      if (h.biBitCount == 1 && size >= palette + 8 && to.get()[palette] == 0) {
        // A biClrUsed of 0 means the full two colours. With a 40-byte header the pixels then start
        // at 40 + 2 * 4 = 48. Inverting them and swapping both palette entries leaves the visible
        // picture unchanged.
        const uint32_t colours = h.biClrUsed ? h.biClrUsed : 2;
        const size_t bitsAt = palette + size_t(std::min<uint32_t>(colours, 2)) * 4;
        for (size_t i = bitsAt; i < size; ++i) to.get()[i] = uint8_t(~to.get()[i]);
        std::swap(to.get()[palette], to.get()[palette + 4]);
        std::swap(to.get()[palette + 1], to.get()[palette + 5]);
        std::swap(to.get()[palette + 2], to.get()[palette + 6]);
      }
    }
    const int ok = g_engine->OpenImage(copy);
    g_engine->pageRotated = 0;
    return ok;
  } catch (...) {
    return 0;
  }
}

int KXOCRLocate70(int maxCount, int* count, OCRRegion* regions, int deskew, int mode) {
  return area::Guard([&] {
    // Cleared before any check, so a caller that ignores the return code still reads zero regions.
    if (count) *count = 0;
    if (!g_engine) return kx70::kNoEngine;
    g_engine->deskew = deskew;
    area::SetLayoutMode(*g_engine, mode);
    // Deskewing comes first so that the regions are located on the page as it stands afterwards.
    if (deskew) g_engine->Deskew();
    g_engine->Locate(maxCount, count, regions);
    return kx70::kOk;
  });
}

int KXOCRRecognize70(int count, OCRRegion* regions) {
  return area::Guard([&]() -> int {
    if (!g_engine) return kx70::kNoEngine;
    if (!g_engine->Page()) return kx70::kNothingRecognised;
    g_engine->SetRegions(count, regions);
    return g_engine->Recognize();
  });
}

// Without an engine this still succeeds, with length 0 and an empty string if the buffer has room.
// A null length is accepted and does nothing; KXOCRGetRecoTxt270 refuses it.
int KXOCRGetRecoTxt70(int* length, char* buffer) {
  if (!length) return kx70::kOk;
  if (!g_engine) {
    if (buffer && *length > 0) buffer[0] = 0;
    *length = 0;
    return kx70::kOk;
  }
  g_engine->GetPlainText(length, buffer);
  return kx70::kOk;
}

int KXOCRGetRecoTxt270(int* length, char* buffer) {
  if (!length || !buffer) return kx70::kBadArgument;
  return KXOCRGetRecoTxt70(length, buffer);
}

int KXOCRGetRecoTxtNum70(int* charCount, int* doubtfulCount) {
  if (!g_engine) return kx70::kNothingRecognised;
  return g_engine->CountResult(charCount, doubtfulCount);
}

int KXOCRExportToFile70(char* path) {
  return area::Guard([&] {
    if (!g_engine) return kx70::kNoEngine;
    if (!path) return kx70::kNothingRecognised;
    return g_engine->ExportResult(path) ? kx70::kOk : kx70::kNothingRecognised;
  });
}

int KXOCRCloseImage70(void) {
  return area::Guard([&] {
    if (g_engine) g_engine->CloseImage();
    return kx70::kOk;
  });
}

int KXOCRGetImageOrientation70(char* imagePath) {
  try {
    if (!g_engine || !imagePath) return -1;
    return g_engine->DetectOrientation(imagePath);
  } catch (...) {
    return -1;
  }
}

long WndProc(void* window, unsigned message, unsigned long wParam, long lParam) {
  return area::win::WindowProcedure(static_cast<area::win::HWND>(window), message, wParam, lParam);
}
