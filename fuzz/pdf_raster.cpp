// PDF documents through PdfRaster.dll: opening, counting and rendering the first page.
#include "DibChecks.h"
#include "pdfraster/pdfraster.h"

namespace {

// A one-page document of 72 x 36 points with a filled rectangle.
FuzzBytes SmallPdf() {
  std::string body = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  // An object's number is its place in the order of these calls, since the offset is pushed before
  // offsets.size() is used. The references 2 0 R, 3 0 R and 4 0 R depend on that order.
  auto obj = [&](const std::string& text) {
    offsets.push_back(body.size());
    body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
  };
  const std::string content = "0 0 0 rg 10 10 30 10 re f";
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 36] /Contents 4 0 R >>");
  obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const size_t xref = body.size();
  // The table has five entries: the free entry 0 and the four objects. Each must be exactly 20
  // bytes, here 10 digits, a space, 5 digits, a space, the letter, a space and the newline.
  body += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    body += line;
  }
  body += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return FuzzBytes(body.begin(), body.end());
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() { return {SmallPdf()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile file("in.pdf");
  file.Write(data, size);
  process6();
  int error = -1;
  void* doc = process5(file.Path().c_str(), &error, 0, 0);
  FUZZ_CHECK(error == pdfraster::kOpened || error == pdfraster::kNotOpened);
  // The handle and the error code must tell the same story, as the rest of the run goes by the
  // handle alone.
  FUZZ_CHECK((doc != nullptr) == (error == pdfraster::kOpened));
  if (doc) {
    const int pages = process2(doc);
    FUZZ_CHECK(pages >= 0);
    platform::HGLOBAL h = process7(doc, 1, 0, 0, 0, 0, &error);
    FUZZ_CHECK((h != nullptr) == (error == pdfraster::kOpened));
    if (h) {
      CheckPackedDib(h);
      LoadPageAndCheck(h);
    }
    // Pages count from 1, so pages + 1 is the first number past the end; a document of 2 pages is
    // asked for page 3.
    FUZZ_CHECK(process7(doc, pages + 1, 0, 0, 0, 0, &error) == nullptr && error == pdfraster::kNoPage);
    process4(doc);
  }
  process3();
  return 0;
}
