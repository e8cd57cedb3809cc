/*
 * Keeps the card-type table in step with its INI file. LoadConfiguration creates the file with
 * defaults when none exists, reads it through one snapshot into a local table, checks card type 0,
 * marks which entries can be used, and only then hands the table over. The writers put single keys
 * through the platform layer's profile calls and stop at the first failure. Reading and writing
 * both build section names with SectionName, so a change there alters what is written and what is
 * found.
 */
#include "CardTypes.h"

#include <cstdio>

#include "platform/paths.h"
#include "platform/profile.h"

namespace imgcalib {

namespace {

constexpr const char kCountSection[] = "CardType Num";
constexpr const char kCountKey[] = "card_type_num";
constexpr int kDefaultCardTypes = 8;

struct DefaultRect {
  int left, top, width, height;
};
constexpr DefaultRect kWholeIr = {0, 0, 1480, 1114};
constexpr DefaultRect kWholeWh = {0, 0, 1060, 800};
// Card type 1 crops inside the whole sizes above: 370 + 1100 = 1470 of 1480 for infrared, 265 +
// 786 = 1051 of 1060 for white light.
constexpr DefaultRect kType1Ir = {370, 0, 1100, 768};
constexpr DefaultRect kType1Wh = {265, 0, 786, 550};

std::string SectionName(int cardType, Light light) {
  char name[40];
  std::snprintf(name, sizeof name, "CardType%d_%s", cardType, light == kInfrared ? "IR" : "WH");
  return name;
}

bool WriteInt(const std::string& section, const char* key, int value, const std::string& path) {
  const std::string text = std::to_string(value);
  return platform::WritePrivateProfileString(section.c_str(), key, text.c_str(), path);
}

bool WriteSection(const std::string& path, int cardType, Light light, const DefaultRect& r,
                  int rotate) {
  const std::string section = SectionName(cardType, light);
  bool ok = WriteInt(section, "left", r.left, path) && WriteInt(section, "top", r.top, path) &&
            WriteInt(section, "width", r.width, path) &&
            WriteInt(section, "height", r.height, path) &&
            WriteInt(section, "rotate180", rotate, path) && WriteInt(section, "gain", 0, path) &&
            WriteInt(section, "offset", 0, path);
  return ok && platform::WritePrivateProfileString(section.c_str(), "enhance", "0", path);
}

// The cast keeps the low 16 bits, so 65535 in the file reads as -1, and a count of 40000 turns
// negative and is refused.
int16_t ReadShort(const platform::ProfileSnapshot& file, const std::string& section,
                  const char* key) {
  return static_cast<int16_t>(file.GetInt(section.c_str(), key, 0));
}

bool InsideType0(const CardTypeEntry& e, const CardTypeEntry& type0) {
  return e.width > 0 && e.height > 0 && e.left >= 0 && e.top >= 0 &&
         int{e.left} + e.width <= type0.width && int{e.top} + e.height <= type0.height;
}

}  // namespace

std::string ConfigurationPath(const std::string& folder) {
  return folder.empty() ? std::string("ZDV_Image_Process.ini") : folder + "/ZDV_Image_Process.ini";
}

bool WriteDefaultConfiguration(const std::string& path) {
  bool ok = WriteInt(kCountSection, kCountKey, kDefaultCardTypes, path);
  for (int type = 0; type < kDefaultCardTypes && ok; ++type) {
    const int rotate = (type == 1 || type == 2) ? 1 : 0;
    ok = WriteSection(path, type, kInfrared, type == 1 ? kType1Ir : kWholeIr, rotate) &&
         WriteSection(path, type, kWhite, type == 1 ? kType1Wh : kWholeWh, rotate);
  }
  return ok;
}

bool LoadConfiguration(const std::string& path, CardTypeTable& table) {
  // Cleared first, so a false return leaves count at 0, which the exports test before they index
  // the table.
  table = CardTypeTable{};
  if (!platform::FileExists(path)) WriteDefaultConfiguration(path);
  // Read once: a file may declare up to 32767 card types of sixteen keys each.
  const platform::ProfileSnapshot file(path);
  const int count = ReadShort(file, kCountSection, kCountKey);
  if (count <= 1) return false;
  CardTypeTable read;
  read.count = count;
  read.entries.resize(static_cast<size_t>(count) * 2);
  for (int type = 0; type < count; ++type) {
    for (Light light : {kInfrared, kWhite}) {
      const std::string section = SectionName(type, light);
      // A missing section reads as zeros, the defaults the entry already holds.
      if (!file.HasSection(section.c_str())) continue;
      CardTypeEntry& e = read.At(type, light);
      e.left = ReadShort(file, section, "left");
      e.top = ReadShort(file, section, "top");
      e.width = ReadShort(file, section, "width");
      e.height = ReadShort(file, section, "height");
      e.rotate180 = ReadShort(file, section, "rotate180");
      e.gain = ReadShort(file, section, "gain");
      e.offset = ReadShort(file, section, "offset");
      e.enhance = ReadShort(file, section, "enhance");
    }
  }
  // Card type 0 sets the bounds for the other types, so it is checked before InsideType0 compares
  // against it.
  for (Light light : {kInfrared, kWhite}) {
    const CardTypeEntry& t0 = read.At(0, light);
    if (t0.left != 0 || t0.top != 0 || t0.width <= 0 || t0.height <= 0) return false;
  }
  for (int type = 0; type < count; ++type) {
    for (Light light : {kInfrared, kWhite}) {
      CardTypeEntry& e = read.At(type, light);
      // An entry that fails is only marked: the load still succeeds, and zdv_image_process answers
      // -3 for that type and light.
      e.usable = InsideType0(e, read.At(0, light));
    }
  }
  table = std::move(read);
  return true;
}

}  // namespace imgcalib
