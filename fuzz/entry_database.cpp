// The entry database on a hostile template file: opening it, adding a row and renaming it never
// crash, and a file that is no entry database is refused with a message.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "road/EntryDatabase.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  const std::string dir = std::filesystem::temp_directory_path().string() + "/entrydb-seed";
  std::filesystem::create_directories(dir);
  for (int fills : {3, 30}) {
    const std::string path = dir + "/qmtttemp.mdb";
    std::filesystem::remove(path);
    std::string error;
    if (road::CreateDatabaseTemplate(path, fills, error)) {
      std::FILE* f = std::fopen(path.c_str(), "rb");
      FuzzBytes bytes;
      int c;
      while (f && (c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
      if (f) std::fclose(f);
      seeds.push_back(bytes);
    }
  }
  std::filesystem::remove_all(dir);
  seeds.push_back(Bytes("Standard Jet DB\x01\x02"));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile templ("dispPic/qmtttemp.mdb");
  const std::string folder = std::filesystem::path(templ.Path()).parent_path().parent_path().string();
  std::filesystem::remove(folder + "/SaveData/qmtt.mdb");
  std::filesystem::create_directories(folder + "/dispPic");
  templ.Write(data, size);
  road::EntryDatabase db(folder);
  int64_t row = -1;
  const bool written = db.Insert(road::MakeQmttRow("A1", {1, 0, 1, 1}, true, {}, false), &row);
  if (!written) FUZZ_CHECK(!db.Error().empty());
  if (written) (void)db.Rename(row, "UNKNOWPIC001");
  // The road puts a sheet's rows in place of those of the same photo names.
  const bool replaced = db.Replace(road::MakeQmttRow("UNKNOWPIC001", {0}, true, {}, false));
  if (!replaced) FUZZ_CHECK(!db.Error().empty());
  return 0;
}
