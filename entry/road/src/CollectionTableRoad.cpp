// CollectionTableRoad.cpp - the collection-table road: opening and alignment, the extraction
// engine with its naming, rows and head photos, the batch, the template's save.
#include "road/CollectionTableRoad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "bindings/code_reader_bindings.h"
#include "bindings/jpegbmpkit_binding.h"
#include "digital/digital_img.h"
#include "imaging/bitmap.h"
#include "imaging/file_enum.h"
#include "imaging/resample.h"
#include "picturefiles/picture.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "readers/CheckIdCard.h"
#include "readers/DecodePdf417.h"
#include "readers/OcrTxt.h"
#include "road/SerialName.h"

namespace fs = std::filesystem;

namespace road {

namespace {

// Paths are held as UTF-8 in this code and turned into GBK here at the point where they are handed
// to the image, barcode, card and fitting calls.
std::string G(const std::string& path) { return platform::Utf8PathToGbk(path); }
std::string Gbk(const char* utf8) { return platform::Utf8ToGbkLossy(utf8); }

// The error_code overload makes a failed copy come back as false instead of an exception, so
// callers can choose between a fallback and a reported failure.
bool CopyReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, and the
  // bytes of Chinese names are negative where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Trim(const std::string& s) {
  // A text of nothing but blanks gives npos here and returns early; otherwise " 1 \r\n" gives a =
  // 1 and b = 1, and so "1".
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The two tests are not opposites. A rectangle (0, 10, 50, 60) is neither AllZero, which means not
// yet drawn, nor AllEdges, which the table barcode needs before it is read.
bool AllZero(const Rect32& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }
bool AllEdges(const Rect32& r) { return r.left != 0 && r.top != 0 && r.right != 0 && r.bottom != 0; }

// Decides by the two signature bytes and not by the extension, because a cutting engine may leave
// a bitmap under a .jpg name. A file shorter than two bytes counts as no bitmap.
bool IsBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

// A readable sheet picture: a JPEG that decodes, or a BMP whose size the sheet opening can use.
bool ReadablePicture(const std::string& path) {
  if (!platform::IsRegularFile(path)) return false;
  // A JPEG is decoded in full here, so a damaged one is refused before any sheet state changes;
  // for other files the size read from the BMP header decides.
  if (picturefiles::SniffFile(path) == picturefiles::FileFormat::kJpeg) {
    picturefiles::Picture picture;
    return picturefiles::LoadPicture(path, picture);
  }
  int w = 0, h = 0;
  return GetBmpFileSize(path, w, h) && w > 0 && h > 0;
}

// The rectangle (left, top, right, bottom) of a picture; false for an empty one.
bool Crop(const C24BitMap& picture, const Rect32& r, C24BitMap& out) {
  // The differences are taken in 64 bits so that extreme coordinates cannot overflow. Right and
  // bottom are exclusive: left 100 and right 350 give a width of 250. Reversed edges give a
  // negative size and are refused with the empty ones.
  const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  if (w <= 0 || h <= 0 || w > 30000 || h > 30000) return false;
  CopyRect24(picture, out, r.left, r.top, int(w), int(h));
  return !out.Empty();
}

// The rectangle written as a JPEG of quality 100 (through a BMP beside it): 1; 0 for an empty
// rectangle; -1 when the files could not be written.
int CropToJpeg(const C24BitMap& picture, const Rect32& r, const std::string& jpeg) {
  C24BitMap part;
  if (!Crop(picture, r, part)) return 0;
  const std::string bmp = platform::TemporaryName(jpeg);
  const bool ok = part.SaveToFile(bmp) && bindings::CallBmpToJpg(G(bmp), G(jpeg), 100) == 1;
  // The intermediate bitmap is removed whether or not the conversion worked, so a failed crop
  // leaves no temporary file behind.
  platform::RemoveFile(bmp);
  return ok ? 1 : -1;
}

// The three weights add up to 1, so the mean stays within 0 to 255: bytes 100, 200 and 50 give 30
// + 118 + 5.5 = 153.5. An empty picture returns 0 before the division by its area.
double MeanWeightedGrey(const C24BitMap& picture) {
  if (picture.Empty()) return 0;
  double sum = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.PixelAt(x, y);
      sum += 0.30 * p[0] + 0.59 * p[1] + 0.11 * p[2];
    }
  return sum / (double(picture.width) * picture.height);
}

// The blank test uses this one measure for both the background and the photo, so the two means can
// be compared directly. The fill threshold uses MeanWeightedGrey instead, and the two scales must
// not be mixed.
double MeanMinChannel(const C24BitMap& picture) {
  C256BitMap grey;
  GrayByMinChannel(picture, grey);
  return grey.MeanGray();
}

// Pads to at least three digits and does not cut longer numbers: 7 becomes "007" and 1234 stays
// "1234".
std::string NumberText(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

// The file names of a folder containing "jpg" (lower-cased), for the number scans.
std::vector<std::string> JpgNames(const std::string& pattern) {
  DirFileScan scan;
  scan.pattern = pattern;
  scan.wanted = "jpg";
  scan.Scan();
  return scan.names;
}

}  // namespace

// The naming method stays text and is compared as text: "0" names by code, "1" by serial, "2" by
// sheet name and unit position. A missing entry means "0". Identity reading is on for exactly "1"
// after trimming.
NamingSettings ReadNamingSettings(const std::string& ini) {
  NamingSettings n;
  n.autoNaming = Trim(platform::ProfileString("method", "AutoNaming", "0", ini, 100));
  n.identityOn = Trim(platform::ProfileString("method", "OpenIdRecognition", "0", ini, 100)) == "1";
  n.barType = platform::GetPrivateProfileInt("method", "BarType", 0, ini);
  return n;
}

// Carries what OpenWork finds on its thread to AfterSheetOpen. The worker writes here and not into
// table_, so the shown sheet's state changes in one go when the posted call runs.
struct CollectionTableRoad::Opened {
  bool ok = false;
  CHeadRegion regions;
  RegionFlags flags;
  // Starts at 1 because a template without units is not mapped at all, and the batch takes a 0 as
  // a reason to put the sheet aside.
  int regionsInside = 1;
  int sheetWidth = 0, sheetHeight = 0, previewWidth = 0, previewHeight = 0;
  bool locateRan = false;  // the first locate pass ran
  int statusSum = 0;
  bool accepted = false;
  std::vector<int> locateStatus;
  std::vector<int> fillResults;
  int fillThreshold = 0;
};

CollectionTableRoad::CollectionTableRoad(std::string folder) : SheetRoad(std::move(folder)) {
  // The three slot lists have kSlotCount entries from the start, so posted calls can index them by
  // unit number. Units beyond that count are still extracted but have no slot.
  cutNames.assign(kSlotCount, std::string());
  finishedNames.assign(kSlotCount, std::string());
  slotUnnamed.assign(kSlotCount, 0);
}

// Stop is called while this class's own members and overrides still exist. A std::thread that is
// destroyed while joinable ends the program, so the workers must be finished before that point.
CollectionTableRoad::~CollectionTableRoad() { Stop(); }

TableStatus CollectionTableRoad::Table() const { return table_; }

void CollectionTableRoad::JoinWorkers() {
  // Joining a thread that was not started, or was joined already, throws std::system_error; hence
  // the test before both joins.
  if (openThread_.joinable()) openThread_.join();
  if (extractThread_.joinable()) extractThread_.join();
}

void CollectionTableRoad::Problem(const std::string& text) {
  // The report is optional, and it is called from the worker threads as well as from SaveTemplate,
  // so whoever sets it must accept calls from either side.
  if (problemReport) problemReport(text);
}

// ------------------------------------------------------------------------------------------------
// Template

void CollectionTableRoad::LoadTemplate() {
  // Without a template file the regions and flags keep the values they already have.
  if (platform::FileExists(TemplateFile()))
    LoadRegionTemplate(TemplateFile(), templateRegions, table_.flags);
}

// Returns the first thing missing as a message for the user, or an empty text when the template is
// complete. Saving and extraction share it, so a template that can be saved also passes this part
// of the extraction's checks.
std::string CollectionTableRoad::CheckTemplate() const {
  if (AllZero(templateRegions.GetTitleRect())) return "请先选择表头区域";
  if (AllZero(templateRegions.GetBackgroundRect())) return "请先选择背景区域";
  if (templateRegions.GetUnitCount() == 0) return "请先选择单元框";
  if (templateRegions.GetHeadCount() == 0) return "请先选择照片框";
  return std::string();
}

bool CollectionTableRoad::SaveTemplate() {
  if (sheetState == ssIdle) {
    platform::Notice("请先打开图片");
    return false;
  }
  if (platform::ShowPrompt("提示信息", "要保存修改后的定位模版吗？错误的模版将导致软件无法正确运行",
                           platform::PromptButtons::kOkCancel, platform::PromptIcon::kError) !=
      platform::PromptAnswer::kOk)
    return false;
  const std::string refused = CheckTemplate();
  if (!refused.empty()) {
    platform::Notice(refused);
    return false;
  }
  // The user edits regions in preview pixels, while the fitting calls read the full-size work
  // bitmap. With a sheet width of 2480 and a preview width of 620, x = 100 becomes 2480 / 620 *
  // 100 = 400, and results are scaled back the other way.
  const std::string src = Work("src.bmp");
  const double W1 = table_.sheetWidth, H1 = table_.sheetHeight, W2 = table_.previewWidth,
               H2 = table_.previewHeight;
  bool calibrated = false;
  CHeadRegion& t = templateRegions;
  // Recalibration needs marks accepted on an opened sheet and exactly four points, since the
  // arrays below hold four. The size tests guard the divisions. When a condition fails the
  // template is still saved, with calibrated left false.
  if (table_.marksLocated && table_.locateStatusSum != 0 && fitting_.calibrateSymbol &&
      fitting_.Bound() && t.LocatePointCount() == 4 && W2 > 0 && H2 > 0 && W1 > 0 && H1 > 0) {
    calibrated = true;
    double x[4], y[4];
    int found[4] = {};
    for (unsigned i = 0; i < 4; ++i) {
      Point32 p;
      t.LocatePointAt(i, p);
      x[i] = W1 / W2 * p.x;
      y[i] = H1 / H2 * p.y;
    }
    fitting_.calibrateSymbol(G(src).c_str(), x, y, found, 200);
    // The points may be cleared only now: their positions were copied into x and y before the
    // call, and the values in those arrays after it become the new locate points.
    t.ClearLocatePoints();
    for (int i = 0; i < 4; ++i) {
      t.AddLocatePoint({int32_t(std::trunc(W2 / W1 * x[i])), int32_t(std::trunc(H2 / H1 * y[i]))});
      t.AddLocateValue(found[i]);
    }
    const unsigned m = t.GetFillPointCount();
    // The spare element keeps the vectors from being empty when there are no fill points, so
    // data() still points at real storage.
    std::vector<double> fx(m + 1), fy(m + 1), u(m + 1), v(m + 1);
    std::vector<int> result(m + 1);
    for (unsigned i = 0; i < m; ++i) {
      Point32 p;
      t.GetFillPoint(i, p);
      fx[i] = W1 / W2 * p.x;
      fy[i] = H1 / H2 * p.y;
    }
    const double angle = fitting_.makeLoc(x, y, fx.data(), fy.data(), u.data(), v.data(), int(m));
    // A failed fit is stored as angle 0 and not as the failure value, because OpenWork subtracts
    // this angle from the one it measures on a new sheet.
    t.angle = angle == FITTING_MAKELOC_FAILED ? 0 : angle;
    // The frame positions are stored before getValueXY runs, since u and v are read again after
    // that call to become the fill points. OpenWork later starts its fill reading from these
    // stored frames.
    t.ClearFillFramePos();
    for (unsigned i = 0; i < m; ++i) t.AddFillFramePos({int32_t(std::trunc(u[i])), int32_t(std::trunc(v[i]))});
    // The same 70 is stored and passed to getValueXY, so later readings, which take squarewidth
    // from the template, measure with the size used here.
    t.squarewidth = 70;
    fitting_.getValueXY(G(src).c_str(), x, y, u.data(), v.data(), 70, table_.fillThreshold,
                        result.data(), int(m));
    t.ClearFillPoints();
    for (unsigned i = 0; i < m; ++i)
      t.AddFillPoint({int32_t(std::trunc(W2 / W1 * u[i])), int32_t(std::trunc(W2 / W1 * v[i]))});
  }
  // This must follow the recalibration, because it carries the changed template into sheet pixels.
  // The title crop and the saved file both use the mapped copy, and the preview-sized template
  // stays for the screen.
  MapRegions(templateRegions, sheetRegions, unsigned(table_.sheetWidth),
             unsigned(table_.sheetHeight));
  C24BitMap sheet;
  // The title picture is an extra: if the work bitmap cannot be loaded or the title cannot be
  // cropped, the template is still written.
  if (sheet.LoadFromFile(src)) {
    C24BitMap title;
    if (Crop(sheet, sheetRegions.GetTitleRect(), title)) title.SaveToFile(Work("titletemplate.bmp"));
  }
  if (!SaveRegionTemplate(TemplateFile(), sheetRegions, table_.flags, table_.tableBarChosen != 0,
                          calibrated)) {
    Problem("regionrect.ini cannot be written");
    return false;
  }
  return true;
}

// ------------------------------------------------------------------------------------------------
// Opening and alignment

bool CollectionTableRoad::OpenChosenFile(const std::string& chosen) {
  // While a sheet is being opened or extracted its work files are in use by a thread, so a new
  // choice is refused before any field is touched.
  if (sheetState == ssExtracting || sheetState == ssOpening) return false;
  batchCardOk = 0;
  chosenFile = chosen;
  // The slash at the end is needed because the batch forms its search pattern and log paths by
  // plain concatenation.
  batchFolder = platform::FolderOf(chosen) + "/";
  if (!ReadablePicture(chosen)) {
    view_->OpenFailed(chosen);
    return false;
  }
  const std::string base = platform::FileNameOf(chosen);
  // Removes the extension by length, so "scan01.jpg" leaves "scan01". Naming method "2" builds the
  // photo names from it.
  sheetBaseName = base.substr(0, base.size() - platform::ExtensionOf(base).size());
  OpenSheet(chosen);
  return true;
}

// Returns at once; the outcome arrives later through AfterSheetOpen. The state is set before the
// thread starts, so further open and extract commands are refused in between.
void CollectionTableRoad::OpenSheet(const std::string& path) {
  sheetState = ssOpening;
  batchCardOk = 0;
  browsing = 0;
  sheetPath = path;
  view_->TableOpening();
  // Assigning to a std::thread that is still joinable ends the program, so the previous worker is
  // joined first. The settings are copied into the new one, and later changes to them do not reach
  // a sheet already being opened.
  if (openThread_.joinable()) openThread_.join();
  openThread_ = std::thread([this, path, s = settings] { OpenWork(path, s); });
}

// Works in full-size pixels throughout: builds the 24-bit work bitmap, turns it, maps the template
// onto it, aligns both by the locate marks, and last makes the preview. Each change of the picture
// is saved to src.bmp because the fitting calls read the file and not the bitmap in memory.
void CollectionTableRoad::OpenWork(const std::string& path, records::SettingRecord s) {
  auto o = std::make_shared<Opened>();
  try {
    const std::string src = Work("src.bmp");
    // The work picture: JPEG data converted, anything else copied.
    if (Lower(platform::ExtensionOf(path)) == ".jpg" ||
        picturefiles::SniffFile(path) == picturefiles::FileFormat::kJpeg)
      bindings::CallJpgToBmp(G(path), G(src));
    else
      CopyReplacing(path, src);
    bindings::CallIncreaseBpp(G(src), G(src), 24);
    C24BitMap sheet;
    // Rotation 0 turns left, 1 turns by 180 degrees and 2 turns right; a greater value leaves the
    // sheet as scanned. This comes before the mapping because a quarter turn swaps width and
    // height.
    if (sheet.LoadFromFile(src) && s.rotation <= 2) {
      C24BitMap turned;
      if (s.rotation == 0) sheet.RotateLeft90(turned);
      if (s.rotation == 1) sheet.Rotate180(turned);
      if (s.rotation == 2) sheet.RotateRight90(turned);
      turned.SaveToFile(src);
      sheet = std::move(turned);
    }
    if (!sheet.Empty()) {
      o->sheetWidth = sheet.width;
      o->sheetHeight = sheet.height;
      CHeadRegion& t = o->regions;
      LoadRegionTemplate(TemplateFile(), t, o->flags);
      if (t.GetUnitCount() > 0) {
        // Maps the template onto itself at the size of this sheet, so regions saved from a sheet
        // of another size fit. Without units there is nothing to map, and the regions just take
        // the sheet's size.
        o->regionsInside = MapRegions(t, t, unsigned(sheet.width), unsigned(sheet.height));
      } else {
        t.width = sheet.width;
        t.height = sheet.height;
      }
      if (s.autoLocateMarks && t.LocatePointCount() == 4 && fitting_.Bound()) {
        double x[4] = {}, y[4] = {};
        int st[4] = {};
        fitting_.findLocation(G(src).c_str(), x, y, st);
        o->locateRan = true;
        // Acceptance looks at the sum alone: statuses 1, 1, 1, 1 give 4 and 1, 1, 1, 2 give 5,
        // which pass, while 1, 1, 1, 0 gives 3 and skips the alignment.
        o->statusSum = st[0] + st[1] + st[2] + st[3];
        o->accepted = o->statusSum == 4 || o->statusSum == 5;
      }
      if (o->accepted) {
        CHeadRegion& t2 = o->regions;
        const unsigned m = t2.GetFillPointCount();
        std::vector<double> fx(m + 1), fy(m + 1), u(m + 1), v(m + 1);
        for (unsigned i = 0; i < m; ++i) {
          Point32 p;
          t2.GetFillPoint(i, p);
          fx[i] = p.x;
          fy[i] = p.y;
        }
        double x[4] = {}, y[4] = {};
        int st[4] = {};
        fitting_.findLocation(G(src).c_str(), x, y, st);
        const double theta = fitting_.makeLoc(x, y, fx.data(), fy.data(), u.data(), v.data(), int(m));
        // The turn is measured against the template's own angle, not against zero. With a template
        // angle of 0.5, a measured 2.0 gives 1.5 and the sheet is turned by -1.5; a measured 1.2
        // gives 0.7, below the limit of 1, and the picture is left alone.
        const double delta = theta - t2.angle;
        if (theta != FITTING_MAKELOC_FAILED && std::fabs(delta) >= 1.0) {
          C24BitMap straight;
          sheet.Rotate(straight, -delta);
          straight.SaveToFile(src);
          sheet = std::move(straight);
        }
        double X[4] = {}, Y[4] = {};
        int S[4] = {};
        // The marks are located again because the turn may have moved them; the offset, the stored
        // points and the fill reading below all use these new positions.
        fitting_.findLocation(G(src).c_str(), X, Y, S);
        Point32 L[4];
        // The template's own points are copied out before they are cleared below, since the offset
        // is the difference between them and the marks found.
        for (unsigned i = 0; i < 4; ++i) t2.LocatePointAt(i, L[i]);
        // The horizontal offset averages marks 0 and 1, the vertical one marks 0 and 2. Template x
        // values 100 and 102 average 101, found ones 110 and 114 average 112, so dx is 11.
        const double dx = (X[0] + X[1]) / 2 - (L[0].x + L[1].x) / 2.0;
        const double dy = (Y[0] + Y[2]) / 2 - (L[0].y + L[2].y) / 2.0;
        t2.ClearLocatePoints();
        for (int i = 0; i < 4; ++i) {
          t2.AddLocatePoint({int32_t(std::trunc(X[i])), int32_t(std::trunc(Y[i]))});
          t2.AddLocateValue(S[i]);
          o->locateStatus.push_back(S[i]);
        }
        // Fill marks, at their frame positions, against the background's grey.
        for (unsigned i = 0; i < m; ++i) {
          Point32 p;
          t2.GetFillFramePos(i, p);
          // Replaces what makeLoc left in u and v: for reading the fills the stored frame
          // positions count, and makeLoc was needed here for its angle.
          u[i] = p.x;
          v[i] = p.y;
        }
        C24BitMap background;
        const double mean =
            Crop(sheet, t2.GetBackgroundRect(), background) ? MeanWeightedGrey(background) : 0;
        // The threshold follows the paper of each sheet: a background mean of 231.6 and a
        // greyoffset of 40 give 191. If the background cannot be cropped the mean is 0. The value
        // goes to table_ so that Extract and SaveTemplate can read fills with it again.
        o->fillThreshold = int(std::trunc(mean - t2.greyoffset));
        std::vector<int> result(m + 1, 0);
        if (m > 0)
          fitting_.getValueXY(G(src).c_str(), X, Y, u.data(), v.data(), t2.squarewidth,
                              o->fillThreshold, result.data(), int(m));
        t2.ClearFillPoints();
        for (unsigned i = 0; i < m; ++i) {
          t2.AddFillPoint({int32_t(std::trunc(u[i])), int32_t(std::trunc(v[i]))});
          t2.AddFillValue(result[i]);
        }
        // Drops the spare element, so the list handed on has exactly one result for each fill
        // point.
        o->fillResults.assign(result.begin(), result.begin() + m);
        // The measured offset must go into the regions before they are posted, because
        // AfterSheetOpen scales this set down to the preview and extraction scales it up again
        // from there.
        ShiftRegions(t2, dx, dy);
      }
      // The preview, fitted into the pane.
      const int W = std::max(1, paneWidth), H = std::max(1, paneHeight);
      // Fits to the pane width first and switches to the height for a narrower sheet. For a pane
      // of 800 by 600 and a sheet of 2480 by 3508, 0.71 is below 1.33, so the height is 600 and
      // the width 2480 * 600 / 3508 = 424. The 64-bit product avoids overflow.
      int pw = W, ph = int(int64_t(sheet.height) * W / sheet.width);
      if (double(sheet.width) / sheet.height < double(W) / H) {
        ph = H;
        pw = int(int64_t(sheet.width) * H / sheet.height);
      }
      C24BitMap small;
      // The opening counts as successful only here, once the preview is on disk; an unreadable
      // sheet or a failed preview leaves ok false.
      if (pw > 0 && ph > 0 && Resize24(sheet, pw, ph, small) && small.SaveToFile(Work("temp.bmp"))) {
        o->ok = true;
        o->previewWidth = pw;
        o->previewHeight = ph;
      }
    }
  } catch (const std::exception& e) {
    o->ok = false;
    Problem(std::string("open: ") + e.what());
  }
  if (!o->ok) SendCardUnknown();
  // Posted on failure too, since AfterSheetOpen is what ends the ssOpening state and the batch's
  // wait for this sheet. The shared pointer keeps the result alive until the call has run.
  calls_.Post([this, o] { AfterSheetOpen(o); });
}

void CollectionTableRoad::AfterSheetOpen(std::shared_ptr<Opened> o) {
  batchCardOk = o->ok ? 1 : 0;
  table_.flags = o->flags;
  table_.regionsInside = o->regionsInside;
  table_.sheetWidth = o->sheetWidth;
  table_.sheetHeight = o->sheetHeight;
  table_.previewWidth = o->previewWidth;
  table_.previewHeight = o->previewHeight;
  // The sum is replaced only when the locate pass ran; otherwise the one from an earlier sheet
  // stays.
  if (o->locateRan) table_.locateStatusSum = o->statusSum;
  if (o->accepted) {
    table_.marksLocated = 1;
    table_.sheetAligned = 1;
    table_.locateStatus = o->locateStatus;
    table_.fillResults = o->fillResults;
    table_.fillResultsValid = 1;
    table_.fillThreshold = o->fillThreshold;
  } else if (o->locateRan && settings.batch) {
    // The aligned mark is withdrawn only in a batch, where the loop tests it to put the sheet
    // aside.
    table_.sheetAligned = 0;
  }
  CopyRegions(o->regions, templateRegions);
  if (o->ok) {
    // The regions arrive in sheet pixels and are brought down to preview pixels for the screen.
    // The result of this second mapping replaces regionsInside, and it is the value the batch
    // tests.
    if (templateRegions.GetUnitCount() > 0)
      table_.regionsInside =
          MapRegions(templateRegions, templateRegions, unsigned(table_.previewWidth),
                     unsigned(table_.previewHeight));
    else {
      templateRegions.width = table_.previewWidth;
      templateRegions.height = table_.previewHeight;
    }
  }
  platform::WritePrivateProfileString("pic", "LastOpenFile", G(sheetPath).c_str(), TemplateFile());
  // State, regions and table_ must be complete before StepEnded, because the batch thread reads
  // regionsInside and sheetAligned as soon as its wait is over.
  sheetState = ssReady;
  view_->TableOpened(o->ok);
  StepEnded();
}

// ------------------------------------------------------------------------------------------------
// The extract command and the engine

void CollectionTableRoad::Extract() {
  if (sheetState == ssExtracting || sheetState == ssOpening) return;
  undoRequested = 0;
  if (sheetState == ssIdle) {
    platform::Notice("请先打开待提取图片");
    return;
  }
  if (sheetState == ssReady && browsing && settings.digitalMode == 0 && settings.headMode == 0)
    view_->TablePreviewAgain();
  // Adds up the statuses over the shorter of the two lists, so a template whose locate points were
  // changed since the opening cannot lead to reading past the end.
  int sum = 0;
  for (size_t i = 0; i < table_.locateStatus.size() && i < templateRegions.LocatePointCount(); ++i)
    sum += table_.locateStatus[i];
  const unsigned m = templateRegions.GetFillPointCount();
  // A finished extraction clears the fill readings, so extracting the same sheet again comes
  // through here and measures them anew. The locate points are in preview pixels and are scaled up
  // first; the frame positions are passed as stored.
  if (settings.autoLocateMarks && m > 0 && table_.fillResultsValid == 0 && fitting_.Bound() &&
      table_.previewWidth > 0 && table_.previewHeight > 0 &&
      templateRegions.LocatePointCount() == 4) {
    double cx[4], cy[4];
    for (unsigned i = 0; i < 4; ++i) {
      Point32 p;
      templateRegions.LocatePointAt(i, p);
      cx[i] = p.x * (double(table_.sheetWidth) / table_.previewWidth);
      cy[i] = p.y * (double(table_.sheetHeight) / table_.previewHeight);
    }
    std::vector<double> u(m), v(m);
    for (unsigned j = 0; j < m; ++j) {
      Point32 p;
      templateRegions.GetFillFramePos(j, p);
      u[j] = p.x;
      v[j] = p.y;
    }
    table_.fillResults.assign(m, 0);
    table_.fillResultsValid = 1;
    fitting_.getValueXY(G(Work("src.bmp")).c_str(), cx, cy, u.data(), v.data(),
                        templateRegions.squarewidth, table_.fillThreshold,
                        table_.fillResults.data(), int(m));
  }
  // An empty status list is no reason to refuse, as there is nothing to judge then; neither is a
  // sum of 4 or 5, the same values that OpenWork accepts.
  if (table_.marksLocated == 0 && !table_.locateStatus.empty() && sum != 4 && sum != 5) {
    platform::Notice("未找到完整的四个定位点");
    return;
  }
  slotUnnamed.assign(kSlotCount, 0);
  finishedNames.assign(kSlotCount, std::string());
  cutNames.assign(kSlotCount, std::string());
  if (!platform::FileExists(sheetPath)) return;
  if (settings.batch) {
    table_.blankMoved = 0;
    StartTableBatch();
  } else {
    StartTableExtract();
  }
}

// Returns false before any state has changed when the template does not allow extraction; the
// batch relies on that to tell a refused sheet from a started one. True means that the worker runs
// and will post its own end.
bool CollectionTableRoad::StartTableExtract() {
  const NamingSettings naming = ReadNamingSettings(Work("namingmethod.ini"));
  const CHeadRegion& t = templateRegions;
  std::string refused = CheckTemplate();
  // Each check runs only while no message is set, so the user sees the first problem. Photo and
  // unit counts must agree because the worker uses one index for both; barcode frames may be
  // absent unless photos are named by code.
  if (refused.empty() && t.GetHeadCount() != t.GetUnitCount()) refused = "照片框数必须与单元框数一致";
  if (refused.empty() && t.GetBarCount() > 0 && t.GetBarCount() != t.GetUnitCount())
    refused = "条码框数必须与单元框数一致";
  if (refused.empty() && naming.autoNaming == "0" && t.GetBarCount() == 0)
    refused = "条码命名时，请先定义条码区域";
  if (!refused.empty()) {
    platform::Notice(refused);
    return false;
  }
  table_.undoCount = 0;
  browsing = 0;
  cutNames.assign(kSlotCount, std::string());
  finishedNames.assign(kSlotCount, std::string());
  slotUnnamed.assign(kSlotCount, 0);
  // The state changes only after the checks have passed, so a refusal leaves the sheet ready for
  // another try.
  sheetState = ssExtracting;
  platform::MakeDirectories(Work("PicCut"));
  undoRequested = 0;
  dbErrors_.clear();
  sheetWriteFailed_ = false;
  view_->TableExtractStarting();
  MapRegions(templateRegions, sheetRegions, unsigned(table_.sheetWidth),
             unsigned(table_.sheetHeight));
  // The worker gets its own copy of the mapped regions, so a region edited on screen during the
  // extraction does not move a cut under way.
  auto regions = std::make_shared<CHeadRegion>();
  CopyRegions(sheetRegions, *regions);
  const bool fillsInUse =
      settings.autoLocateMarks && t.GetFillPointCount() > 0 && table_.fillResultsValid == 1;
  if (extractThread_.joinable()) extractThread_.join();
  // One batch names each photo once; a sheet taken alone is named on its own.
  if (!batchRunning) runNames_.clear();
  // In a batch the last photo name is passed on so that serial names continue from sheet to sheet;
  // a sheet taken alone starts from an empty name.
  extractThread_ = std::thread([this, regions, s = settings, fills = table_.fillResults, fillsInUse,
                                last = settings.batch ? table_.lastPhotoName : std::string()] {
    ExtractWork(regions, s, fills, fillsInUse, last);
  });
  return true;
}

// Runs on its own thread and collects names, flags and database errors in locals; what the screen
// shows is changed through posted calls. For each unit the order is cut, blank test, name,
// duplicate check, files, row, finished photo, and a write failure makes the whole sheet void.
void CollectionTableRoad::ExtractWork(std::shared_ptr<CHeadRegion> regionsPtr,
                                      records::SettingRecord s, std::vector<int> fills,
                                      bool fillsInUse, std::string currentName) {
  const CHeadRegion& r = *regionsPtr;
  const unsigned units = r.GetUnitCount();
  std::vector<std::string> cut(kSlotCount), finished(kSlotCount);
  std::vector<int> unnamed(kSlotCount, 0);
  int blanks = 0;
  std::vector<std::string> dbErrors;
  bool stopped = false;
  std::string writeFailure;  // the first file of the sheet's results that was not written
  try {
    for (const char* f : {"SavePic", "PicCut", "UnitPic", "IdCardPic", "SaveData", "OriginalPic"})
      platform::MakeDirectories(Work(f));
    const std::string namingIni = Work("namingmethod.ini");
    const NamingSettings naming = ReadNamingSettings(namingIni);
    const bool identityOn = naming.identityOn && scannerReady == 1 && identifyCard != nullptr;
    const SerialRule serialRule = ReadSerialRule(namingIni);
    // Blank photos go into a folder beside the chosen file, not into the work folder; the sheet's
    // own path stands in when no file was chosen.
    const std::string blankFolder =
        platform::JoinPath(platform::FolderOf(chosenFile.empty() ? sheetPath : chosenFile),
                           Gbk("空白或非脸照片"));
    int unknownNo = 1, blankNo = 1;
    // When naming by code, the names already in the two folders are scanned so that numbering
    // takes the photos of earlier runs into account.
    if (naming.autoNaming == "0") {
      unknownNo = NextNumber(JpgNames(Work("PicCut\\UNKNOWPIC*.jpg")), "UNKNOWPIC");
      blankNo = NextNumber(JpgNames(platform::JoinPath(blankFolder, "BLANKPIC*.jpg")), "BLANKPIC");
    }
    C24BitMap sheet;
    sheet.LoadFromFile(Work("src.bmp"));
    bindings::BarcodeOneReader barcodeOne;
    barcodeOne.Load(Folder());
    DecodePdf417 pdf417;
    cCheckIdCard idCheck;
    EntryDatabase db(Folder());
    // The sheet's rows go in as one transaction, committed when the sheet ends in any way but a
    // kill; a database that cannot be opened is told by each row's insert, as without it.
    // A sheet whose results could not all be written keeps none of its rows.
    struct SheetRows {
      EntryDatabase& db;
      std::vector<std::string>& errors;
      bool begun;
      bool keep = true;
      // The transaction ends in the destructor, so it is closed on an exception as well, and then
      // committed because keep is still true. Being declared after db it is destroyed first, while
      // the database is still open.
      ~SheetRows() {
        if (!begun) return;
        if (!keep)
          db.Rollback();
        else if (!db.Commit())
          errors.push_back(platform::Utf8ToGbkLossy(db.Error()));
      }
    } sheetRows{db, dbErrors, db.Begin()};

    // One reader run over a code picture by the code kind.
    auto readCode = [&](const std::string& bmp, const std::string& jpg, int kind, std::string& code) {
      // Cleared first, so a failed read cannot hand back the code of the unit before.
      code.clear();
      if (kind == 0) return bindings::DmDecode(G(bmp), code) > 0;
      if (kind == 1) {
        bindings::CallBmpToJpg(G(bmp), G(jpg), 100);
        return pdf417.Decode(G(jpg), code) > 0;
      }
      if (kind == 3) {
        if (!ocr || !ocr->Bound()) return false;
        const std::string attribute = Trim(platform::ProfileString("method", "OcrAttribute", "", namingIni, 100));
        const int place = platform::GetPrivateProfileInt("method", "OcrPlace", 0, namingIni);
        char* text = nullptr;
        int length = 0;
        const int rc = ocr->Recognize(G(bmp), attribute, &text, &length);
        if (rc == 0 && text) code.assign(text, size_t(std::max(0, length)));
        // The text is copied before it is freed, and freed before the result is tested, so a
        // failed recognition releases it too.
        ocr->FreeCode(text);
        if (rc != 0) return false;
        // A place other than 0 demands that exact number of bytes: with 11, a reading of 10 bytes
        // is refused. With 0, a reading that is not blank is enough.
        return place != 0 ? int(code.size()) == place : !Trim(code).empty();
      }
      // Kind 4 takes its code from the identity card, which the unit loop reads itself; false here
      // sends it on to that step.
      if (kind == 4) return false;
      return barcodeOne.Decode(G(bmp), code) > 0;
    };
    IDResult idResult{};
    auto readCard = [&](const std::string& file) {
      if (!identityOn) return false;
      // The record is emptied before reading so that no field of the previous card remains. The
      // card is tried with 2 first and with 1 only if that fails.
      idResult = IDResult{};
      if (identifyCard(G(file).c_str(), 2, "", &idResult) == 0) return true;
      return identifyCard(G(file).c_str(), 1, "", &idResult) == 0;
    };
    // The fields have fixed widths and may fill them without a closing zero, so the length is
    // bounded: field(240, 260) takes at most 20 bytes.
    auto field = [&](size_t offset, size_t end) {
      const char* base = reinterpret_cast<const char*>(&idResult) + offset;
      return std::string(base, strnlen(base, end - offset));
    };
    IdentityFields id;
    auto takeFields = [&](bool onlyEmpty) {
      // The order follows the indexes of IdentityFields and not the layout of the record, which is
      // why 310 to 430 stands before 260 to 310. Reordering either one puts values into the wrong
      // columns.
      const std::string values[6] = {field(0, 240), field(240, 260), field(310, 430),
                                     field(260, 310), field(430, 630), field(630, sizeof(IDResult))};
      for (size_t k = 0; k < 6; ++k) {
        std::string v = values[k];
        // A number that fails the check is kept but marked with a leading "E", so it can be told
        // apart and is not lost. With onlyEmpty set, a value taken from an earlier reading of the
        // same unit wins.
        if (k == kIdNumber && !v.empty() && idCheck.Check(v) != 1) v = "E" + v;
        if (!onlyEmpty || id[k].empty()) id[k] = v;
      }
    };

    std::string tableCode;
    // The table code is read once for the sheet; with kind 4 it is taken inside the loop instead,
    // from the identity card of the unit at hand.
    if (AllEdges(r.GetTableBarRect()) && naming.barType != 4) {
      C24BitMap part;
      const std::string bmp = Work("tablebarFile.bmp");
      if (Crop(sheet, r.GetTableBarRect(), part) && part.SaveToFile(bmp))
        readCode(bmp, Work("tablebarFile.jpg"), naming.barType, tableCode);
      if (naming.barType == 3 && !Trim(tableCode).empty()) tableCode = Trim(tableCode);
    }
    const int isHaveTableBar = platform::GetPrivateProfileInt("pic", "isHaveTableBar", 0, TemplateFile());
    const std::vector<int> fillCounts = UnitFillCounts(TemplateFile(), units);
    double blankReference = 0;
    bool haveReference = false;
    // The fill readings form one flat list that the units consume in order. With counts 3 and 2,
    // the first unit takes readings 0 to 2 and the second 3 and 4.
    size_t fillCursor = 0;
    struct Done {
      std::string name;  // the file name every folder holds
      // Stays -1 while the unit has no row, and the duplicate check then skips the database
      // rename.
      int64_t rowId = -1;
    };
    std::vector<Done> done;
    auto failed = [&](const std::string& path) {
      // Keeps the first failure only, since later ones often follow from it; a text here later
      // ends the loop and voids the sheet.
      if (writeFailure.empty()) writeFailure = WriteFailureMessage(path, WriteFailureAt(path));
    };

    for (unsigned i = 0; i < units; ++i) {
      // Emptied for each unit, because takeFields(true) would otherwise keep the card data of the
      // unit before.
      id = IdentityFields{};
      const std::string tempCut = Work("tempCutFile.bmp");
      if (AllEdges(r.GetTableBarRect()) && naming.barType == 4 && identityOn) {
        C24BitMap card;
        const std::string file = Work("idCardFile.bmp");
        if (Crop(sheet, r.GetIdCardRect(i), card) && card.SaveToFile(file) && readCard(file)) {
          takeFields(false);
          tableCode = id[kIdNumber];
        } else {
          tableCode.clear();
        }
      }
      C24BitMap photo;
      Crop(sheet, r.GetHeadRect(i), photo);
      if (!photo.SaveToFile(tempCut)) {
        // A picture that exists but was not saved is a write failure and ends the sheet. An empty
        // one means that the frame gave no photo, and just this unit is skipped.
        if (!photo.Empty()) {
          failed(tempCut);
          break;
        }
        Problem("unit " + std::to_string(i + 1) + ": no photo frame");
        continue;
      }
      bool blank = false;
      if (s.autoDeleteBlank) {
        if (!haveReference) {
          C24BitMap bk;
          Crop(sheet, r.GetBackgroundRect(), bk);
          blankReference = MeanMinChannel(bk);
          haveReference = true;
        }
        // A photo about as bright as the background holds no head. With a reference of 230 the
        // limit is 205: a mean of 210 is blank and 180 is not. The reference is measured once, at
        // the first unit.
        blank = MeanMinChannel(photo) > blankReference - 25;
      }

      std::string name;
      bool isUnknown = false;
      if (naming.autoNaming == "1") {
        name = MakeSerialName(currentName, serialRule);
        // The next serial is derived from this name, so it is advanced for each unit; a later
        // rename to an unknown-photo name does not touch it and the series goes on.
        currentName = name;
        if (name.empty()) Problem("no serial is left by the exclusion list");
      } else if (naming.autoNaming == "2") {
        // Units are counted from 1 with two digits at least: the third unit of sheet "scan"
        // becomes "scan-03.jpg" and the twelfth "scan-12.jpg".
        const std::string number = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
        name = platform::Utf8ToGbkLossy(sheetBaseName) + "-" + number + ".jpg";
        currentName = name;
      } else if (naming.autoNaming == "0") {
        const std::string bmp = Work("barFile.bmp"), jpg = Work("barFile.jpg");
        C24BitMap bar;
        std::string code;
        bool read = false;
        if (Crop(sheet, r.GetBarRect(i), bar) && bar.SaveToFile(bmp)) {
          read = readCode(bmp, jpg, naming.barType, code);
          // For kind 4 the identity number has priority, and the one-dimensional code is the
          // fallback when no card is read or its number is blank.
          if (naming.barType == 4) {
            std::string oneD;
            const bool oneDRead = barcodeOne.Decode(G(bmp), oneD) > 0;
            C24BitMap card;
            const std::string file = Work("idCardFile.bmp");
            if (identityOn && Crop(sheet, r.GetIdCardRect(i), card) && card.SaveToFile(file) &&
                readCard(file)) {
              takeFields(true);
              code = Trim(id[kIdNumber]);
              read = !code.empty();
            }
            if (!read) {
              read = oneDRead;
              code = oneD;
            }
          }
          if (naming.barType == 3) code = Trim(code);
        }
        std::optional<std::string> safe;
        if (read) safe = platform::SafeFileName(code + ".jpg");
        // A code that was not read, or that gives no usable file name, falls through to the blank
        // or the unknown series, each with its own counter. Only the unknown series marks the slot
        // as unnamed.
        if (safe) {
          name = *safe;
        } else if (blank) {
          name = "BLANKPIC" + NumberText(blankNo++) + ".jpg";
        } else {
          name = "UNKNOWPIC" + NumberText(unknownNo++) + ".jpg";
          isUnknown = true;
        }
        platform::RemoveFile(bmp);
        platform::RemoveFile(jpg);
      }
      if (name.empty()) name = "UNKNOWPIC" + NumberText(unknownNo++) + ".jpg";
      if (s.batch && (naming.autoNaming == "1" || naming.autoNaming == "2")) {
        // Sent before the duplicate check, so the next sheet continues from the serial itself and
        // not from an UNKNOWPIC name given in its place.
        const std::string last = name;
        calls_.Post([this, last] { table_.lastPhotoName = last; });
      }

      // A name met before in this run: both units take unknown-photo names.
      for (Done& earlier : done) {
        if (PhotoNameKey(earlier.name) != PhotoNameKey(name)) continue;
        // With the counter at 5, the earlier photo becomes UNKNOWPIC005 and the present one
        // UNKNOWPIC006. Neither keeps the shared name, as nothing tells which of the two it
        // belongs to.
        const std::string renamed = "UNKNOWPIC" + NumberText(unknownNo++) + ".jpg";
        for (const char* folder : {"UnitPic\\", "SavePic\\", "PicCut\\", "IdCardPic\\"}) {
          const std::string from = Work(std::string(folder) + earlier.name);
          // Not every folder holds the earlier photo: one moved aside as blank has left PicCut and
          // was not given a SavePic file, so existence is tested first.
          if (platform::FileExists(from)) platform::RenameFile(from, Work(std::string(folder) + renamed));
        }
        // Rows hold the name without ".jpg", hence the four characters cut off. The row must
        // follow the files, or it would point at a photo that no longer has that name.
        if (earlier.rowId >= 0 && !db.Rename(earlier.rowId, renamed.substr(0, renamed.size() - 4)))
          dbErrors.push_back(platform::Utf8ToGbkLossy(db.Error()));
        const size_t slot = size_t(&earlier - done.data());
        if (slot < size_t(kSlotCount)) {
          if (!cut[slot].empty()) cut[slot] = "PicCut\\" + renamed;
          if (!finished[slot].empty()) finished[slot] = "SavePic\\" + renamed;
          unnamed[slot] = 1;
          calls_.Post([this, slot, renamed, c = cut[slot], f = finished[slot]] {
            if (slot < cutNames.size()) cutNames[slot] = c;
            if (slot < finishedNames.size()) finishedNames[slot] = f;
            if (slot < slotUnnamed.size()) slotUnnamed[slot] = 1;
            view_->UnitNamed(int(slot), renamed, false);
          });
        }
        // The list takes the new name, so a failed sheet's clean-up and later duplicate checks
        // find the files where they are now.
        earlier.name = renamed;
        name = "UNKNOWPIC" + NumberText(unknownNo++) + ".jpg";
        isUnknown = true;
      }
      // A name an earlier sheet of the batch gave a photo names no second one.
      while (runNames_.count(PhotoNameKey(name)) != 0) {
        // Repeated in a loop because the replacement may itself have been used by an earlier sheet
        // of the run.
        name = "UNKNOWPIC" + NumberText(unknownNo++) + ".jpg";
        isUnknown = true;
      }
      if (isUnknown && i < unsigned(kSlotCount)) unnamed[i] = 1;
      if (i < unsigned(kSlotCount)) {
        calls_.Post([this, i, name, isUnknown] { view_->UnitNamed(int(i), name, !isUnknown); });
      }
      // Listed before its files are written, so that if one of them fails the clean-up below also
      // removes what was written for this unit.
      done.push_back({name, -1});

      const std::string picCut = Work("PicCut\\" + name), savePic = Work("SavePic\\" + name);
      const std::string unitPic = Work("UnitPic\\" + name), idCardPic = Work("IdCardPic\\" + name);
      // The source sheet's copy.
      if (isHaveTableBar != 0) {
        // The copy keeps the sheet's file name unless a table code is at hand while naming by
        // code, or the template has exactly one barcode frame, in which case it takes the photo's
        // name.
        std::string target = platform::FileNameOf(sheetPath);
        std::optional<std::string> safeTable;
        if (!tableCode.empty()) safeTable = platform::SafeFileName(tableCode + ".jpg");
        if (safeTable && naming.autoNaming == "0")
          target = platform::GbkPathToUtf8(*safeTable);
        else if (r.GetBarCount() == 1)
          target = platform::GbkPathToUtf8(name);
        CopyReplacing(sheetPath, platform::JoinPath(Work("OriginalPic"), G(target)));
      }
      if (bindings::CallBmpToJpg(G(tempCut), G(picCut), 100) != 1) failed(picCut);
      if (CropToJpeg(sheet, r.GetUnitRect(i), unitPic) < 0) failed(unitPic);
      std::vector<int> unitFills;
      if (fillsInUse && i < fillCounts.size()) {
        for (int k = 0; k < fillCounts[i] && fillCursor < fills.size(); ++k) unitFills.push_back(fills[fillCursor++]);
      }
      const int card = CropToJpeg(sheet, r.GetIdCardRect(i), idCardPic);
      // Below zero is a write failure, while 0 just means that the template has no card frame
      // here; only the first voids the sheet.
      if (card < 0) failed(idCardPic);
      const bool haveCard = card > 0;
      if (identityOn) {
        // Reads the card from the saved JPEG and fills what the naming step left empty. If that
        // fails the fields are emptied again, so the row holds no data from a card that could not
        // be confirmed.
        if (haveCard && readCard(idCardPic))
          takeFields(true);
        else
          id = IdentityFields{};
      }
      const QmttRow row = MakeQmttRow(name.substr(0, name.size() - 4), unitFills, fillsInUse, id,
                                      identityOn);
      // A sheet taken again (after a kill that came between its commit and its move) replaces
      // the rows its photos had, as its photos replace their files.
      if (!row.empty()) {
        int64_t rowId = -1;
        // The row number is kept because a later duplicate in this sheet has to rename this row. A
        // database error is noted but, unlike a file error, does not void the sheet.
        if (db.Replace(row, &rowId))
          done.back().rowId = rowId;
        else
          dbErrors.push_back(platform::Utf8ToGbkLossy(db.Error()));
      }

      if (blank) {
        platform::MakeDirectories(blankFolder);
        const std::string aside = platform::JoinPath(blankFolder, name);
        // The photo leaves PicCut only after its copy has succeeded, so a full disk does not lose
        // it. A blank gets no slot names and is therefore not counted among the finished photos.
        if (CopyReplacing(picCut, aside))
          platform::RemoveFile(picCut);
        else
          failed(aside);
        ++blanks;
      } else {
        if (i < unsigned(kSlotCount)) {
          cut[i] = "PicCut\\" + name;
          finished[i] = "SavePic\\" + name;
        }
        ns_DIGITAL_IMG_CUT::DigitalImgParam block;
        block.sourcePath = G(tempCut);
        block.inputKind = 2;
        block.outputKind = 4;
        block.rotation = 3;
        block.outputPath = G(savePic);
        block.headMode = 2;
        block.boxRatios[0] = s.boxWidthRatio;
        block.boxRatios[1] = s.boxHeightRatio;
        block.boxRatios[2] = s.boxTopRatio;
        block.quality = 100;
        block.outWidth = s.photoWidth;
        block.outHeight = s.photoHeight;
        block.ffOption = 1;
        ns_DIGITAL_IMG_CUT::CDigitalImg engine;
        // When the engine cannot cut the head, the plain photo is copied as the finished one, so
        // the slot still has a file. What the engine did write is turned from bitmap to JPEG if
        // needed and then tested for completeness.
        if (engine.CutOne(&block, cutHourlyLimit)) {
          if (IsBmpFile(savePic) && !picturefiles::ReplaceFile(savePic, [&](const std::string& part) {
                return bindings::CallBmpToJpg(G(savePic), G(part), 100) == 1;
              }))
            failed(savePic);
          if (!WholeJpegFile(savePic)) failed(savePic);
          // Each photo is rewritten through a bitmap beside it, so that its file is the old JPEG
          // or the new one at every moment, never the bitmap.
          for (const std::string& f : {picCut, unitPic}) {
            if (!platform::FileExists(f) || !bindings::JpegBmpKitBound()) continue;
            const std::string bmp = platform::TemporaryName(f);
            // The comma expression runs Mix2 for its effect on the bitmap and then gives true, so
            // its result does not decide. A failed conversion on either side does count as a write
            // failure.
            const bool rewritten = bindings::CallJpgToBmp(G(f), G(bmp)) == 1 &&
                                   (!mixKit_ || (mixKit_->Mix2(G(bmp), G(bmp)), true)) &&
                                   bindings::CallBmpToJpg(G(bmp), G(f), 100) == 1;
            platform::RemoveFile(bmp);
            if (!rewritten) failed(f);
          }
        } else if (!CopyReplacing(picCut, savePic)) {
          failed(savePic);
        }
        if (i < unsigned(kSlotCount)) {
          // The names are copied into the call, because the worker may change cut and finished for
          // a later duplicate before the call runs.
          calls_.Post([this, i, c = cut[i], f = finished[i]] {
            cutNames[i] = c;
            finishedNames[i] = f;
            view_->UnitFinished(int(i));
          });
        }
      }
      // Counts finished units: with three units the steps are 33, 66 and 100.
      const int percent = int((i + 1) * 100 / std::max(1u, units));
      calls_.Post([this, percent] { view_->TableStepped(percent); });
      if (!writeFailure.empty()) break;
      // Tested after a whole unit, so an undo or a shutdown does not leave one half written. The
      // write failure above comes first, as it needs the clean-up below.
      if (undoRequested == 1 || stopping_) {
        platform::RemoveFile(tempCut);
        stopped = true;
        break;
      }
    }
    if (!writeFailure.empty()) {
      // The sheet keeps none of its results: photos, copies and rows.
      for (const Done& unit : done)
        for (const char* folder : {"UnitPic\\", "SavePic\\", "PicCut\\", "IdCardPic\\"})
          platform::RemoveFile(Work(std::string(folder) + unit.name));
      // Turns the commit at the end of the block into a rollback, so files and rows disappear
      // together.
      sheetRows.keep = false;
      std::fill(cut.begin(), cut.end(), std::string());
      std::fill(finished.begin(), finished.end(), std::string());
      Problem(writeFailure);
    } else {
      // Names enter the run only when the sheet has kept its photos; those of a voided sheet stay
      // free for later ones.
      for (const Done& unit : done) runNames_.insert(PhotoNameKey(unit.name));
    }
  } catch (const std::exception& e) {
    Problem(std::string("extraction: ") + e.what());
  }
  // The rows' transaction closed with the try block, so a failed commit is already in this list.
  for (const std::string& e : dbErrors) Problem("database: " + platform::GbkToUtf8Lossy(e));
  calls_.Post([this, cut, finished, unnamed, blanks, stopped, units, dbErrors, writeFailure] {
    dbErrors_ = dbErrors;
    sheetWriteFailed_ = !writeFailure.empty();
    if (sheetWriteFailed_) {
      cutNames.assign(kSlotCount, std::string());
      finishedNames.assign(kSlotCount, std::string());
    }
    for (int k = 0; k < kSlotCount; ++k) {
      if (!cut[k].empty()) cutNames[k] = cut[k];
      if (!finished[k].empty()) finishedNames[k] = finished[k];
      slotUnnamed[k] = unnamed[k];
    }
    if (blanks > 0) table_.blankMoved = 1;
    // A stopped sheet ends here: it is not marked as extracted, and its fill readings stay valid
    // because they are cleared below.
    if (stopped) {
      view_->TableUndone();
      return;
    }
    table_.fillResults.clear();
    table_.fillResultsValid = 0;
    sheetState = ssExtracted;
    view_->TableExtracted(int(units));
    // Messages are held back in a batch, where a dialog would halt the run; the batch thread
    // writes its own report lines.
    if (!writeFailure.empty() && !settings.batch) platform::Notice(writeFailure);
    if (!dbErrors.empty() && !settings.batch)
      platform::Notice("写入数据库失败：" + platform::GbkToUtf8Lossy(dbErrors.front()));
    if (settings.batch)
      StepEnded();
    else if (table_.blankMoved == 1)
      ExtractResult(ercBlankMoved);
  });
}

void CollectionTableRoad::Undo() {
  // Photos are removed only after BeginUndo agrees. It works on undoCount, which a new extraction
  // sets back to 0.
  if (!BeginUndo(table_.undoCount)) return;
  RemoveSlotPhotos();
  view_->TableUndone();
}

// ------------------------------------------------------------------------------------------------
// Batches

void CollectionTableRoad::StartTableBatch() {
  if (batchRunning) return;
  // A new event for each batch starts unsignalled, so no signal left from an earlier run can
  // release the first wait. The thread shares ownership, and the event lives as long as it is
  // waited on.
  sheetEvent = std::make_shared<platform::AutoResetEvent>(false);
  StartBatchThread([this, event = sheetEvent] { TableBatchThreadProc(event); });
}

// Takes the sheets strictly one after another: starts a step on the owning thread, waits for its
// end, then reads the results. A sheet that fails is set aside or counted and the run goes on;
// undo, cancelling or a failed Send ends it.
void CollectionTableRoad::TableBatchThreadProc(std::shared_ptr<platform::AutoResetEvent> event) {
  batchCardOk = 1;
  batchAllNamed = 1;
  batchAllHeads = 1;
  batchSheetsFailed = 0;
  runNames_.clear();
  // Copied because OpenSheet overwrites sheetPath with each sheet of the run.
  const std::string first = sheetPath;
  if (!platform::FileExists(first)) return;
  batchFolder = platform::FolderOf(first) + "/";
  batchFramesOk = 1;
  calls_.Send([this] { table_.lastPhotoName.clear(); });
  CFileEnum files;
  if (files.Search(batchFolder + "*" + platform::ExtensionOf(first)) <= 0) return;
  files.Sort();
  // The list is taken before the first sheet is processed, so files moved during the run do not
  // disturb it; a name that has gone by its turn is skipped below.
  const std::vector<std::string> names = files.Names();
  platform::MakeDirectories(batchFolder + "ErrorLoc");
  platform::MakeDirectories(batchFolder + "SucceedProc");
  platform::RemoveFile(Work("log.txt"));

  auto stopByUndo = [&] {
    calls_.Send([this] {
      view_->TableUndone();
      sheetState = ssReady;
    });
  };
  auto wait = [&] {
    const platform::WaitResult r = event->Wait();
    // False for a cancelled wait, an undo and a shutdown alike, so the loop leaves through the
    // same exit for all three.
    return r != platform::WaitResult::kCancelled && undoRequested != 1 && !stopping_;
  };
  auto putAside = [&](const std::string& path, const std::string& why) {
    const std::string fileName = platform::FileNameOf(path);
    PutSheetAside(fileName);
    batchFramesOk = 0;
    Report(fileName + "\tErrorLoc (" + why + ")");
  };
  for (const std::string& path : names) {
    const std::string fileName = platform::FileNameOf(path);
    if (!platform::IsRegularFile(path)) continue;  // gone, or a folder
    const std::string ext = platform::ExtensionOf(fileName);
    if (!calls_.Send([this, fileName, ext] {
          sheetBaseName = fileName.substr(0, fileName.size() - ext.size());
        }))
      return;
    if (!ReadablePicture(path)) {
      putAside(path, "not a readable picture");
      continue;
    }
    if (!calls_.Send([this, path] { OpenSheet(path); })) return;
    if (!wait()) return stopByUndo();
    // Missing marks count only when automatic locating is on; regions outside the picture put the
    // sheet aside in either case.
    if (table_.regionsInside == 0 || (settings.autoLocateMarks && table_.sheetAligned == 0)) {
      putAside(path,
               table_.regionsInside == 0 ? "regions outside the picture" : "ring marks not found");
      continue;
    }
    bool started = false;
    // Send returns after the call has run, which is why started can be captured by reference and
    // read on the next line.
    if (!calls_.Send([&] { started = StartTableExtract(); })) return;
    // A refused sheet starts no worker and no end of step will follow, so waiting here would block
    // the batch.
    if (!started) {
      ++batchSheetsFailed;
      Report(fileName + "\tnot extracted");
      continue;
    }
    if (!wait()) return stopByUndo();
    if (sheetWriteFailed_) {
      putAside(path, "results not written");
      continue;
    }
    // Success is decided by the log in SucceedProc; the second copy in the work folder is written
    // without affecting the outcome.
    const bool logged = AppendBatchLog(batchFolder + "SucceedProc/log.txt");
    AppendBatchLog(Work("log.txt"));
    if (!logged) {
      ++batchSheetsFailed;
      Report(fileName + "\tnot logged and moved: " + batchFolder + "SucceedProc");
      continue;
    }
    int photos = 0, named = 0;
    for (int i = 0; i < kSlotCount; ++i) {
      // A slot counts only if its finished file is really there, so blanks and skipped units drop
      // out. Eight files with one unnamed slot are reported as 8 photos, 7 named.
      if (finishedNames[i].empty() || !platform::FileExists(Work(finishedNames[i]))) continue;
      ++photos;
      if (!slotUnnamed[i]) ++named;
    }
    Report(fileName + "\t" + std::to_string(photos) + " photos, " + std::to_string(named) + " named");
  }
  // Sent once after the last sheet; the notice about blank photos follows it, however many sheets
  // had them.
  SendExtractResult(ercBatchFinished);
  if (table_.blankMoved == 1) SendExtractResult(ercBlankMoved);
  calls_.Send([this] {
    sheetState = ssExtracted;
    view_->TableBatchFinished();
  });
}

}  // namespace road
