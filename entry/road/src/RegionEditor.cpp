// RegionEditor.cpp - the template editor's rules, without the window.
#include "road/RegionEditor.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "imaging/bitmap.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace road {

// Turns mouse input and commands into changes to a region store. ChooseKind sets the kind that
// Press, Move and Release act on: point kinds are stored at the press, rectangle kinds are dragged
// and stored at the release. Those three share dragStart, dragRect and dragMoved, so they rely on
// being called in that order. Clear and ClearAll also write zero counts to the ini file at once,
// and RotateSheetPicture works on the picture on disk alone.
int& ShowFlag(RegionFlags& f, int kind) {
  switch (kind) {
    case kKindLocate: return f.showLocateFlag;
    case kKindTitle: return f.showTitle;
    case kKindTableBar: return f.showTableBar;
    case kKindUnit: return f.showUnit;
    case kKindPhoto: return f.showHead;
    case kKindPhotoBar: return f.showBar;
    case kKindIdCard: return f.showIdCard;
    case kKindFill: return f.showFillFlag;
    default: return f.showBK;
  }
}

// Looks the flag up in a copy, so const callers share the one kind-to-field table above.
int ShowFlag(const RegionFlags& flags, int kind) {
  RegionFlags copy = flags;
  return ShowFlag(copy, kind);
}

std::string KindMessage(int kind) {
  switch (kind) {
    case kKindUnit:
    case kKindPhoto:
    case kKindPhotoBar:
    case kKindIdCard:
      return "单元框、照片框、二维条码框、证件框定义顺序必须一致!";
    case kKindLocate:
      return "请标记四个定位孔中心点!";
    case kKindFill:
      return "请标记填涂圆圈中心点!";
    default:
      return std::string();
  }
}

// tableBarChosen stays set when another kind is chosen afterwards.
void RegionEditor::ChooseKind(int kind) {
  defineKind = kind;
  if (kind == kKindTableBar) tableBarChosen = 1;
}

// Returns true only when a point was stored; for the other kinds it just starts a drag.
bool RegionEditor::Press(int x, int y, bool cardOk) {
  if (!cardOk) return false;
  if (defineKind == kKindLocate) {
    store_.AddLocatePoint({x, y});
    marksLocated = 1;
    return true;
  }
  if (defineKind == kKindFill) {
    store_.AddFillPoint({x, y});
    return true;
  }
  dragStart = {x, y};
  // A press and release without a move in between must store nothing, and Release tests this flag.
  dragMoved = 0;
  return false;
}

bool RegionEditor::Move(int x, int y, bool leftDown, bool cardOk) {
  if (!leftDown || !cardOk) return false;
  dragMoved = 1;
  dragShown = 1;
  // Kept as start then current corner, so it may run backwards until DragRectangle sorts it.
  dragRect = {dragStart[0], dragStart[1], x, y};
  return true;
}

// Sorts the corners: a drag from (50, 40) to (20, 90) gives 20, 40, 50, 90.
Rect32 RegionEditor::DragRectangle() const {
  return {std::min(dragRect[0], dragRect[2]), std::min(dragRect[1], dragRect[3]),
          std::max(dragRect[0], dragRect[2]), std::max(dragRect[1], dragRect[3])};
}

bool RegionEditor::Release(bool left, bool cardOk) {
  if (!left || !dragMoved || !cardOk) return false;
  const Rect32 r = DragRectangle();
  switch (defineKind) {
    case kKindTitle: store_.SetTitleRect(r); break;
    case kKindUnit: store_.AddUnitRect(r); break;
    case kKindPhoto: store_.AddHeadRect(r); break;
    case kKindPhotoBar: store_.AddBarRect(r); break;
    case kKindBackground: store_.SetBackgroundRect(r); break;
    case kKindIdCard: store_.AddIdCardRect(r); break;
    case kKindTableBar: store_.SetTableBarRect(r); break;
    // Point kinds were already stored by Press, so only the drag state is reset.
    default: break;
  }
  dragMoved = 0;
  dragRect[0] = -1;
  return true;
}

// Zeroing a count in the file is enough to drop its numbered sections, because the loader reads
// only as many as the count says. Title and background have no count and are cleared in the store
// only.
void RegionEditor::Clear(int kind, const std::string& ini) {
  auto put = [&](const char* key, const char* value) {
    platform::WritePrivateProfileString("pic", key, value, ini);
  };
  switch (kind) {
    case kKindLocate: store_.ClearLocatePoints(); put("locatePointCount", "0"); break;
    case kKindTitle: store_.ClearTitleRect(); break;
    case kKindTableBar: store_.ClearTableBarRect(); put("showTableBar", "0"); break;
    case kKindUnit: store_.ClearUnitRects(); put("unitCount", "0"); break;
    case kKindPhoto: store_.ClearHeadRects(); put("headCount", "0"); break;
    case kKindPhotoBar: store_.ClearBarRects(); put("barCount", "0"); break;
    case kKindIdCard: store_.ClearIdCardRects(); put("idcardCount", "0"); break;
    case kKindFill: store_.ClearFillPoints(); put("fillPointCount", "0"); break;
    case kKindBackground: store_.ClearBackgroundRect(); break;
    default: break;
  }
}

void RegionEditor::ClearAll(const std::string& ini) {
  dragRect[0] = -1;
  // The sheet size is saved around the store's ClearAll, so it survives whatever that resets.
  const int width = store_.width, height = store_.height;
  store_.ClearAll();
  store_.width = width;
  store_.height = height;
  for (const char* key : {"locatePointCount", "fillPointCount", "idcardCount", "unitCount",
                          "headCount", "barCount"})
    platform::WritePrivateProfileString("pic", key, "0", ini);
}

// Use value only when this returns true: "12a" is refused, yet value has already become 12. Empty
// and overflowing text is refused too.
bool ParseWholeNumber(const std::string& text, int& value) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars does not accept a leading plus sign.
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end;
}

// The step must be positive, since the direction carries the sign; "5" with kDown becomes
// ShiftUp(-5).
bool RegionEditor::Shift(const std::string& step, ShiftDirection direction) {
  int n = 0;
  if (!ParseWholeNumber(step, n) || n <= 0) return false;
  switch (direction) {
    case ShiftDirection::kUp: store_.ShiftUp(n); break;
    case ShiftDirection::kDown: store_.ShiftUp(-n); break;
    case ShiftDirection::kLeft: store_.ShiftLeft(n); break;
    case ShiftDirection::kRight: store_.ShiftLeft(-n); break;
  }
  return true;
}

// The turned picture goes to a second file first, so src.bmp stays untouched if loading or saving
// fails.
bool RotateSheetPicture(const std::string& folder, int degrees) {
  const std::string src = platform::JoinPath(folder, "src.bmp");
  const std::string rotated = platform::JoinPath(folder, "rotated_src.bmp");
  C24BitMap sheet, turned;
  if (!sheet.LoadFromFile(src)) return false;
  sheet.Rotate(turned, double(degrees));
  if (!turned.SaveToFile(rotated)) return false;
  std::error_code ec;
  // With an error code the copy reports failure without throwing, and the temporary file is still
  // removed before the result is returned.
  std::filesystem::copy_file(rotated, src, std::filesystem::copy_options::overwrite_existing, ec);
  platform::RemoveFile(rotated);
  return !ec;
}

}  // namespace road
