// image_file.cpp - the image-file classes: loading through the reading libraries, saving
// through the DIB kit's writers.
//
//   RasterLoad, CPDFImageFile::Load, NormalizePackedDib
//   SaveTiff, SaveJpeg, CDIBImageFile::Save (1-bit BMP of the plane)
#include "area/image_file.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "area/dib_writers.h"
#include "area/image_utils.h"
#include "convert/convert.h"
#include "pdfraster/pdfraster.h"
#include "picturefiles/bmp.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace area {
namespace {

// Guards g_folder; ImageLibraryFolder returns a copy, so no caller holds a reference while another
// thread sets a new folder.
std::mutex g_folderMutex;
std::string g_folder;

// A reading library of the library folder, loaded at its first use and kept for the life of
// the process: loading it with the picture libraries it brings cost more than reading a page.
// A library that is not found is looked for again at the next load. The table is never
// destroyed, so the libraries stay loaded and held through the process's exit.
platform::Module* ReaderLibrary(const char* name) {
  static std::mutex lock;
  static auto* const loaded = new std::map<std::string, platform::Module*>;  // by folder and name
  const std::string folder = ImageLibraryFolder();
  // The folder is part of the key, so after SetImageLibraryFolder the same name is loaded afresh
  // from the new folder. The newline keeps folder and name from running together.
  const std::string key = folder + '\n' + name;
  // Held across LoadModule, so two threads asking for the same library do not both load it.
  // ImageLibraryFolder has released its own mutex by now, so the two locks are never nested.
  std::lock_guard<std::mutex> guard(lock);
  if (const auto it = loaded->find(key); it != loaded->end()) return it->second;
  platform::Module* module = platform::LoadModule(folder, name);
  if (module) loaded->emplace(key, module);
  return module;
}

// Holds a borrowed pointer and unloads nothing when it goes out of scope; the module belongs to
// the table in ReaderLibrary.
struct Library {
  platform::Module* module = nullptr;
  explicit Library(const char* name) : module(ReaderLibrary(name)) {}
  template <class Fn>
  Fn Get(const char* name) const {
    // A missing library gives a null function as well, so callers need only test the function
    // pointer.
    return module ? platform::GetProcAs<Fn>(module, name) : nullptr;
  }
};

// Takes over h: the caller must not use or free it afterwards. LoadFromDib reports success as 0,
// which is turned into the 1 that Load returns.
int LoadNormalized(CPageImage* page, HGLOBAL h) {
  h = NormalizePackedDib(h);
  if (!h) {
    page->Clear();
    return 0;
  }
  return page->LoadFromDib(h) == 0 ? 1 : 0;
}

// The BMP, TIFF and JPEG classes all load through this one call. When the library or the read
// fails, the page keeps its old content; only a picture that cannot be normalized clears it.
int RasterLoad(const std::string& path, CPageImage* page) {
  if (!page) return 0;
  HGLOBAL h = nullptr;
  {
    Library lib("convert.dll");
    auto read = lib.Get<Bmp2HDIBFn>("Bmp2HDIB");
    if (!read) return 0;
    h = read(0, path.c_str(), 0);
  }
  if (!h) return 0;
  return LoadNormalized(page, h);
}

// A copy of the page as a DIB object: the plane as a 1-bit DIB (palette white, black) for 1-bit
// pages, the page's own DIB otherwise.
DibObject* PageCopy(CPageImage* page) {
  // The caller frees the result with DibFree. Depths other than 1, 8 and 24 give null.
  if (page->GetBitsPerPixel() == 1) {
    HGLOBAL h = nullptr;
    if (!Create1BitDib(&h, page->width, page->height)) return nullptr;
    BITMAPINFOHEADER* header = nullptr;
    uint8_t* bits = nullptr;
    DibObject* copy = nullptr;
    if (GetDibParts(h, &header, &bits)) {
      LockedBlock plane(page->GetPlane());
      // The plane's real size is tested before the copy, so a block too short for the page's
      // dimensions is not read past its end.
      if (plane && plane.size() >= page->PlaneBytes()) {
        PlaneToDibBits(bits, plane.get(), page->width, page->height, header);
        // Undoes the lock that GetDibParts left on h, before the handle is passed on.
        platform::GlobalUnlock(h);
        copy = DibCropHandle(h, nullptr, 0, kDibMemMoveable);
      } else {
        platform::GlobalUnlock(h);
      }
    }
    // Reached on success and failure alike: h was only a step on the way to the DibObject.
    platform::GlobalFree(h);
    return copy;
  }
  if (page->GetBitsPerPixel() == 8 || page->GetBitsPerPixel() == 24)
    return DibCropHandle(page->GetDib(), nullptr, 0, kDibMemMoveable);
  return nullptr;
}

int SaveAs(CPageImage* page, const std::string& path, int format) {
  DibObject* copy = PageCopy(page);
  if (!copy) return 0;
  // The writer gets a UTF-8 path, converted here from the GBK one that the class holds.
  const int ok = DibSave(copy, platform::GbkPathToUtf8(path).c_str(), format, nullptr);
  DibFree(copy);
  return ok;
}

}  // namespace

// An empty folder brings back the default, the folder of the module this code is in. Libraries
// loaded from an earlier folder stay loaded.
void SetImageLibraryFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_folder = folder;
}

std::string ImageLibraryFolder() {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  if (!g_folder.empty()) return g_folder;
  // The address of a function in this module tells ModuleFolder which module to look up.
  return platform::ModuleFolder(reinterpret_cast<const void*>(&SetImageLibraryFolder));
}

// Takes over packed on success and failure, so the caller goes on with the returned handle only.
// What comes out is 1-bit palette, 8-bit grey, 24-bit colour or run-length coded; null means that
// the picture was dropped.
HGLOBAL NormalizePackedDib(HGLOBAL packed) {
  DibObject* dib = DibFromHandle(packed);
  if (!dib) {
    platform::GlobalFree(packed);
    return nullptr;
  }
  DibObject* converted = nullptr;
  // Palette pictures of 4 and 8 bits become 24-bit colour, since their indexes are not grey
  // values; 4-bit grey stays grey and is widened to 8 bits.
  switch (dib->kind) {
    case kDibPal4:
    case kDibPal8:
    case kDib555:
    case kDib565:
    case kDibRgb32: converted = DibToRgb24(dib); break;
    case kDibGray4: converted = DibToGray8(dib); break;
    default: break;
  }
  // A failed conversion leaves dib with its old kind, which the second branch does not accept, so
  // it is freed there.
  if (converted) {
    DibFree(dib);
    dib = converted;
  } else if (dib->kind != kDibPal1 && dib->kind != kDibGray8 && dib->kind != kDibRgb24 && dib->kind != kDibRle4 &&
             dib->kind != kDibRle8) {
    DibFree(dib);  // a conversion that failed
    return nullptr;
  }
  HGLOBAL out = DibToHandle(dib);
  // DibToHandle takes the object over when it succeeds, so it is freed here only on failure.
  if (!out) DibFree(dib);
  return out;
}

int CDIBImageFile::Load(CPageImage* page, int, int) { return RasterLoad(path_, page); }
int CTIFFImageFile::Load(CPageImage* page, int, int) { return RasterLoad(path_, page); }
int CJPGImageFile::Load(CPageImage* page, int, int) { return RasterLoad(path_, page); }

// Loads the first page of the document only.
int CPDFImageFile::Load(CPageImage* page, int, int) {
  if (!page) return 0;
  HGLOBAL h = nullptr;
  {
    Library lib("PdfRaster.dll");
    auto open = lib.Get<PdfProcess5Fn>("process5");
    auto begin = lib.Get<PdfProcess6Fn>("process6");
    auto count = lib.Get<PdfProcess2Fn>("process2");
    auto render = lib.Get<PdfProcess7Fn>("process7");
    auto close = lib.Get<PdfProcess4Fn>("process4");
    auto end = lib.Get<PdfProcess3Fn>("process3");
    // Tested before begin, so a library without these functions is left with nothing started.
    // close and end may be missing and are tested at their calls.
    if (!begin || !open || !count || !render) return 0;
    begin();
    int error = pdfraster::kNotOpened;
    void* doc = open(path_.c_str(), &error, 0, 0);
    if (error == pdfraster::kNotOpened) return 0;
    // With another error code nothing is rendered, but the calls to close and end below still run.
    if (error == pdfraster::kOpened) {
      const int pages = count(doc);
      if (pages >= 1) {
        h = render(doc, 1, 0, 0, 0, 0, &error);
        // error must still read kOpened after rendering; otherwise the picture is freed and the
        // load fails.
        if (error != pdfraster::kOpened && h) {
          platform::GlobalFree(h);
          h = nullptr;
        }
      }
    }
    if (close) close(doc);
    if (end) end();
  }
  if (!h) return 0;
  return LoadNormalized(page, h);
}

int CTIFFImageFile::Save(CPageImage* page, int) {
  if (!page) return 0;
  return SaveAs(page, path_, kDibFormatTiff);
}

int CJPGImageFile::Save(CPageImage* page, int) {
  // JPEG holds grey or colour samples, so 1-bit pages are refused; CTIFFImageFile::Save takes
  // them.
  if (!page || page->GetBitsPerPixel() == 1) return 0;
  return SaveAs(page, path_, kDibFormatJpeg);
}

int CPDFImageFile::Save(CPageImage* page, int) {
  if (!page || page->GetBitsPerPixel() == 1) return 0;
  return SaveAs(page, path_, kDibFormatJpeg);
}

// Writes the 1-bit plane whatever the page's depth, so grey or colour in the page's DIB does not
// reach the file.
int CDIBImageFile::Save(CPageImage* page, int) {
  if (!page || page->width <= 0 || page->height <= 0) return 0;
  const int32_t W = page->width, H = page->height;
  // File rows are padded to four bytes: a width of 20 needs 3 bytes and takes 4. The copy below
  // relies on rowBytes being no larger than S.
  const size_t S = picturefiles::BmpStride(W, 1);
  const size_t rowBytes = page->PlaneRowBytes();
  std::vector<uint8_t> rows;
  try {
    rows.assign(S * size_t(H), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  {
    LockedBlock plane(page->GetPlane());
    if (!plane || plane.size() < page->PlaneBytes()) return 0;
    // The plane starts with its top row and the file with its bottom row. For H = 3, file row 0
    // takes plane row 2.
    for (int32_t r = 0; r < H; ++r)
      std::memcpy(rows.data() + size_t(r) * S, plane.get() + size_t(H - 1 - r) * rowBytes, rowBytes);
  }
  picturefiles::BmpNewFile layout;
  layout.width = int(W);
  layout.height = int(H);
  layout.bits = 1;
  layout.paletteEntries = 2;
  layout.sizeImage = false;
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  picturefiles::MakeBmpHeaders(layout, fileHeader, info);
  // Palette {white, black}: the plane's ink (1) is black, and the file loads back into the
  // same plane.
  const BmpPaletteEntry palette[2] = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
  return picturefiles::WriteBmpFile(platform::GbkPathToUtf8(path_), fileHeader, info, palette,
                                    rows.data())
             ? 1
             : 0;
}

// The extension alone decides, in upper or lower case, not the file's content. PNG can share the
// JPEG class because loading goes through the same RasterLoad. An extension not listed gives null,
// which callers must test.
std::unique_ptr<CImageFile> ImageFileForPath(const char* path) {
  if (!path) return nullptr;
  std::string ext = platform::ExtensionOf(path);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext == ".BMP") return std::make_unique<CDIBImageFile>(path);
  if (ext == ".TIF" || ext == ".TIFF" || ext == ".BKI") return std::make_unique<CTIFFImageFile>(path);
  if (ext == ".PNG" || ext == ".JPG") return std::make_unique<CJPGImageFile>(path);
  if (ext == ".PDF") return std::make_unique<CPDFImageFile>(path);
  return nullptr;
}

}  // namespace area
