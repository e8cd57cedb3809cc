// MixedLineSupport.h - the text of a recognition result, for the tests of both libraries.
#pragma once

#include <string>

#include "charlib/records.h"
#include "platform/codepage.h"

namespace segtest {

// The lines of a result as UTF-8, one string per line, characters without spaces.
inline std::vector<std::string> LineTexts(const _regioninfo* result, int codePage) {
  std::vector<std::string> out;
  for (const _regioninfo* r = result; r; r = r->next)
    for (const _lineinfo* l = r->lines; l; l = l->next) {
      std::string bytes;
      for (const _charinfo* c = l->chars; c; c = c->next) {
        if (c->nCand < 1) continue;
        bytes += static_cast<char>(c->code[0] & 0xFF);
        if (c->code[0] >> 8) bytes += static_cast<char>(c->code[0] >> 8);
      }
      out.push_back(platform::ConvertLossy(bytes, codePage, platform::kCpUtf8));
    }
  return out;
}

}  // namespace segtest
