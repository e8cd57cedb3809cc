// SimulatedCamera.h - a document camera in software that speaks the camera's wire protocol, for
// tests, demonstrations and machines without the device.
//
//   SimulatedCameraSetup      what the camera serves and how it answers
//   LoadSimulatedCameraSetup  a setup from a folder (the SCANLINK_SIM_DIR layout below)
//   SimulatedCamera           the camera: its state, its answers and a record of the wire
//   MakeSimulatedBus          a bus holding cameras, in the order given
//
// Behaviour on the wire:
//  - Vendor commands (request type 0x40, value 1, index 0, two zero bytes) are accepted when
//    the code is one of the camera's; anything else, and a refused code, stalls.
//  - Chip reader: SEARCH_CARD answers 2 when the reader is on and a card block is loaded, else
//    7; SELECT_CARD 2 after a successful search, else 8; READ_CARD 2 after a selection, else 9;
//    GET_CARD_DATA delivers the card block after a successful read, else nothing. RFID_STOP
//    forgets the search. A status override replaces the status of its command.
//  - GET_VERSION delivers the version bytes, padded with zero bytes to the length read.
//  - CAPTURE_WH / CAPTURE_IR deliver the next white / infrared frame (cycling through the
//    loaded ones); without loaded frames a fixed test pattern (below).
//  - DEVICE_DATA (0xD8): in, value 7: reader on (bit 0); value 8: the top state; value 6: the
//    calibration block of that index, zero-padded to the length asked; out, value 6: stores the
//    block. Other values stall.
//  - Each command replaces what waits on the bulk IN pipe; a bulk read takes all of it and
//    succeeds when at least the requested length was waiting (a version: always). A read with
//    nothing waiting times out.
//
// Folder layout (every file optional):
//   white*.uyvy, infrared*.uyvy   frames of exactly 2,621,440 bytes, served in name order;
//                                 they are what lies on the glass, read again at every capture,
//                                 so replacing them lays another object on the glass
//   refused.txt                   request codes (hex, one a line, e.g. "D2") that stall; read
//                                 again at every request, so a test can make a step fail
//   card.bin                      a chip-card data block of exactly 1,295 bytes
//   version.bin                   the version bytes (at most 4096)
//   calib-<n>.bin                 calibration block n (at most 65535 bytes); blocks written to
//                                 the camera are stored back here (temporary file, then rename)
// Files of the wrong size are ignored.
//
// Test pattern: infrared pixel (x, y) has luma (x + y) mod 256, white pixel luma 200; chroma 128.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UsbTransport.h"

namespace scanlink {

struct SimulatedCameraSetup {
  uint16_t vendorId = 0x1209;
  uint16_t productId = 0x0001;
  bool openable = true;  // false: the device is present but cannot be opened
  std::vector<std::vector<uint8_t>> whiteFrames;
  std::vector<std::vector<uint8_t>> infraredFrames;
  std::vector<uint8_t> cardBlock;  // empty: no card in the reader's field
  std::vector<uint8_t> version = {'S', 'I', 'M', 'C', 'A', 'M', ' ', '1', '.', '0', '0'};
  std::map<uint16_t, std::vector<uint8_t>> blocks;
  std::string blockFolder;  // when set, written blocks are stored here too
  std::string glassFolder;  // when set, frames and refusals are read from it at each request
  bool topState = false;
  std::set<uint8_t> refusedRequests;         // these requests (command codes or 0xD8) stall
  std::map<uint8_t, uint8_t> statusOverride; // command code -> status byte answered
};

SimulatedCameraSetup LoadSimulatedCameraSetup(const std::string& folder);

// One transfer as it crossed the wire.
struct WireEvent {
  enum class Kind { kControl, kBulkReset, kBulkIn };
  Kind kind = Kind::kControl;
  std::array<uint8_t, 8> setup{};  // control: the setup packet, little-endian fields
  std::vector<uint8_t> data;       // control: the data stage; bulk: the bytes delivered
  size_t requested = 0;            // bulk: the length asked for
  bool completed = false;
};

struct SimulatedOutputs {
  bool lampA = false, lampB = false, light0 = false, light1 = false, beeper = false;
  bool rfid = false;
};

class SimulatedCamera {
 public:
  explicit SimulatedCamera(SimulatedCameraSetup setup = {});

  const SimulatedCameraSetup& Setup() const { return setup_; }
  SimulatedCameraSetup& MutableSetup() { return setup_; }
  const SimulatedOutputs& Outputs() const { return outputs_; }

  // Recording of the wire is off until asked for (frames are large).
  void RecordWire(bool on) { recording_ = on; }
  const std::vector<WireEvent>& Wire() const { return wire_; }
  void ClearWire() { wire_.clear(); }

  // Transport side, used by the simulated device.
  bool Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
               uint8_t* data, uint16_t length);
  void ResetBulkIn();
  bool BulkIn(uint8_t* data, size_t length);

 private:
  bool Execute(uint8_t code);
  bool DeviceDataIn(uint16_t value, uint16_t index, uint8_t* data, uint16_t length);
  bool DeviceDataOut(uint16_t value, uint16_t index, const uint8_t* data, uint16_t length);
  void QueueStatus(uint8_t code, uint8_t status);
  std::vector<uint8_t> NextFrame(bool white);
  void StoreBlockFile(uint16_t index) const;
  void ReadGlass();
  void Record(WireEvent event);

  SimulatedCameraSetup setup_;
  SimulatedOutputs outputs_;
  bool searched_ = false, selected_ = false, read_ = false;
  size_t nextWhite_ = 0, nextInfrared_ = 0;
  std::vector<uint8_t> pending_;
  bool pendingIsVersion_ = false;
  bool recording_ = false;
  std::vector<WireEvent> wire_;
};

std::unique_ptr<UsbBus> MakeSimulatedBus(std::vector<std::shared_ptr<SimulatedCamera>> cameras);

}  // namespace scanlink
