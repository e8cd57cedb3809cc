// mkcamglass - lays an object on the glass of the simulated document camera: writes the frames
// the camera serves under infrared and white light (infrared.uyvy, white.uyvy) into its folder,
// and with --chip a chip-card block (card.bin) of a sample person.
//
//   mkcamglass FOLDER chart|white|card [--chip]
//
// The calibration of a camera needs the chart (IO_WriteCalibData 1), then the white card
// (IO_WriteCalibData 0 and IO_CreateCalibrateData); a card laid afterwards is corrected with it.
// Exit status 0 written, 1 wrong arguments, 2 a file could not be written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "testkit/CardCam.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return platform::RenameFile(temporary, path);
}

int Usage() {
  std::fprintf(stderr, "usage: mkcamglass FOLDER chart|white|card [--chip]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return Usage();
  const std::string folder = argv[1], object = argv[2];
  const bool chip = argc == 4 && std::strcmp(argv[3], "--chip") == 0;
  if (argc == 4 && !chip) return Usage();
  testkit::GlassScene scene;
  if (object == "chart")
    scene = testkit::ChartScene();
  else if (object == "white")
    scene = testkit::WhiteCardScene();
  else if (object == "card")
    scene = testkit::IdCardScene({});
  else
    return Usage();
  if (!platform::MakeDirectories(folder)) return 2;
  const bool ok =
      WriteFile(folder + "/infrared.uyvy", testkit::RenderFrame(scene, testkit::CameraLight::kInfrared)) &&
      WriteFile(folder + "/white.uyvy", testkit::RenderFrame(scene, testkit::CameraLight::kWhite)) &&
      (!chip || WriteFile(folder + "/card.bin", testkit::MakeChipBlock({}, testkit::MakeChipPhoto())));
  if (!ok) {
    std::fprintf(stderr, "mkcamglass: cannot write into %s\n", folder.c_str());
    return 2;
  }
  std::printf("%s laid on the glass in %s%s\n", object.c_str(), folder.c_str(), chip ? " (with a chip card)" : "");
  return 0;
}
