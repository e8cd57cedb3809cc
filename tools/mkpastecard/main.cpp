// mkpastecard - draws a scanned paste card for a look or a test run of the entry program.
//
//   mkpastecard --kind 1|2|0 --out sheet.jpg [--truth truth.txt] [--codes codes.txt]
//               [--photos DIR] [--blank N | --blank-cells K,K,...] [--turn DEG] [--shift DX,DY]
//               [--quality Q] [--blur SIGMA] [--noise SIGMA] [--smudge MM] [--dpi DPI]
//               [--header TEXT] [--seed N] [--printed PAGE.png]
//
// --kind: 1 one-inch card, 2 two-inch card, 0 generic card. --out: .jpg (the scan's JPEG), .bmp or
// .png. --codes: UTF-8 codes, one a line in print order. --photos: the folder's JPEG, PNG and BMP
// files, sorted by name, glued in print order (generated portraits beyond them). --blank N leaves
// N cells (chosen by the seed) without a photo. --shift in millimetres. --header: the header's
// code text (UTF-8) in place of the kind's own. --printed: a page printed by cardprint (its PDF
// rasterised at the dpi, as PNG, JPEG or BMP) to glue the photos into and scan, instead of a
// drawn card; --codes then only feeds the truth file. The file formats are those of
// testkit/PasteCard.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "testkit/PasteCard.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: mkpastecard --kind 1|2|0 --out FILE[.jpg|.bmp|.png] [--truth FILE] [--codes FILE]\n"
               "       [--photos DIR] [--blank N | --blank-cells K,K,...] [--turn DEG] [--shift DX,DY]\n"
               "       [--quality Q] [--blur SIGMA] [--noise SIGMA] [--smudge MM] [--dpi DPI]\n"
               "       [--printed PAGE.png]\n"
               "       [--header TEXT] [--seed N]\n");
  return 2;
}

bool Number(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == 0;
}

std::vector<std::string> PictureFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp"))
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  testkit::PasteCardParams params;
  std::string out, truth;
  int blankCount = 0;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string opt = argv[i];
      if (i + 1 >= argc) return Usage();
      const char* value = argv[++i];
      double v = 0;
      if (opt == "--out") {
        out = value;
      } else if (opt == "--truth") {
        truth = value;
      } else if (opt == "--codes") {
        params.codes = testkit::ReadCodesFile(value);
      } else if (opt == "--printed") {
        params.printedPage = value;
        params.generateCodes = false;
      } else if (opt == "--photos") {
        params.photoFiles = PictureFiles(value);
      } else if (opt == "--header") {
        const auto gbk = platform::Utf8ToGbk(value);
        if (!gbk) return Usage();
        params.headerCode = *gbk;
      } else if (opt == "--blank-cells") {
        for (const char* p = value; *p;) {
          char* end = nullptr;
          params.blankCells.push_back(int(std::strtol(p, &end, 10)));
          if (end == p) return Usage();
          p = *end == ',' ? end + 1 : end;
        }
      } else if (opt == "--shift") {
        if (std::sscanf(value, "%lf,%lf", &params.shiftXMm, &params.shiftYMm) != 2) return Usage();
      } else if (!Number(value, v)) {
        return Usage();
      } else if (opt == "--kind") {
        if (v != 0 && v != 1 && v != 2) return Usage();
        params.kind = testkit::PasteCardKind(int(v));
      } else if (opt == "--turn") {
        params.turnDegrees = v;
      } else if (opt == "--quality") {
        params.jpegQuality = int(v);
      } else if (opt == "--blur") {
        params.blurSigma = v;
      } else if (opt == "--noise") {
        params.noiseSigma = v;
      } else if (opt == "--smudge") {
        params.smudgeMm = v;
      } else if (opt == "--dpi") {
        params.dpi = int(v);
      } else if (opt == "--seed") {
        params.seed = uint32_t(v);
      } else if (opt == "--blank") {
        blankCount = int(v);
      } else {
        return Usage();
      }
    }
    if (out.empty()) return Usage();
    if (blankCount > 0) {  // a seeded choice of distinct cells
      const int cells = testkit::PasteCardColumns(params.kind) * testkit::PasteCardRows(params.kind);
      std::vector<int> order(static_cast<size_t>(cells));
      std::iota(order.begin(), order.end(), 0);
      uint64_t state = params.seed * 6364136223846793005ull + 1442695040888963407ull;
      for (int n = cells - 1; n > 0; --n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(order[size_t(n)], order[size_t((state >> 33) % uint64_t(n + 1))]);
      }
      params.blankCells.assign(order.begin(), order.begin() + std::min(blankCount, cells));
    }
    const testkit::PasteCardScan scan = testkit::MakePasteCard(params);
    if (!testkit::SavePasteCardImage(scan, out)) {
      std::fprintf(stderr, "mkpastecard: cannot write %s\n", out.c_str());
      return 1;
    }
    if (!truth.empty() && !testkit::SavePasteCardTruth(scan, truth)) {
      std::fprintf(stderr, "mkpastecard: cannot write %s\n", truth.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkpastecard: %s\n", e.what());
    return 1;
  }
  return 0;
}
