// The correction library on a hostile distortion block and brightness file: loading either
// refuses them or gives a calibration with which every usable card type of both lights is
// corrected without a read or write outside the frame, the maps, the gain map or the output.
// The card types are small so that each input runs fast.
#include <cstring>
#include <string>

#include "CalibrationData.h"
#include "CardTypes.h"
#include "Correction.h"
#include "FuzzSupport.h"

namespace {

const std::string& Configuration() {
  static ScratchFile ini("small.ini");
  static bool written = false;
  if (!written) {
    ini.Write(std::string_view(
        "[CardType Num]\r\ncard_type_num=3\r\n"
        "[CardType0_IR]\r\nwidth=60\r\nheight=44\r\n[CardType0_WH]\r\nwidth=50\r\nheight=36\r\n"
        "[CardType1_IR]\r\nleft=10\r\ntop=4\r\nwidth=40\r\nheight=30\r\nrotate180=1\r\nenhance=7\r\n"
        "[CardType1_WH]\r\nleft=2\r\ntop=3\r\nwidth=40\r\nheight=30\r\nenhance=5\r\ngain=900\r\n"
        "[CardType2_IR]\r\nwidth=60\r\nheight=44\r\nenhance=3\r\n"
        "[CardType2_WH]\r\nwidth=50\r\nheight=36\r\nrotate180=1\r\nenhance=3\r\n"));
    written = true;
  }
  return ini.Path();
}

imgcalib::CardTypeTable Table() {
  imgcalib::CardTypeTable table;
  imgcalib::LoadConfiguration(Configuration(), table);
  return table;
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // A grid of 40-pixel pitch in the middle of the frame, and its brightness file.
  zdv_calibrate_param block{};
  block.tag = imgcalib::kTag;
  block.width = 1280, block.height = 1024;
  for (int r = 0; r < 19; ++r)
    for (int c = 0; c < 25; ++c) block.x[r][c] = int16_t(150 + 40 * c), block.y[r][c] = int16_t(120 + 40 * r);
  const imgcalib::CardTypeTable table = Table();
  imgcalib::CalibState state;
  state.header.irWidth = 60, state.header.irHeight = 44, state.header.whWidth = 50, state.header.whHeight = 36;
  imgcalib::BuildMaps(block, table, state);
  imgcalib::FindGainRegion(state);
  const std::vector<uint8_t> grey(1280 * 1024, 200), colour(1280 * 1024 * 3, 190);
  imgcalib::BuildGainData(grey.data(), colour.data(), state);
  static ScratchFile file("seed-brightness.dat");
  imgcalib::WriteBrightnessFile(file.Path(), state);
  const auto* b = reinterpret_cast<const uint8_t*>(&block);
  FuzzBytes seed(b, b + sizeof block);
  const std::string brightness = file.Read();
  seed.insert(seed.end(), brightness.begin(), brightness.end());
  FuzzBytes shifted = seed;
  shifted[8] = 0xFF, shifted[9] = 0x7F;  // a corner far outside the frame
  return {seed, shifted};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  zdv_calibrate_param block{};
  const std::string_view head = in.Take(sizeof block);
  std::memcpy(&block, head.data(), head.size());
  static ScratchFile file("brightness.dat");
  file.Write(in.Rest());
  imgcalib::CardTypeTable table = Table();
  FUZZ_CHECK(table.count == 3);
  imgcalib::CalibState state;
  if (imgcalib::LoadCalibration(block, file.Path(), table, state) != imgcalib::kOk) {
    FUZZ_CHECK(!state.loaded && state.maps[0].Empty() && state.gain[0].empty());
    return 0;
  }
  static ExactBuffer frame(1280 * 1024 * 3);
  for (int type = 0; type < table.count; ++type) {
    for (imgcalib::Light light : {imgcalib::kInfrared, imgcalib::kWhite}) {
      const imgcalib::CardTypeEntry& e = table.At(type, light);
      FUZZ_CHECK(e.usable);
      const int channels = light == imgcalib::kWhite ? 3 : 1;
      ExactBuffer out(size_t((e.width * channels + 3) / 4 * 4) * e.height);
      imgcalib::CorrectFrame(frame.Bytes(), light, e, state, out.Bytes());
    }
  }
  return 0;
}
