// pastecard_sheets.h - what the paste-card tests of the road and of the window share: generated
// sheets saved where a test scans them, the names in a folder, the texts of the boxes shown.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "testkit/PasteCard.h"

namespace shelltest {

struct Sheet {
  std::string path;
  testkit::PasteCardScan scan;
};

// A sheet of kind at 300 dpi, turned (seed % 3) * 0.9 degrees, with JPEG quality 75, saved at
// path (its format by the extension). Empty codes give every cell "S<seed * 100 + cell>".
Sheet MakeSheet(const std::string& path, testkit::PasteCardKind kind, uint32_t seed,
                std::vector<std::string> codes = {}, std::vector<int> blank = {},
                std::optional<std::string> header = std::nullopt);

// The names in dir (none for a missing folder).
std::set<std::string> Files(const std::string& dir);

// The text of every box the prompter showed, in order.
std::vector<std::string> BoxTexts(const platform::ScriptedPrompter& prompter);

}  // namespace shelltest
