// The collection-table template file on hostile input: every count stays within its bound, the
// store scales to any picture size, and what is saved loads back the same.
#include <string>

#include "FuzzSupport.h"
#include "road/RegionTemplate.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  auto seed = [](uint16_t width, const std::string& file) {
    std::string s;
    s += char(width & 0xFF);
    s += char(width >> 8);
    return Bytes(s + file);
  };
  return {
      seed(1280,
           "[pic]\r\nwidth=2480\r\nheight=3508\r\nangle=2.3E-6\r\nunitCount=2\r\nheadCount=1\r\n"
           "locatePointCount=6\r\nfillPointCount=2\r\nsquarewidth=70\r\n[unitRect1]\r\nx1=1\r\n"
           "y1=2\r\nx2=300\r\ny2=400\r\nuofp1=1\r\n[fillPoint1]\r\nx=100\r\ny=100\r\n"
           "[headRect1]\r\nx1=-5\r\ny1=3\r\nx2=2147483647\r\ny2=-2147483648\r\n"),
      seed(0, "[pic]\r\nunitCount=2000000000\r\nangle=nan\r\nwidth=-1\r\n"),
      seed(65535, "[PIC]\nfillPointCount=99\nangle=-1.75e308\n[fillSquareWandH1]\nx=abc\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const unsigned width = in.U16();
  static ScratchFile file("regionrect.ini");
  static ScratchFile copy("copy.ini");
  file.Write(in.Rest());

  CHeadRegion store;
  road::RegionFlags flags;
  road::LoadRegionTemplate(file.Path(), store, flags);
  FUZZ_CHECK(store.GetUnitCount() <= unsigned(road::kMaxTemplateRects));
  FUZZ_CHECK(store.GetHeadCount() <= unsigned(road::kMaxTemplateRects));
  FUZZ_CHECK(store.LocatePointCount() <= 4u);
  FUZZ_CHECK(store.GetFillPointCount() <= unsigned(CHeadRegion::kFillCapacity));
  for (int n : road::UnitFillCounts(file.Path(), store.GetUnitCount()))
    FUZZ_CHECK(n >= 0 && unsigned(n) <= store.GetFillPointCount());

  CHeadRegion mapped;
  road::MapRegions(store, mapped, width, width);
  FUZZ_CHECK(mapped.GetUnitCount() == store.GetUnitCount());
  road::ShiftRegions(mapped, -7.9, 1e300);

  // Each key written rewrites the file, some hundred writes a template: only small templates
  // go through the save, and only those whose width is a multiple of 64.
  const unsigned rects = store.GetUnitCount() + store.GetHeadCount() + store.GetBarCount() +
                         store.GetIdCardCount();
  if (rects <= 8 && width % 64 == 0 &&
      road::SaveRegionTemplate(copy.Path(), store, flags, true, true)) {
    CHeadRegion back;
    road::RegionFlags backFlags;
    road::LoadRegionTemplate(copy.Path(), back, backFlags);
    FUZZ_CHECK(back.GetUnitCount() == store.GetUnitCount());
    FUZZ_CHECK(back.GetFillPointCount() == store.GetFillPointCount());
    FUZZ_CHECK(back.angle == store.angle);
    for (unsigned i = 0; i < store.GetUnitCount(); ++i)
      FUZZ_CHECK(back.GetUnitRect(i) == store.GetUnitRect(i));
  }
  return 0;
}
