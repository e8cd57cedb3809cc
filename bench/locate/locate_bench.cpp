// Locating one opened 300 dpi paste card: from the preview (test.bmp) and the sheet (tt.dat) to
// the 30 photo slots, for the one-inch, two-inch and generic layouts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/resample.h"
#include "marks/card_marks.h"
#include "testkit/PasteCard.h"

namespace {

namespace fs = std::filesystem;

// Paths of one generated card's files; the caller of Open removes dir when done.
struct OpenedSheet {
  fs::path dir;
  std::string preview, sheet;
  double scale = 0;
};

OpenedSheet Open(testkit::PasteCardKind kind) {
  testkit::PasteCardParams p;
  p.kind = kind;
  p.turnDegrees = 0.7;
  const testkit::PasteCardScan scan = testkit::MakePasteCard(p);
  OpenedSheet s;
  // The process id and the kind in the name keep concurrent runs and the different kinds out of
  // each other's files.
  s.dir = fs::temp_directory_path() / ("locate-bench-" + std::to_string(::getpid()) + "-" + std::to_string(int(kind)));
  fs::create_directories(s.dir);
  s.sheet = (s.dir / "tt.dat").string();
  s.preview = (s.dir / "test.bmp").string();
  // Sheet pixels per preview pixel, as the preview is 500 wide: a 2480-pixel sheet gives 4.96.
  s.scale = scan.width * 0.002;
  testkit::SavePasteCardImage(scan, s.sheet);
  C24BitMap small;
  // The height shrinks by the same factor and is truncated, so 2480 x 3508 becomes 500 x 707.
  LoadBmpFileScaled(s.sheet, 500, int(scan.height * 500 / double(scan.width)), small);
  small.SaveToFile(s.preview);
  return s;
}

// The card is made before the timed loop and deleted after it, so only locating is timed; each
// call, repetitions included, builds its files afresh.
void BM_LocateCard(benchmark::State& state) {
  const auto kind = testkit::PasteCardKind(state.range(0));
  const OpenedSheet s = Open(kind);
  std::vector<Four_Pt> slots;
  for (auto _ : state) {
    const bool found = kind == testkit::PasteCardKind::Generic
                           ? LocateCardPhotosGeneric(s.preview, s.sheet, s.scale, slots)
                           : LocateCardPhotos(s.preview, s.sheet, s.scale, slots, int(kind));
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(slots.data());
  }
  fs::remove_all(s.dir);
}
BENCHMARK(BM_LocateCard)->ArgName("kind")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
