// digitalcut - the digital-photo engine from the command line.
//
//   digitalcut [options] FOLDER
//
// Cuts every photo of FOLDER (JPEG by default) into OUT (default FOLDER/SavePic/, each result
// named after its photo with the extension "jpg"), printing each progress record; then, with
// --optimize, runs the batch optimisation over the finished photos in OUT (in place, as the
// system tools do) and prints its records.
//
// The program folder (--home, else SUITE_HOME, else this program's folder) must hold
// JpegBmpKit.dll and ff.dll of the build and the model res.dat (build/dist/photoentry has them);
// the engine's work files are written there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "digital/digital_img.h"
#include "platform/dispatch.h"
#include "platform/paths.h"

namespace {

using namespace ns_DIGITAL_IMG_CUT;

// Cuts a folder of photos with the engine and, on request, optimises the results in a second pass.
// main turns the arguments into two parameter records, one for each pass, and Run hands a record
// to the engine and drives the message loop until the engine stops. Meanwhile the engine reports
// to a Printer, which prints each record and also answers it: the output path of a photo is chosen
// there. The second pass reads the folder the first one filled, so it runs only after a cut that
// could start. Exit status is 0, 1 when a pass could not start, or 2 for wrong arguments.
const char kUsage[] =
    "usage: digitalcut [options] FOLDER\n"
    "  --home DIR        program folder with the libraries and res.dat\n"
    "  --out DIR         folder of the finished photos (default FOLDER/SavePic/)\n"
    "  --kind jpg|bmp    kind of photo to cut (default jpg)\n"
    "  --mode 0|1|2      head mode: eyes, skin-colour box, head-cut library (default 2)\n"
    "  --rotate 0|1|2|3  left, half, right, none (default 3)\n"
    "  --size WxH        finished photo size in mode 2 (default 237x330)\n"
    "  --limit N         photos per hour (default 10000)\n"
    "  --bmp             leave the results of modes 0 and 1 as BMP data\n"
    "  --optimize        then optimise the finished photos:\n"
    "    --background 0xBBGGRR  replace the background with this colour\n"
    "    --gradient             gradient background (neighbour comparison)\n"
    "    --similarity N         colour similarity (default 50); --shade N gradient similarity (8)\n"
    "    --soften N             soften the edge by N pixels\n"
    "    --levels               automatic levels; --contrast fixed contrast and brightness\n"
    "    --lightness N --vividness N   their amounts (default -10 and 20)\n"
    "    --white-keep TOL       keep white backgrounds within TOL of white\n";

// Receives the records of one pass through notifyWindow. It is more than a log, since the engine
// learns from it where a photo's result belongs.
class Printer : public ProgressReceiver {
 public:
  std::string outputFolder;  // GBK, ending in '/'; empty: write over the photo itself
  bool ended = false;

  void OnProgress(uint32_t message, DigitalImgProgress* r) override {
    const char* what = message == WM_CUT_PROGRESS ? "cut" : "optimize";
    // An empty record belongs to no photo, so it is dealt with before the path and counters are
    // used.
    if (r->Empty()) {
      std::printf("%s: nothing to do\n", what);
      ended = true;
      return;
    }
    std::printf("%s: state %d kind %d index %d/%d done %d  %s\n", what, r->state, r->kind,
                r->index, r->total, r->done, platform::GbkPathToUtf8(r->path).c_str());
    // This state is the one in which the output path is set, by writing into the parameters the
    // record points to; records without parameters are only printed.
    if (r->state == kStateAbout && r->param) {
      if (outputFolder.empty()) {
        r->param->outputPath = r->path;
      } else {
        // Keeps the name up to and including its last dot: "a.b.bmp" gives "a.b." and then
        // "a.b.jpg". Searching GBK bytes for the dot works because the second byte of a GBK
        // character is never below 0x40.
        const std::string name = platform::FileNameOf(r->path);
        r->param->outputPath = outputFolder + name.substr(0, name.rfind('.') + 1) + "jpg";
      }
      std::printf("%s:   -> %s\n", what, platform::GbkPathToUtf8(r->param->outputPath).c_str());
    }
    if (r->state == kStateFinished && r->index == r->total) ended = true;
    std::fflush(stdout);
  }
};

// Runs one pass to its end on the calling thread. False means only that the engine refused to
// start; true says nothing about single photos, whose outcome appears in the printed records.
bool Run(CDigitalImg& engine, platform::LoopDispatcher& loop, const DigitalImgParam& p,
         bool optimise, int limit) {
  engine.SetParam(&p);
  if (!(optimise ? engine.StartOptimize() : engine.StartCut(limit))) return false;
  loop.RunUntil([&] { return !engine.Running(); }, std::chrono::hours(24));
  // Handles what is still queued once the engine has stopped, so that the last records are printed
  // before the caller goes on.
  loop.RunPending();
  return true;
}

// Ends a folder in exactly one added '/' where it has none: "a" becomes "a/", "a/" stays. An empty
// text stays empty, as it would otherwise turn into the root folder.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, out, home;
  // The two passes take separate records, so options for the optimisation can be given without
  // --optimize and then have no effect.
  DigitalImgParam cut, opt;
  cut.inputKind = kKindJpg;
  cut.outputKind = kOutputJpeg;
  cut.rotation = 3;
  cut.headMode = 2;
  cut.outWidth = 237;
  cut.outHeight = 330;
  cut.quality = 100;
  cut.ffOption = 1;
  opt.similarity = 50;
  opt.shadeSteps = 8;
  opt.lightness = -10;
  // This field is the one --vividness sets, while --lightness sets the field above.
  opt.brightness = 20;
  bool optimise = false;
  int limit = 10000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the value after an option by moving i on, so the loop does not see it again as an
    // argument. At the end of the list it leaves the program with status 2.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    // Base 0 lets strtol read the prefix: 0x0000FF gives 255, as --background needs, and a leading
    // zero means octal, so 010 gives 8.
    auto number = [&]() { return int(std::strtol(next().c_str(), nullptr, 0)); };
    if (a == "--home") home = next();
    else if (a == "--out") out = next();
    else if (a == "--kind") cut.inputKind = next() == "bmp" ? kKindBmp : kKindJpg;
    else if (a == "--mode") cut.headMode = number();
    else if (a == "--rotate") cut.rotation = uint8_t(number());
    else if (a == "--size") {
      const std::string v = next();
      if (std::sscanf(v.c_str(), "%dx%d", &cut.outWidth, &cut.outHeight) != 2) {
        std::fprintf(stderr, "bad size %s\n", v.c_str());
        return 2;
      }
    } else if (a == "--limit") limit = number();
    else if (a == "--bmp") cut.outputKind = kOutputKeep;
    else if (a == "--optimize") optimise = true;
    else if (a == "--background") {
      opt.bgReplace = 1;
      opt.bgColour = number();
    } else if (a == "--gradient") opt.bgGradient = 1;
    else if (a == "--similarity") opt.similarity = number();
    else if (a == "--shade") opt.shadeSteps = number();
    else if (a == "--soften") {
      opt.blurEdge = 1;
      opt.blurWidth = number();
    } else if (a == "--levels") opt.contrastAdjust = opt.autoContrast = 1;
    else if (a == "--contrast") opt.contrastAdjust = 1;
    else if (a == "--lightness") opt.lightness = number();
    else if (a == "--vividness") opt.brightness = number();
    else if (a == "--white-keep") {
      opt.whiteNoOptimize = 1;
      opt.greyTolerance = number();
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      // With several folders on the command line the last one counts.
      folder = a;
    }
  }
  if (folder.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Must come before the engine is made, whose library bindings are already reported right after
  // its construction.
  if (!home.empty()) platform::SetProgramFolder(home);
  folder = WithSeparator(folder);
  // Relies on the separator added above: "photos" becomes "photos/" and the default output
  // "photos/SavePic/".
  out = WithSeparator(out.empty() ? folder + "SavePic" : out);
  platform::MakeDirectories(out);

  platform::LoopDispatcher loop;
  // The loop is registered before the engine exists and withdrawn after the inner block has
  // destroyed it, so the engine has a dispatcher for its whole life.
  platform::SetUiDispatcher(&loop);
  int status = 0;
  {
    CDigitalImg engine;
    std::printf("program folder %s: JpegBmpKit.dll %s, ff.dll head cut %s\n",
                platform::ProgramFolder().c_str(), engine.ImageKitBound() ? "bound" : "missing",
                engine.HeadCutBound() ? "bound" : "missing");
    Printer printer;
    // Paths go to the engine in GBK, while the command line and the folder calls here use UTF-8.
    printer.outputFolder = platform::Utf8PathToGbk(out);
    cut.notifyWindow = &printer;
    cut.message = WM_CUT_PROGRESS;
    cut.sourcePath = platform::Utf8PathToGbk(folder);
    // Mode 2 takes other first and third ratios than the two other modes; the second is common to
    // all.
    cut.boxRatios[0] = cut.headMode == 2 ? 2.0 : 2.2;
    cut.boxRatios[1] = 3.08;
    cut.boxRatios[2] = cut.headMode == 2 ? 0.5 : 0.3;
    cut.eyeRatios[0] = 3.66f;
    cut.eyeRatios[1] = 2.30f;
    cut.eyeRatios[2] = 2.80f;
    if (!Run(engine, loop, cut, false, limit)) status = 1;
    if (optimise && status == 0) {
      // Its outputFolder stays empty, so each photo's output path is its own path and the result
      // replaces it.
      Printer optimiser;
      opt.notifyWindow = &optimiser;
      opt.message = WM_OPTIMIZE_PROGRESS;
      opt.sourcePath = platform::Utf8PathToGbk(out);
      // Fixed to JPEG even after --kind bmp, because the first Printer gave every result the
      // extension "jpg".
      opt.inputKind = kKindJpg;
      opt.outputKind = kOutputJpeg;
      if (!Run(engine, loop, opt, true, limit)) status = 1;
    }
  }
  platform::SetUiDispatcher(nullptr);
  return status;
}
