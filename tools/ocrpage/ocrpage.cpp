// ocrpage - recognises one page image into a text or document file through the exports of
// kxsdk70area.dll.
//
//   ocrpage IMAGE OUT [--lang ko|ja|zh-cn|zh-tw|en] [--format txt|pdf|html|rtf|xls] [--data DIR]
//
// The language selects the recogniser and the character set of the output (GBK, Big5,
// Shift-JIS, the Korean code page, GBK for English); a .txt file is UTF-16LE with a byte-order
// mark. The format defaults to OUT's extension (txt when it has none of the five). DIR is the
// engine's data folder (pagesplit.dll, the Korean library's kglyph.db, an optional tessdata/);
// by default the BIN folder beside the engine library, as in photoentry's program folder, or the
// engine library's own folder when there is no BIN.
// Exit status: 0 when text was recognised and written; 6 when the page holds no text (OUT is then
// an empty text file for txt); 73 when OUT could not be written; else the engine's result code.
#include <cstdio>
#include <cstring>
#include <string>

#include "area/kxsdk70area.h"
#include "platform/module.h"
#include "platform/openmp.h"
#include "platform/paths.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ocrpage IMAGE OUT [--lang ko|ja|zh-cn|zh-tw|en] [--format txt|pdf|html|rtf|xls] [--data DIR]\n");
  return 64;
}

struct Language {
  const char* name;
  int outLang;
  int recLang;
};

constexpr Language kLanguages[] = {
    {"zh-cn", 1, 0}, {"zh-tw", 2, 1}, {"en", 3, 2}, {"ja", 4, 3}, {"ko", 5, 4},
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  platform::LimitOpenMpThreads(argv);
  std::string image, out, lang = "zh-cn", format, data;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--lang" || a == "--format" || a == "--data") && i + 1 < argc) {
      (a == "--lang" ? lang : a == "--format" ? format : data) = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (image.empty()) {
      image = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return Usage();
    }
  }
  if (image.empty() || out.empty()) return Usage();
  const Language* language = nullptr;
  for (const Language& l : kLanguages)
    if (lang == l.name) language = &l;
  if (!language) return Usage();
  std::string ext = Lower(platform::ExtensionOf(out));
  if (format.empty()) format = (ext == ".pdf" || ext == ".htm" || ext == ".html" || ext == ".rtf" || ext == ".xls") ? ext.substr(1) : "txt";
  format = Lower(format);
  if (format == "html") format = "htm";
  if (format != "txt" && format != "pdf" && format != "htm" && format != "rtf" && format != "xls") return Usage();
  if (data.empty()) {
    data = platform::ModuleFolder(reinterpret_cast<const void*>(&KXOCRInit70));
    if (platform::DirectoryExists(data + "/BIN")) data += "/BIN";
  }
  // The engine picks the output form by extension: it writes beside OUT and the file is moved.
  const std::string written = out + ".ocrpage." + format;
  std::string dataGbk = platform::Utf8PathToGbk(data), imageGbk = platform::Utf8PathToGbk(image),
              writtenGbk = platform::Utf8PathToGbk(written);
  int code = KXOCRInit70(dataGbk.data(), language->outLang, language->recLang, 2);
  if (code != 0) {
    std::fprintf(stderr, "ocrpage: the engine did not start (%d)\n", code);
    return code;
  }
  code = KXOCRRecognizeFile70(imageGbk.data(), writtenGbk.data(), 1, 0);
  KXOCRTerm70();
  bool wrote = true;
  if (code == 0) {
    wrote = platform::RenameFile(written, out);
  } else if (code == 6 && format == "txt") {
    // A page without text reads as an empty text: the byte-order mark alone.
    platform::RemoveFile(written);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    wrote = f && std::fwrite("\xFF\xFE", 1, 2, f) == 2;
    if (f && std::fclose(f) != 0) wrote = false;
  }
  platform::RemoveFile(written);
  if (!wrote) {
    std::fprintf(stderr, "ocrpage: %s: cannot write the result\n", out.c_str());
    return 73;
  }
  if (code == 6) std::fprintf(stderr, "ocrpage: %s: no text found on the page\n", image.c_str());
  else if (code != 0) std::fprintf(stderr, "ocrpage: %s: result %d\n", image.c_str(), code);
  return code;
}
