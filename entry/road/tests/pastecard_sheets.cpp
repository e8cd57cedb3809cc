/*
 * Renders a paste-card scan with the test kit and saves it where a test will scan it, keeping path
 * and picture together, then lists the file names and box texts the test compares afterwards.
 */
#include "pastecard_sheets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace shelltest {

Sheet MakeSheet(const std::string& path, testkit::PasteCardKind kind, uint32_t seed,
                std::vector<std::string> codes, std::vector<int> blank,
                std::optional<std::string> header) {
  testkit::PasteCardParams p;
  p.kind = kind;
  p.dpi = 300;
  p.seed = seed;
  p.turnDegrees = (seed % 3) * 0.9;  // 0 to 1.8 degrees
  p.jpegQuality = 75;
  p.blankCells = std::move(blank);
  p.headerCode = std::move(header);
  if (codes.empty()) {
    const int cells = testkit::PasteCardColumns(kind) * testkit::PasteCardRows(kind);
    // Seed 3 gives S300, S301 and so on, so sheets of different seeds share no code as long as a
    // card has at most 100 cells.
    for (int k = 0; k < cells; ++k) codes.push_back("S" + std::to_string(seed * 100 + k));
  }
  p.codes = std::move(codes);
  Sheet sheet{path, testkit::MakePasteCard(p)};
  EXPECT_TRUE(testkit::SavePasteCardImage(sheet.scan, sheet.path));
  return sheet;
}

std::set<std::string> Files(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  // With ec a missing folder gives the end iterator instead of an exception, so the set stays
  // empty.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

std::vector<std::string> BoxTexts(const platform::ScriptedPrompter& prompter) {
  std::vector<std::string> texts;
  for (const auto& box : prompter.Shown()) texts.push_back(box.text);
  return texts;
}

}  // namespace shelltest
