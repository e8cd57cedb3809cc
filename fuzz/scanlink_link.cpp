// ScanLink's device link on hostile device answers: a simulated camera loaded with what the input
// says (version bytes, card block, calibration blocks, status bytes, refused requests) and driven
// by a sequence of link operations, every buffer of exactly the size the link is told.
#include "FuzzSupport.h"
#include "Protocol.h"
#include "SimulatedCamera.h"
#include "Usb.h"

using namespace scanlink;

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // flags, refused bits, overrides (count, pairs), version, card?, blocks (count, index, bytes),
  // then operations (op, argument bytes).
  FuzzBytes plain = {0x01, 0x00, 0x00, 3, 'V', '1', '2', 0x00, 0x00,
                     0, 0xC3, 1, 11, 0, 0, 0xBC, 1, 16, 0, 2, 7, 3, 64, 0, 0, 4, 8, 0, 5};
  // The second byte, 0xFF, refuses all eight requests of the table below, and the 0x02 after it
  // announces two override pairs: 0xBC answers 0x02 and 0xBE answers 0x00.
  FuzzBytes hostile = {0x03, 0xFF, 0x02, 0xBC, 0x02, 0xBE, 0x00, 0x00, 0x01,
                       0x01, 0x00, 0x08, 'c', 'a', 'l', 'i', 'b', 'r', 'a', 't',
                       0, 0xBC, 0, 0xBD, 0, 0xBE, 0, 0xC4, 1, 0x0F, 0x05, 3, 0x10, 0x00, 1, 0};
  return {plain, hostile};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  SimulatedCameraSetup setup;
  const uint8_t flags = in.Byte();
  setup.topState = flags & 1;
  const uint8_t refused = in.Byte();
  // Bit i of the refused byte stands for codes[i], so 0x05 refuses SEARCH_CARD and READ_CARD.
  // Reordering this table changes what stored inputs mean.
  const uint8_t codes[] = {SEARCH_CARD, SELECT_CARD, READ_CARD, GET_VERSION,
                           GET_CARD_DATA, CAPTURE_END, DEVICE_DATA, RFID_START};
  for (int i = 0; i < 8; ++i)
    if (refused & (1 << i)) setup.refusedRequests.insert(codes[i]);
  // Up to seven pairs; a code named twice keeps its last status.
  for (int n = in.Byte() % 8; n > 0; --n) {
    const uint8_t code = in.Byte();
    setup.statusOverride[code] = in.Byte();
  }
  const std::string_view version = in.Short();
  setup.version.assign(version.begin(), version.end());
  // The card bytes are in the input only when bit 1 of the flags is set; otherwise the block count
  // follows the version directly.
  if (flags & 2) {
    const std::string_view card = in.Take(1295);
    setup.cardBlock.assign(card.begin(), card.end());
  }
  // Up to three blocks, each at most 4095 bytes. A repeated index replaces the earlier block.
  for (int n = in.Byte() % 4; n > 0; --n) {
    const uint16_t index = uint16_t(in.U16());
    const std::string_view block = in.Take(in.U16() % 4096);
    setup.blocks[index].assign(block.begin(), block.end());
  }
  auto camera = std::make_shared<SimulatedCamera>(setup);
  // The lambda holds the shared pointer, so every bus it makes carries this same camera and its
  // state.
  CUsb link([camera] { return MakeSimulatedBus({camera}); });
  int window = 0;
  FUZZ_CHECK(link.Open(&window) == 0);

  // The complete set of answers a link operation may give; any other value fails the run, however
  // the camera behaves.
  auto linkResult = [](int r) { return r == 0 || r == kNoDevice || r == kControlFailed || r == kBulkFailed; };
  // Each step uses up at least its operation byte, so the loop ends with the input or after 64
  // steps.
  for (int steps = 0; in.Left() > 0 && steps < 64; ++steps) {
    switch (in.Byte() % 6) {
      case 0: {
        uint8_t code = in.Byte();
        if (code == CAPTURE_WH || code == CAPTURE_IR) code = CAPTURE_END;  // frames are 2.6 MB
        FUZZ_CHECK(linkResult(link.Command(code)));
        break;
      }
      case 1: {
        // The size is 1 to 8192, so a bulk read is never asked for zero bytes.
        ExactBuffer buffer(1 + in.U16() % 8192);
        const int r = link.BulkRead(buffer.Bytes(), int(buffer.Size()));
        FUZZ_CHECK(linkResult(r));
        // Tighter than linkResult: a bulk read that fails may report only kBulkFailed, not a
        // missing device or a control failure.
        if (r != 0) FUZZ_CHECK(r == kBulkFailed);
        break;
      }
      case 2: {
        ExactBuffer state(1);
        const int r = link.ReadState(in.Byte(), state.Bytes());
        FUZZ_CHECK(linkResult(r));
        // A failed read must leave the caller's byte as it was.
        if (r != 0) FUZZ_CHECK(state.Untouched());
        break;
      }
      case 3: {
        ExactBuffer block(in.U16() % 8192);
        // The size can be 0 here, and then a null pointer is passed in place of an empty buffer.
        FUZZ_CHECK(linkResult(link.ReadBlock(block.Size() ? block.Bytes() : nullptr, int(block.Size()), int(in.U16()))));
        break;
      }
      case 4: {
        const std::string_view bytes = in.Take(in.U16() % 4096);
        FUZZ_CHECK(linkResult(link.WriteBlock(bytes.data(), int(bytes.size()), int(in.U16()))));
        break;
      }
      default:
        // No buffer at all, with lengths from -1000 to 64535 and a last argument from -100 to
        // 65435; the call must still return one of the known results.
        FUZZ_CHECK(linkResult(link.ReadBlock(nullptr, int(in.U16()) - 1000, int(in.U16()) - 100)));
        break;
    }
  }
  return 0;
}
