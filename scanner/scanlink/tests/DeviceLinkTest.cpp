// The device link over the simulated camera: the bytes of every command and request on the
// wire, what comes back, how the camera is found, the failure codes and the camera filter.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "Protocol.h"
#include "ResultCodes.h"
#include "SimulatedCamera.h"
#include "TestFolder.h"
#include "Usb.h"

namespace scanlink_test {
namespace {

using namespace scanlink;
using SetupPacket = std::array<uint8_t, 8>;

// Open refuses a null window, so the tests pass this address; its value is never set to anything
// else.
int window = 0;

// The shift makes blocks of 512 bytes differ. Since 7 * 512 is a multiple of 256, byte 512 would
// otherwise equal byte 0, and a swapped or repeated block could go unnoticed. With seed 3, byte 0
// is 3, byte 1 is 10 and byte 512 is 4.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return bytes;
}

// Recording is on before any link opens the camera, so a test that counts events must clear the
// log first.
std::shared_ptr<SimulatedCamera> MakeCamera(SimulatedCameraSetup setup = {}) {
  auto camera = std::make_shared<SimulatedCamera>(std::move(setup));
  camera->RecordWire(true);
  return camera;
}

// The factory keeps shared pointers, so the link talks to the very cameras whose logs the test
// reads.
CUsb::BusFactory BusOf(std::vector<std::shared_ptr<SimulatedCamera>> cameras) {
  return [cameras] { return MakeSimulatedBus(cameras); };
}

// The log must not be empty, and the reference should be used before the next request or ClearWire
// changes the log.
const WireEvent& Last(const SimulatedCamera& camera) { return camera.Wire().back(); }

struct CommandCase {
  uint8_t code;
  size_t answerLength;            // bytes read after the command (0: nothing follows)
  std::vector<uint8_t> answer;    // what the camera sends
};

TEST(DeviceLink, EveryCommandOnTheWire) {
  SimulatedCameraSetup setup;
  setup.cardBlock = Pattern(kCardDataBlockBytes, 3);
  setup.version = {'V', '1', '.', '2'};
  setup.infraredFrames = {Pattern(kFrameBytes, 11)};
  setup.whiteFrames = {Pattern(kFrameBytes, 99)};
  // The setup is passed by copy, so the table below can still take its expected answers from it.
  auto camera = MakeCamera(setup);
  CUsb link(BusOf({camera}));
  ASSERT_EQ(link.Open(&window), 0);

  // In an order in which the chip reader finds, selects and reads the card.
  const CommandCase cases[] = {
      {LAMP_B_ON, 0, {}},     {LAMP_A_ON, 0, {}},      {LAMP_OFF, 0, {}},
      {BEEP_ON, 0, {}},       {BEEP_OFF, 0, {}},       {LIGHT0_ON, 0, {}},
      {LIGHT1_ON, 0, {}},     {LIGHT0_OFF, 0, {}},     {LIGHT1_OFF, 0, {}},
      {RFID_START, 0, {}},    {SEARCH_CARD, 1, {kStatusDone}},
      {SELECT_CARD, 1, {kStatusDone}},                 {READ_CARD, 1, {kStatusDone}},
      {GET_CARD_DATA, kCardDataBlockBytes, setup.cardBlock},
      {RFID_STOP, 0, {}},     {SEARCH_CARD, 1, {kStatusNoCard}},
      {SELECT_CARD, 1, {kStatusNotSelected}},          {READ_CARD, 1, {kStatusReadFailed}},
      {GET_VERSION, 6, {'V', '1', '.', '2', 0, 0}},
      {CAPTURE_IR, kFrameBytes, setup.infraredFrames[0]},
      {CAPTURE_END, 0, {}},
      {CAPTURE_WH, kFrameBytes, setup.whiteFrames[0]},
      {CAPTURE_FAILED, 0, {}},
  };
  // The order of the table matters because the camera keeps state: the same search, select and
  // read commands that succeed after RFID_START answer with failure statuses after RFID_STOP. The
  // version shows padding: four bytes are stored, six are read, and the last two are zero.
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int{c.code});
    // Clearing for each command lets the sizes below be exact: one event after the command, three
    // after its answer is read.
    camera->ClearWire();
    ASSERT_EQ(link.Command(c.code), 0);
    ASSERT_EQ(camera->Wire().size(), 1u);
    // The eight bytes are the USB setup packet with its 16-bit fields low byte first: 0x40 is a
    // vendor request to the device, then come the code, value 1, index 0 and length 2.
    EXPECT_EQ(Last(*camera).setup, (SetupPacket{0x40, c.code, 1, 0, 0, 0, 2, 0}));
    EXPECT_EQ(Last(*camera).data, (std::vector<uint8_t>{0, 0}));
    if (c.answerLength == 0) continue;
    // Filled with 0xEE so that bytes the read leaves untouched differ from the zeros expected as
    // padding.
    std::vector<uint8_t> received(c.answerLength, 0xEE);
    ASSERT_EQ(link.BulkRead(received.data(), static_cast<int>(received.size())), 0);
    ASSERT_EQ(camera->Wire().size(), 3u);
    EXPECT_EQ(camera->Wire()[1].kind, WireEvent::Kind::kBulkReset) << "abort and reset first";
    EXPECT_EQ(camera->Wire()[2].kind, WireEvent::Kind::kBulkIn);
    EXPECT_EQ(camera->Wire()[2].requested, c.answerLength);
    EXPECT_TRUE(received == c.answer);
  }
}

TEST(DeviceLink, DeviceDataRequestsOnTheWire) {
  SimulatedCameraSetup setup;
  setup.topState = true;
  auto camera = MakeCamera(setup);
  CUsb link(BusOf({camera}));
  ASSERT_EQ(link.Open(&window), 0);

  uint8_t state = 0xEE;
  ASSERT_EQ(link.ReadState(kDataValueRfidState, &state), 0);
  EXPECT_EQ(state, 0) << "reader off";
  // 0xC0 is the same kind of vendor request with the direction turned towards the host. The value
  // field, 7 here, selects what is read.
  EXPECT_EQ(Last(*camera).setup, (SetupPacket{0xC0, 0xD8, 7, 0, 0, 0, 2, 0}));
  ASSERT_EQ(link.Command(RFID_START), 0);
  ASSERT_EQ(link.ReadState(kDataValueRfidState, &state), 0);
  EXPECT_EQ(state, 1);
  // Two bytes come back, and the state handed to the caller is the first of them.
  EXPECT_EQ(Last(*camera).data, (std::vector<uint8_t>{1, 0}));

  ASSERT_EQ(link.ReadState(kDataValueTopState, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Last(*camera).setup, (SetupPacket{0xC0, 0xD8, 8, 0, 0, 0, 2, 0}));

  const std::vector<uint8_t> block = Pattern(1908, 42);
  ASSERT_EQ(link.WriteBlock(block.data(), 1908, kDistortionBlockIndex), 0);
  // The length 1908 is 0x0774, so it appears as 0x74, 0x07. Value 6 selects block data and the
  // index field carries the block number.
  EXPECT_EQ(Last(*camera).setup, (SetupPacket{0x40, 0xD8, 6, 0, 1, 0, 0x74, 0x07}));
  EXPECT_TRUE(Last(*camera).data == block);

  std::vector<uint8_t> back(1908, 0);
  ASSERT_EQ(link.ReadBlock(back.data(), 1908, kDistortionBlockIndex), 0);
  // Only the direction bit differs from the write, so both calls address the same block.
  EXPECT_EQ(Last(*camera).setup, (SetupPacket{0xC0, 0xD8, 6, 0, 1, 0, 0x74, 0x07}));
  EXPECT_TRUE(back == block);

  std::vector<uint8_t> other(16, 0xEE);
  ASSERT_EQ(link.ReadBlock(other.data(), 16, 3), 0);
  EXPECT_EQ(Last(*camera).setup, (SetupPacket{0xC0, 0xD8, 6, 0, 3, 0, 16, 0}));
  EXPECT_EQ(other, std::vector<uint8_t>(16, 0)) << "a block never written reads as zeros";
}

TEST(DeviceLink, FirstCameraWithBothIdentifiersIsOpened) {
  // A camera that is not openable stands for one in use by another program: it is on the bus with
  // matching identifiers but can't be opened.
  auto Camera = [](uint16_t product, bool openable = true) {
    SimulatedCameraSetup setup;
    setup.productId = product;
    setup.openable = openable;
    return MakeCamera(setup);
  };
  struct Case {
    const char* label;
    std::vector<std::shared_ptr<SimulatedCamera>> bus;
    int expected;
    int opened;  // index of the camera that must answer, -1 none
  };
  const std::vector<Case> cases = {
      {"empty bus", {}, scanlink::kNoDevice, -1},
      {"another product only", {Camera(0x0002)}, scanlink::kNoDevice, -1},
      {"other product skipped, lower index wins", {Camera(0x0002), Camera(1), Camera(1)}, 0, 1},
      {"busy camera skipped", {Camera(1, false), Camera(1)}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new link for each case, so no device stays open from the case before.
    CUsb link(BusOf(c.bus));
    EXPECT_EQ(link.Open(&window), c.expected);
    EXPECT_EQ(link.HasDevice(), c.opened >= 0);
    if (c.opened < 0) {
      EXPECT_EQ(link.Command(LAMP_OFF), scanlink::kNoDevice);
      continue;
    }
    ASSERT_EQ(link.Command(LAMP_OFF), 0);
    // Exactly one camera may have traffic. In the third case that is index 1, although index 2
    // would match too; a camera passed over must not have received anything.
    for (size_t i = 0; i < c.bus.size(); ++i)
      EXPECT_EQ(c.bus[i]->Wire().empty(), static_cast<int>(i) != c.opened) << i;
  }
}

TEST(DeviceLink, FailureCodes) {
  bool busMade = false;
  // The factory sets a flag when it runs, which makes it visible whether Open got as far as
  // looking for devices.
  CUsb unopened([&busMade] {
    busMade = true;
    return MakeSimulatedBus({MakeCamera()});
  });
  EXPECT_EQ(unopened.Open(nullptr), scanlink::kNoDevice);
  EXPECT_FALSE(busMade) << "a null window is refused before the bus is looked at";
  uint8_t byte = 0;
  std::vector<uint8_t> buffer(1908);
  // Without an open device each kind of request gives kNoDevice, which keeps this state apart from
  // a request that the camera refused.
  EXPECT_EQ(unopened.Command(LAMP_OFF), scanlink::kNoDevice);
  EXPECT_EQ(unopened.BulkRead(buffer.data(), 1), scanlink::kNoDevice);
  EXPECT_EQ(unopened.ReadState(kDataValueTopState, &byte), scanlink::kNoDevice);
  EXPECT_EQ(unopened.ReadBlock(buffer.data(), 1908, 1), scanlink::kNoDevice);
  EXPECT_EQ(unopened.WriteBlock(buffer.data(), 1908, 1), scanlink::kNoDevice);

  SimulatedCameraSetup setup;
  setup.refusedRequests = {LAMP_OFF};
  auto camera = MakeCamera(setup);
  CUsb link(BusOf({camera}));
  ASSERT_EQ(link.Open(&window), 0);
  EXPECT_EQ(link.Command(LAMP_OFF), scanlink::kControlFailed) << "refused command";
  EXPECT_EQ(link.Command(0xA0), scanlink::kControlFailed) << "unknown command";
  EXPECT_EQ(link.BulkRead(buffer.data(), 1), scanlink::kBulkFailed) << "nothing waiting";
  // Even with the reader off, a search leaves a one-byte status waiting. The null pointer is
  // therefore tried with an answer available, and the search is repeated so that the next case has
  // a fresh one.
  ASSERT_EQ(link.Command(SEARCH_CARD), 0);
  EXPECT_EQ(link.BulkRead(nullptr, 1), scanlink::kBulkFailed);
  ASSERT_EQ(link.Command(SEARCH_CARD), 0);
  EXPECT_EQ(link.BulkRead(buffer.data(), 2), scanlink::kBulkFailed) << "a short answer";
  EXPECT_EQ(link.ReadBlock(buffer.data(), 1908, -1), scanlink::kControlFailed);
  // The length field of a setup packet has 16 bits, so 70000 doesn't fit. Cut down to 4464 it
  // would still overrun the 1908-byte buffer, so the call has to fail before any transfer.
  EXPECT_EQ(link.ReadBlock(buffer.data(), 70000, 1), scanlink::kControlFailed);
  EXPECT_EQ(link.ReadBlock(buffer.data(), -1, 1), scanlink::kControlFailed);
  EXPECT_EQ(link.WriteBlock(nullptr, 1908, 1), scanlink::kControlFailed);
  EXPECT_EQ(link.ReadState(5, &byte), scanlink::kControlFailed) << "a value the camera does not know";

  // This replaces the whole set, so LAMP_OFF is accepted again. Block reads, block writes and
  // state reads share the one request code and are refused together.
  camera->MutableSetup().refusedRequests = {DEVICE_DATA};
  EXPECT_EQ(link.ReadState(kDataValueTopState, &byte), scanlink::kControlFailed);
  EXPECT_EQ(link.WriteBlock(buffer.data(), 1908, 1), scanlink::kControlFailed);
}

TEST(DeviceLink, CameraServesAFolder) {
  TestFolder folder;
  folder.Write("white-a.uyvy", Pattern(kFrameBytes, 1));
  folder.Write("white-b.uyvy", Pattern(kFrameBytes, 2));
  // At 1000 bytes this is no full frame and must be left out. The third white capture below shows
  // it by returning to the first frame.
  folder.Write("white-short.uyvy", Pattern(1000, 3));
  folder.Write("infrared.uyvy", Pattern(kFrameBytes, 4));
  folder.Write("card.bin", Pattern(kCardDataBlockBytes, 5));
  folder.Write("version.bin", {'F', '9'});
  folder.Write("calib-1.bin", Pattern(1908, 6));
  auto camera = MakeCamera(LoadSimulatedCameraSetup(folder.Path().string()));
  CUsb link(BusOf({camera}));
  ASSERT_EQ(link.Open(&window), 0);

  // EXPECT is used inside because an ASSERT works only in functions that return void. A failed
  // read leaves 0xEE bytes, which then fail the caller's comparison.
  auto Fetch = [&](uint8_t code, size_t length) {
    std::vector<uint8_t> bytes(length, 0xEE);
    EXPECT_EQ(link.Command(code), 0);
    EXPECT_EQ(link.BulkRead(bytes.data(), static_cast<int>(length)), 0);
    return bytes;
  };
  EXPECT_TRUE(Fetch(CAPTURE_WH, kFrameBytes) == Pattern(kFrameBytes, 1));
  EXPECT_TRUE(Fetch(CAPTURE_WH, kFrameBytes) == Pattern(kFrameBytes, 2));
  EXPECT_TRUE(Fetch(CAPTURE_WH, kFrameBytes) == Pattern(kFrameBytes, 1)) << "frames cycle";
  EXPECT_TRUE(Fetch(CAPTURE_IR, kFrameBytes) == Pattern(kFrameBytes, 4));
  EXPECT_EQ(Fetch(GET_VERSION, 3), (std::vector<uint8_t>{'F', '9', 0}));
  // The reader must be running before the search, otherwise the answer is that there is no card.
  ASSERT_EQ(link.Command(RFID_START), 0);
  EXPECT_EQ(Fetch(SEARCH_CARD, 1), std::vector<uint8_t>{kStatusDone}) << "card.bin is a card";

  std::vector<uint8_t> block(1908);
  // The number in the file name is the block index: calib-1.bin answers for index 1, and the write
  // to index 2 below creates calib-2.bin.
  ASSERT_EQ(link.ReadBlock(block.data(), 1908, 1), 0);
  EXPECT_TRUE(block == Pattern(1908, 6));
  const std::vector<uint8_t> written = Pattern(1908, 7);
  ASSERT_EQ(link.WriteBlock(written.data(), 1908, 2), 0);
  EXPECT_TRUE(folder.Read("calib-2.bin") == written) << "the camera keeps written blocks";
}

// Without any frames the camera still answers with a full frame, grey and with a brightness that
// depends on the position, so a shifted row or column would show.
TEST(DeviceLink, TestPatternWithoutFrames) {
  auto camera = MakeCamera();
  CUsb link(BusOf({camera}));
  ASSERT_EQ(link.Open(&window), 0);
  std::vector<uint8_t> frame(kFrameBytes);
  ASSERT_EQ(link.Command(CAPTURE_IR), 0);
  ASSERT_EQ(link.BulkRead(frame.data(), static_cast<int>(frame.size())), 0);
  // Row 3, pixels 10 and 11: Cb, Y0, Cr, Y1 with luma (x + y) mod 256.
  const size_t group = 3 * 2560 + 10 * 2;
  // A row is 2560 bytes at two bytes a pixel, so the group starts at 7680 + 20 = 7700. The luma
  // values are 10 + 3 = 13 and 11 + 3 = 14, and 128 is neutral chroma.
  EXPECT_EQ((std::vector<uint8_t>(frame.begin() + group, frame.begin() + group + 4)),
            (std::vector<uint8_t>{128, 13, 128, 14}));
}

// The link takes ownership of the filter, so the results go to variables of the test, which can
// still be read afterwards. Those variables must outlive the link.
class RecordingFilter : public CameraFilter {
 public:
  explicit RecordingFilter(bool exists, std::vector<FilterControlBytes>* sent, bool* open)
      : exists_(exists), sent_(sent), open_(open) {}
  // The assignment is also the return value: a filter that doesn't exist reports failure and is
  // recorded as closed.
  bool Open() override { return *open_ = exists_; }
  void Control(FilterControlBytes& bytes) override { sent_->push_back(bytes); }
  void Close() override { *open_ = false; }

 private:
  bool exists_;
  std::vector<FilterControlBytes>* sent_;
  bool* open_;
};

TEST(DeviceLink, CameraFilterAroundCaptures) {
  std::vector<FilterControlBytes> sent;
  bool open = false;
  {
    // A link made without a filter: switching on has no effect, and the calls around a capture
    // must simply do nothing.
    CUsb absent;
    absent.SwitchFilter(1);
    EXPECT_FALSE(absent.FilterSwitch()) << "no filter device on this platform";
    absent.FilterBeforeCapture();
    absent.FilterAfterCapture();
  }
  // The link is never opened on a camera here; the filter works independently of that.
  CUsb link(BusOf({MakeCamera()}), std::make_unique<RecordingFilter>(true, &sent, &open));
  link.SwitchFilter(1);
  EXPECT_TRUE(link.FilterSwitch());
  EXPECT_TRUE(open);
  link.FilterBeforeCapture();
  link.FilterAfterCapture();
  EXPECT_FALSE(open) << "closed after each capture";
  link.FilterBeforeCapture();
  EXPECT_TRUE(open) << "opened again by the next capture";
  link.FilterAfterCapture();
  // Each capture gives a pair that differs in the third byte, 0 before and 7 after. Two captures
  // make four entries, so SwitchFilter itself sent nothing.
  const std::vector<FilterControlBytes> expected = {
      {1, 11, 0, 0, 1, 0, 0, 0}, {1, 11, 7, 0, 1, 0, 0, 0},
      {1, 11, 0, 0, 1, 0, 0, 0}, {1, 11, 7, 0, 1, 0, 0, 0}};
  EXPECT_EQ(sent, expected);

  // The last capture closed the filter, so it is switched on again to have an open handle for the
  // next step.
  link.SwitchFilter(1);
  link.SwitchFilter(0);
  EXPECT_FALSE(link.FilterSwitch());
  EXPECT_TRUE(open) << "switching off keeps an open handle";
  // The list still holds the four earlier entries, which would hide whether the following calls
  // add any.
  sent.clear();
  link.FilterBeforeCapture();
  link.FilterAfterCapture();
  EXPECT_TRUE(sent.empty()) << "switch off: captures run without filter calls";
}

}  // namespace
}  // namespace scanlink_test
