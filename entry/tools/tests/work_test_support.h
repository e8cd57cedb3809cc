// A program folder with finished photos for the export, optimisation and photo-file tests.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "picturefiles/picture.h"
#include "platform/paths.h"
#include "testkit/TestSupport.h"

namespace toolstest {

namespace fs = std::filesystem;

// A head-photo-like JPEG: a light background, a darker oval and, with noise, fine grain that makes
// the file large.
inline picturefiles::Picture Photo(int width, int height, int seed, int noise = 0) {
  picturefiles::Picture p;
  p.Resize(width, height);
  // A fixed seed makes the grain repeatable: equal arguments give equal pixels on each run.
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Scaled so that the oval is the unit circle: at 400x500 its centre is (200, 200) and its
      // half-axes are 100 and 125.
      const double dx = (x - width / 2.0) / (width / 4.0), dy = (y - height / 2.5) / (height / 4.0);
      const bool head = dx * dx + dy * dy < 1;
      uint8_t* px = p.Row(y) + x * 3;
      // Noise 2 gives random() % 5 - 2, so -2 to 2. The cast comes before the subtraction because
      // the generator's values are unsigned.
      const int grain = noise ? int(random() % (2 * noise + 1)) - noise : 0;
      // The seed tints this channel only, so pictures differ even without noise; the background
      // reaches 255 at seed 7, the oval at seed 59.
      px[0] = uint8_t(std::clamp((head ? 80 : 235) + grain + seed * 3, 0, 255));
      px[1] = uint8_t(std::clamp((head ? 110 : 220) + grain, 0, 255));
      px[2] = uint8_t(std::clamp((head ? 170 : 200) - grain, 0, 255));
    }
  return p;
}

inline void WriteJpeg(const std::string& path, const picturefiles::Picture& p, int quality = 90) {
  fs::create_directories(fs::path(path).parent_path());
  if (!picturefiles::SaveJpeg(path, p, quality)) throw std::runtime_error("cannot write " + path);
}

inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  // With an error code, a missing folder gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  // Directory order is unspecified, so sorting lets tests compare whole lists.
  std::sort(out.begin(), out.end());
  return out;
}

// SaveData/qmtt.mdb with one row per name in 命名号.
inline void WriteEntryTable(const std::string& programFolder, const std::vector<std::string>& names) {
  // SQLite creates the database file but not its folder.
  fs::create_directories(programFolder + "/SaveData");
  sqlite3* db = nullptr;
  sqlite3_open((programFolder + "/SaveData/qmtt.mdb").c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE qmtt (\"命名号\" TEXT, \"姓名\" TEXT)", nullptr, nullptr, nullptr);
  for (const std::string& n : names)
    sqlite3_exec(db, ("INSERT INTO qmtt VALUES ('" + n + "', 'x')").c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

inline std::vector<std::string> EntryNames(const std::string& database) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  // Read-only opening doesn't create a missing database; the result is then empty.
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT \"命名号\" FROM qmtt ORDER BY 1", -1, &st, nullptr);
  // Without the table st stays null, the step returns no row and the list stays empty.
  while (sqlite3_step(st) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

}  // namespace toolstest
