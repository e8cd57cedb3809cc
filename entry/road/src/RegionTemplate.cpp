// RegionTemplate.cpp - "regionrect.ini" read and written through the profile functions, and the
// scaling and shifting of region stores.
#include "road/RegionTemplate.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/profile.h"

namespace road {

namespace {

// Moves region stores to and from an ini file and derives new stores from old ones by copying,
// scaling or shifting. Loading clears the store, reads the "pic" section, then reads as many
// numbered sections as each count there allows; saving writes the same layout through one Writer,
// whose Commit gives the result. Section numbers start at 1 while store indexes start at 0.
// MapRegions and ShiftRegions both work from a CopyRegions snapshot, because they empty lists in
// the store they fill. FormatAngle and ParseAngle are the two ends of the angle's text form.
int Int(const char* section, const char* key, int defaultValue, const std::string& file) {
  return platform::GetPrivateProfileInt(section, key, defaultValue, file);
}
// A missing or negative count becomes 0 and a large one is cut to cap, so a damaged file cannot
// make the load loops run on.
int Count(const char* key, int cap, const std::string& file) {
  return std::clamp(Int("pic", key, 0, file), 0, cap);
}
// Missing keys read as 0, so an absent section gives an all-zero rectangle, which AllZero treats
// as not set.
Rect32 ReadRect(const std::string& section, const std::string& file) {
  const char* s = section.c_str();
  return {Int(s, "x1", 0, file), Int(s, "y1", 0, file), Int(s, "x2", 0, file),
          Int(s, "y2", 0, file)};
}
Point32 ReadPoint(const std::string& section, const std::string& file) {
  return {Int(section.c_str(), "x", 0, file), Int(section.c_str(), "y", 0, file)};
}

// The keys of a template go to the file as one write: a template holds up to a few thousand keys,
// and a write of each key alone would read, rewrite and flush the whole file for every one.
class Writer {
 public:
  explicit Writer(const std::string& file) : batch_(file) {}
  void Put(const std::string& section, const char* key, const std::string& value) {
    // Write stands before ok_ so that it still runs after an earlier failure; one failed key keeps
    // ok_ false for good.
    ok_ = batch_.Write(section.c_str(), key, value.c_str()) && ok_;
  }
  void Put(const std::string& section, const char* key, long long value) {
    Put(section, key, std::to_string(value));
  }
  void Rect(const std::string& section, const Rect32& r) {
    Put(section, "x1", r.left);
    Put(section, "y1", r.top);
    Put(section, "x2", r.right);
    Put(section, "y2", r.bottom);
  }
  void Point(const std::string& section, const Point32& p) {
    Put(section, "x", p.x);
    Put(section, "y", p.y);
  }
  // The batch is committed even if a Put failed, but the caller then still gets false.
  bool Commit() { return batch_.Commit() && ok_; }

 private:
  platform::ProfileBatch batch_;
  bool ok_ = true;
};

bool AllZero(const Rect32& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// Multiplies in 64 bits before dividing, so the product cannot overflow, and drops the fraction:
// 301 mapped from width 1654 to 827 is 150.5 and gives 150. The divisor w must not be 0.
int32_t Scale(int32_t c, unsigned width, int64_t w) {
  return static_cast<int32_t>((int64_t(c) * int64_t(width)) / w);
}

}  // namespace

// Writes plain decimals for exponents from -5 to 14 and E notation outside that range. NaN,
// infinity and both zeros give "0".
std::string FormatAngle(double degrees) {
  if (!std::isfinite(degrees) || degrees == 0) return "0";
  // The fewest significant digits (at most 17) that read back as the same double.
  char digits[40] = {};
  // Trying short forms first keeps 0.1 as "1e-01" instead of a long tail of digits. The loop ends
  // at 17 because that many digits identify any double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(digits, sizeof digits, "%.*e", precision - 1, degrees);
    if (std::strtod(digits, nullptr) == degrees) break;
  }
  // digits: [-]d[.ddd]e±XX
  std::string text(digits);
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const int exponent = std::atoi(text.c_str() + e + 1);
  const bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  // Figures holds the digits without point or trailing zeros; the exponent alone decides where the
  // point goes back in.
  std::string figures;
  for (char c : mantissa)
    if (c != '.') figures += c;
  while (figures.size() > 1 && figures.back() == '0') figures.pop_back();
  std::string out = negative ? "-" : "";
  // 0.000001 has exponent -6 and becomes "1E-6", while 0.00001 with exponent -5 is still written
  // out.
  if (exponent < -5 || exponent >= 15) {
    out += figures.substr(0, 1);
    if (figures.size() > 1) out += "." + figures.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    // For 0.0125 the figures are 125 and the exponent is -2, so one zero goes between the point
    // and the figures.
    out += "0." + std::string(size_t(-exponent - 1), '0') + figures;
  } else {
    // The number of digits before the point. For 100 the figures are just "1" and whole is 3, so
    // two zeros are added back; for 12.5 whole is 2 and "125" splits into "12" and "5".
    const size_t whole = size_t(exponent) + 1;
    if (figures.size() <= whole) {
      out += figures + std::string(whole - figures.size(), '0');
    } else {
      out += figures.substr(0, whole) + "." + figures.substr(whole);
    }
  }
  return out;
}

// Reads the leading number and ignores what follows it, so "1.5 x" gives 1.5. Text without a
// number, an out-of-range value, infinity and NaN all give 0.
double ParseAngle(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // from_chars skips neither blanks nor a plus sign, so both are passed over by hand.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                         std::chars_format::general);
  (void)end;
  if (ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

// Replaces the store's contents and all flags. Missing show flags default to 1, so a sparse file
// shows every region. The result is 1 in every case, so it tells nothing about whether the file
// had any content.
int LoadRegionTemplate(const std::string& file, CHeadRegion& store, RegionFlags& flags) {
  // The Add calls below append, so without this a second load would pile up on the first.
  store.ClearAll();
  store.width = Int("pic", "width", 0, file);
  store.height = Int("pic", "height", 0, file);
  flags.showTitle = Int("pic", "showTitle", 1, file);
  flags.showTableBar = Int("pic", "showTableBar", 1, file);
  flags.isHaveTableBar = Int("pic", "isHaveTableBar", 1, file);
  flags.showBK = Int("pic", "showBK", 1, file);
  flags.showUnit = Int("pic", "showUnit", 1, file);
  flags.showHead = Int("pic", "showHead", 1, file);
  flags.showBar = Int("pic", "showBar", 1, file);
  flags.showLocateFlag = Int("pic", "showLocateFlag", 1, file);
  flags.showIdCard = Int("pic", "showIdCard", 1, file);
  flags.showFillFlag = Int("pic", "showFillFlag", 1, file);
  store.angle = ParseAngle(platform::ProfileString("pic", "angle", "0", file, 64));
  store.squarewidth = Int("pic", "squarewidth", 0, file);
  store.greyoffset = Int("pic", "greyoffset", 0, file);
  store.SetTitleRect(ReadRect("rectTitle", file));
  store.SetTableBarRect(ReadRect("rectTableBar", file));
  store.SetBackgroundRect(ReadRect("rectBK", file));

  const int locate = Count("locatePointCount", CHeadRegion::kLocateCapacity, file);
  for (int i = 1; i <= locate; ++i)
    store.AddLocatePoint(ReadPoint("locatePoint" + std::to_string(i), file));
  // This count also governs the fillSquareWandH sections, which have none of their own, so each
  // point gets one frame position under the same number.
  const int fill = Count("fillPointCount", CHeadRegion::kFillCapacity, file);
  for (int i = 1; i <= fill; ++i) store.AddFillPoint(ReadPoint("fillPoint" + std::to_string(i), file));
  for (int i = 1; i <= fill; ++i)
    store.AddFillFramePos(ReadPoint("fillSquareWandH" + std::to_string(i), file));

  const int units = Count("unitCount", kMaxTemplateRects, file);
  for (int i = 1; i <= units; ++i) store.AddUnitRect(ReadRect("unitRect" + std::to_string(i), file));
  const int heads = Count("headCount", kMaxTemplateRects, file);
  for (int i = 1; i <= heads; ++i) store.AddHeadRect(ReadRect("headRect" + std::to_string(i), file));
  const int bars = Count("barCount", kMaxTemplateRects, file);
  for (int i = 1; i <= bars; ++i) store.AddBarRect(ReadRect("barRect" + std::to_string(i), file));
  const int cards = Count("idcardCount", kMaxTemplateRects, file);
  for (int i = 1; i <= cards; ++i)
    store.AddIdCardRect(ReadRect("idcardRect" + std::to_string(i), file));
  return 1;
}

// Returns false if any key or the final commit failed. The flags are normalised to 0 or 1 on the
// way out.
bool SaveRegionTemplate(const std::string& file, const CHeadRegion& s, const RegionFlags& f,
                        bool tableBarChosen, bool calibrated) {
  Writer w(file);
  // Going through unsigned means no minus sign can reach the file.
  w.Put("pic", "width", int64_t(unsigned(s.width)));
  w.Put("pic", "height", int64_t(unsigned(s.height)));
  w.Put("pic", "showLocateFlag", f.showLocateFlag ? 1 : 0);
  w.Put("pic", "showIdCard", f.showIdCard ? 1 : 0);
  w.Put("pic", "showFillFlag", f.showFillFlag ? 1 : 0);
  w.Put("pic", "showTitle", f.showTitle ? 1 : 0);
  w.Put("pic", "showTableBar", f.showTableBar ? 1 : 0);
  w.Put("pic", "showBK", f.showBK ? 1 : 0);
  w.Put("pic", "showUnit", f.showUnit ? 1 : 0);
  w.Put("pic", "showHead", f.showHead ? 1 : 0);
  w.Put("pic", "showBar", f.showBar ? 1 : 0);
  w.Rect("rectTitle", s.GetTitleRect());
  // isHaveTableBar is worked out afresh from three conditions; the field of that name in the flags
  // is not consulted.
  const bool tableBar = !AllZero(s.GetTableBarRect()) && f.showTableBar && tableBarChosen;
  w.Put("pic", "isHaveTableBar", tableBar ? 1 : 0);
  w.Rect("rectTableBar", s.GetTableBarRect());
  w.Rect("rectBK", s.GetBackgroundRect());

  w.Put("pic", "locatePointCount", s.LocatePointCount());
  for (unsigned i = 0; i < s.LocatePointCount(); ++i) {
    Point32 p;
    s.LocatePointAt(i, p);
    w.Point("locatePoint" + std::to_string(i + 1), p);
  }
  w.Put("pic", "fillPointCount", s.GetFillPointCount());
  for (unsigned i = 0; i < s.GetFillPointCount(); ++i) {
    Point32 p;
    s.GetFillPoint(i, p);
    w.Point("fillPoint" + std::to_string(i + 1), p);
  }
  for (unsigned i = 0; i < s.GetFillPointCount(); ++i) {
    Point32 p;
    s.GetFillFramePos(i, p);
    w.Point("fillSquareWandH" + std::to_string(i + 1), p);
  }
  w.Put("pic", "idcardCount", s.GetIdCardCount());
  for (unsigned i = 0; i < s.GetIdCardCount(); ++i)
    w.Rect("idcardRect" + std::to_string(i + 1), s.GetIdCardRect(i));
  // An uncalibrated sheet gets "0", whatever angle the store holds.
  w.Put("pic", "angle", calibrated ? FormatAngle(s.angle) : std::string("0"));
  w.Put("pic", "squarewidth", s.squarewidth);
  // This value is fixed and does not come from the store's greyoffset.
  w.Put("pic", "greyoffset", 58);

  w.Put("pic", "unitCount", s.GetUnitCount());
  for (unsigned i = 0; i < s.GetUnitCount(); ++i) {
    const std::string section = "unitRect" + std::to_string(i + 1);
    const Rect32 r = s.GetUnitRect(i);
    w.Rect(section, r);
    // The number of fill points in the unit is stored beside its rectangle, with the unit number
    // in the key too: unitRect3 holds uofp3. UnitFillCounts reads it back.
    w.Put(section, ("uofp" + std::to_string(i + 1)).c_str(), FillPointsInside(s, r));
  }
  w.Put("pic", "headCount", s.GetHeadCount());
  for (unsigned i = 0; i < s.GetHeadCount(); ++i)
    w.Rect("headRect" + std::to_string(i + 1), s.GetHeadRect(i));
  w.Put("pic", "barCount", s.GetBarCount());
  for (unsigned i = 0; i < s.GetBarCount(); ++i)
    w.Rect("barRect" + std::to_string(i + 1), s.GetBarRect(i));
  return w.Commit();
}

// Gives exactly unitCount entries, with 0 for a missing key. Each is held to the file's own fill
// point total, since a unit cannot contain more points than there are.
std::vector<int> UnitFillCounts(const std::string& file, unsigned unitCount) {
  const int fill = Count("fillPointCount", CHeadRegion::kFillCapacity, file);
  std::vector<int> counts;
  for (unsigned i = 1; i <= unitCount; ++i) {
    const std::string section = "unitRect" + std::to_string(i);
    const std::string key = "uofp" + std::to_string(i);
    counts.push_back(std::clamp(Int(section.c_str(), key.c_str(), 0, file), 0, fill));
  }
  return counts;
}

// Points on an edge do not count: in the rectangle 10, 10, 20, 20 the point (10, 15) is outside
// and (11, 15) inside. Where units overlap, a shared point counts for each of them.
int FillPointsInside(const CHeadRegion& s, const Rect32& r) {
  int n = 0;
  for (unsigned j = 0; j < s.GetFillPointCount(); ++j) {
    Point32 p;
    s.GetFillPoint(j, p);
    if (p.x > r.left && p.y > r.top && p.x < r.right && p.y < r.bottom) ++n;
  }
  return n;
}

void CopyRegions(const CHeadRegion& from, CHeadRegion& to) {
  // Copying a store onto itself would otherwise clear it before anything was read.
  if (&from == &to) return;
  to.ClearAll();
  to.width = from.width;
  to.height = from.height;
  to.angle = from.angle;
  to.squarewidth = from.squarewidth;
  to.greyoffset = from.greyoffset;
  to.SetTitleRect(from.GetTitleRect());
  to.SetTableBarRect(from.GetTableBarRect());
  to.SetBackgroundRect(from.GetBackgroundRect());
  for (unsigned i = 0; i < from.GetUnitCount(); ++i) to.AddUnitRect(from.GetUnitRect(i));
  for (unsigned i = 0; i < from.GetHeadCount(); ++i) to.AddHeadRect(from.GetHeadRect(i));
  for (unsigned i = 0; i < from.GetBarCount(); ++i) to.AddBarRect(from.GetBarRect(i));
  for (unsigned i = 0; i < from.GetIdCardCount(); ++i) to.AddIdCardRect(from.GetIdCardRect(i));
  for (unsigned i = 0; i < from.LocatePointCount(); ++i) {
    Point32 p;
    from.LocatePointAt(i, p);
    to.AddLocatePoint(p);
    // Value and point are added in the same pass so that both keep the same index.
    to.AddLocateValue(from.LocateValueAt(i));
  }
  for (unsigned i = 0; i < from.GetFillPointCount(); ++i) {
    Point32 p;
    from.GetFillPoint(i, p);
    to.AddFillPoint(p);
    to.AddFillValue(from.GetFillValue(i));
    from.GetFillFramePos(i, p);
    to.AddFillFramePos(p);
  }
}

// Scales by the ratio of widths alone, in both directions, so shapes keep their proportions; the
// source height plays no part. Returns 0 if a rectangle had to be cut at the new height, otherwise
// 1.
int MapRegions(const CHeadRegion& source, CHeadRegion& target, unsigned width, unsigned height) {
  // The source is copied first: it may be the target.
  CHeadRegion from;
  CopyRegions(source, from);
  // A source without a width would divide by zero, so 1 stands in for it.
  const int64_t W = from.width == 0 ? 1 : int64_t(from.width);
  int result = 1;
  auto rect = [&](Rect32 r) {
    r = {Scale(r.left, width, W), Scale(r.top, width, W), Scale(r.right, width, W),
         Scale(r.bottom, width, W)};
    // Compared in 64 bits because height is unsigned: in a plain comparison a negative top would
    // turn into a huge number and be cut. For a source width of 1000 and a target of 500 by 600, a
    // bottom of 1400 scales to 700 and is cut to 600.
    if (int64_t(r.top) > int64_t(height)) {
      r.top = int32_t(height);
      result = 0;
    }
    if (int64_t(r.bottom) > int64_t(height)) {
      r.bottom = int32_t(height);
      result = 0;
    }
    return r;
  };
  auto point = [&](Point32 p) {
    const double k = double(width) / double(W);
    // The clamp comes before the cast, since converting a double outside the int32 range is
    // undefined. Points are not cut at the height and do not affect the result.
    return Point32{int32_t(std::clamp(std::trunc(p.x * k), -2147483648.0, 2147483647.0)),
                   int32_t(std::clamp(std::trunc(p.y * k), -2147483648.0, 2147483647.0))};
  };
  target.ClearAll();
  target.width = int(width);
  target.height = int(height);
  target.angle = from.angle;
  target.squarewidth = from.squarewidth;
  target.greyoffset = from.greyoffset;
  target.SetTitleRect(rect(from.GetTitleRect()));
  target.SetTableBarRect(rect(from.GetTableBarRect()));
  target.SetBackgroundRect(rect(from.GetBackgroundRect()));
  for (unsigned i = 0; i < from.LocatePointCount(); ++i) {
    Point32 p;
    from.LocatePointAt(i, p);
    target.AddLocatePoint(point(p));
    target.AddLocateValue(from.LocateValueAt(i));
  }
  for (unsigned i = 0; i < from.GetFillPointCount(); ++i) {
    Point32 p;
    from.GetFillPoint(i, p);
    target.AddFillPoint(point(p));
    target.AddFillValue(from.GetFillValue(i));
    from.GetFillFramePos(i, p);
    // Frame positions are carried over unscaled.
    target.AddFillFramePos(p);
  }
  for (unsigned i = 0; i < from.GetIdCardCount(); ++i) target.AddIdCardRect(rect(from.GetIdCardRect(i)));
  for (unsigned i = 0; i < from.GetUnitCount(); ++i) target.AddUnitRect(rect(from.GetUnitRect(i)));
  for (unsigned i = 0; i < from.GetHeadCount(); ++i) target.AddHeadRect(rect(from.GetHeadRect(i)));
  for (unsigned i = 0; i < from.GetBarCount(); ++i) target.AddBarRect(rect(from.GetBarRect(i)));
  return result;
}

// Moves the rectangles by whole pixels, dropping fractions toward zero, so -2.7 moves by -2. The
// result is 1 in every case.
int ShiftRegions(CHeadRegion& store, double dx, double dy) {
  const int32_t x = int32_t(std::clamp(std::trunc(dx), -1e9, 1e9));
  const int32_t y = int32_t(std::clamp(std::trunc(dy), -1e9, 1e9));
  auto add = [](int32_t a, int32_t b) {
    // The sum is formed in 64 bits and stops at the int32 limits instead of wrapping round.
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
  };
  auto move = [&](Rect32 r) {
    return Rect32{add(r.left, x), add(r.top, y), add(r.right, x), add(r.bottom, y)};
  };
  // The lists are cleared and filled again below, so the old entries must be read from this copy.
  CHeadRegion scratch;
  CopyRegions(store, scratch);
  // Both counts are taken now, before the clears below empty the lists they describe.
  const unsigned locate = store.LocatePointCount(), fill = store.GetFillPointCount();
  store.SetTitleRect(move(scratch.GetTitleRect()));
  store.SetTableBarRect(move(scratch.GetTableBarRect()));
  store.SetBackgroundRect(move(scratch.GetBackgroundRect()));
  store.ClearUnitRects();
  store.ClearHeadRects();
  store.ClearBarRects();
  store.ClearIdCardRects();
  for (unsigned i = 0; i < scratch.GetUnitCount(); ++i) store.AddUnitRect(move(scratch.GetUnitRect(i)));
  for (unsigned i = 0; i < scratch.GetHeadCount(); ++i) store.AddHeadRect(move(scratch.GetHeadRect(i)));
  for (unsigned i = 0; i < scratch.GetBarCount(); ++i) store.AddBarRect(move(scratch.GetBarRect(i)));
  for (unsigned i = 0; i < scratch.GetIdCardCount(); ++i)
    store.AddIdCardRect(move(scratch.GetIdCardRect(i)));
  // Points stay; their values and the frame positions go.
  store.ClearLocatePoints();
  store.ClearFillPoints();
  store.ClearFillFramePos();
  for (unsigned i = 0; i < locate; ++i) {
    Point32 p;
    scratch.LocatePointAt(i, p);
    // Points go back at their old coordinates; neither x nor y is applied to them.
    store.AddLocatePoint(p);
  }
  for (unsigned i = 0; i < fill; ++i) {
    Point32 p;
    scratch.GetFillPoint(i, p);
    store.AddFillPoint(p);
  }
  return 1;
}

}  // namespace road
