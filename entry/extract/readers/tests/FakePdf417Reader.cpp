// A stand-in PDF417 reader bound by export number 1. Its answer is the picture file's name:
// "empty.jpg" reads nothing, "full.jpg" fills the whole buffer, "throw.jpg" raises, any other
// name reads "PDF-" followed by the name.
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/ordinals.h"
#include "platform/paths.h"

SUITE_EXPORT int ReadPdf417(const char* imagePath, char* buffer, int size) {
  std::string name = platform::FileNameOf(imagePath);
  if (name == "empty.jpg") return 0;
  if (name == "throw.jpg") throw std::runtime_error("unreadable");
  if (name == "full.jpg") {
    std::memset(buffer, 'A', static_cast<size_t>(size));
    return size;
  }
  std::string text = "PDF-" + name;
  std::strncpy(buffer, text.c_str(), static_cast<size_t>(size - 1));
  return static_cast<int>(text.size());
}

SUITE_ORDINALS({1, "ReadPdf417"})
