// A stand-in for the area OCR engine: "recognises" a picture by writing the UTF-16LE text of
// the file fake_ocr_text.txt (UTF-8, beside the result file) into the result file.
// No such file: no text recognised (6). An extension other than .bmp/.jpg: 2.
#include <fstream>
#include <sstream>
#include <string>

#include "platform/codepage.h"
#include "platform/ordinals.h"
#include "platform/paths.h"
#include "platform/records.h"

namespace {
bool g_engine = false;
}

SUITE_EXPORT int KXOCRInit70(const char* dataDir, int outLang, int recLang, int textFormat) {
  if (!dataDir || outLang != 1 || recLang != 0 || textFormat != 2) return 13;
  g_engine = true;
  return 0;
}

SUITE_EXPORT int KXOCRRecognizeFile70(const char* imagePath, const char* outPath, int deskew,
                                      int mode) {
  if (!g_engine || deskew != 1 || mode != 0) return 11;
  std::string ext = platform::ExtensionOf(imagePath);
  if (ext != ".bmp" && ext != ".jpg") return 2;
  std::string out = platform::GbkPathToUtf8(outPath);
  auto text = platform::ReadWholeFile(platform::FolderOf(out) + "/fake_ocr_text.txt");
  if (!text) return 6;
  auto utf16 = platform::Utf8ToUtf16(std::string(text->begin(), text->end()));
  if (!utf16) return 6;
  std::string bytes = "\xFF\xFE" + platform::Utf16ToLeBytes(*utf16);
  return platform::WriteFileAtomic(out, bytes.data(), bytes.size()) ? 0 : 4;
}

SUITE_EXPORT int KXOCRTerm70() {
  g_engine = false;
  return 0;
}
