/*
 * Plays the document camera in memory behind the UsbBus and UsbDevice interfaces, fed from a
 * folder of files. A control transfer is checked, run against the lamp, chip-reader and card
 * state, and may leave an answer in pending_, which the next bulk read takes and empties. A
 * command and its read must therefore follow each other, because the next executed command
 * discards what is waiting. Devices opened from one bus entry share a SimulatedCamera, so its
 * state outlives any single device. Transfers and pipe resets are logged in wire_ while recording_
 * is set.
 */
#include "SimulatedCamera.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "Protocol.h"

namespace scanlink {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxVersionBytes = 4096;
// The largest length that the 16-bit length of a control transfer can express.
constexpr size_t kMaxBlockBytes = 65535;

// The whole file when it exists and its size is in [minBytes, maxBytes].
bool ReadFileBytes(const fs::path& path, size_t minBytes, size_t maxBytes,
                   std::vector<uint8_t>& out) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error || size < minBytes || size > maxBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read counts as failure, for instance when the file shrank after its size was taken.
  // Only a complete read reaches out, so on failure the caller's vector keeps its content.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return false;
  out = std::move(bytes);
  return true;
}

// Each pass writes one group of four bytes for two pixels, and 1024 rows of 640 groups fill the
// frame exactly. The chroma bytes stay at 128, so the picture is grey. The ramp wraps at 256: at x
// = 254, y = 1 the two brightness bytes are 255 and 0.
std::vector<uint8_t> PatternFrame(bool white) {
  std::vector<uint8_t> frame(kFrameBytes);
  size_t at = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; x += 2) {
      frame[at++] = 128;
      frame[at++] = white ? 200 : static_cast<uint8_t>((x + y) & 0xFF);
      frame[at++] = 128;
      frame[at++] = white ? 200 : static_cast<uint8_t>((x + 1 + y) & 0xFF);
    }
  }
  return frame;
}

// Control runs Execute only for codes listed here, so a new command must be added to both.
// DEVICE_DATA is absent because Control handles it separately.
bool IsCommand(uint8_t code) {
  static constexpr uint8_t kCodes[] = {
      LAMP_B_ON,  LAMP_A_ON,  LAMP_OFF,    BEEP_ON,       BEEP_OFF,       LIGHT0_ON,  LIGHT1_ON,
      RFID_START, RFID_STOP,  SEARCH_CARD, SELECT_CARD,   READ_CARD,      LIGHT0_OFF, LIGHT1_OFF,
      GET_VERSION, GET_CARD_DATA, CAPTURE_FAILED, CAPTURE_WH, CAPTURE_IR, CAPTURE_END};
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// Forwards to the shared camera and ignores the time-outs, since an answer is either already
// waiting or absent.
class SimulatedDevice final : public UsbDevice {
 public:
  explicit SimulatedDevice(std::shared_ptr<SimulatedCamera> camera) : camera_(std::move(camera)) {}
  uint16_t VendorId() const override { return camera_->Setup().vendorId; }
  uint16_t ProductId() const override { return camera_->Setup().productId; }
  bool Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
               uint8_t* data, uint16_t length, unsigned) override {
    return camera_->Control(requestType, request, value, index, data, length);
  }
  void ResetBulkIn() override { camera_->ResetBulkIn(); }
  bool BulkIn(uint8_t* data, size_t length, unsigned) override {
    return camera_->BulkIn(data, length);
  }

 private:
  std::shared_ptr<SimulatedCamera> camera_;
};

class SimulatedBus final : public UsbBus {
 public:
  explicit SimulatedBus(std::vector<std::shared_ptr<SimulatedCamera>> cameras)
      : cameras_(std::move(cameras)) {}
  int DeviceCount() override { return static_cast<int>(cameras_.size()); }
  std::unique_ptr<UsbDevice> Open(int index) override {
    // A null entry or a camera set as not openable still counts in DeviceCount, but opening it
    // gives a null pointer.
    if (index < 0 || index >= DeviceCount()) return nullptr;
    const std::shared_ptr<SimulatedCamera>& camera = cameras_[static_cast<size_t>(index)];
    if (!camera || !camera->Setup().openable) return nullptr;
    return std::make_unique<SimulatedDevice>(camera);
  }

 private:
  std::vector<std::shared_ptr<SimulatedCamera>> cameras_;
};

}  // namespace

namespace {

// Frames lying on the glass: white*.uyvy and infrared*.uyvy of the folder, in name order.
void ReadFrames(const std::string& folder, SimulatedCameraSetup& setup) {
  // Cleared first, so frames whose files have been removed disappear as well.
  setup.whiteFrames.clear();
  setup.infraredFrames.clear();
  // With an error code, a folder that cannot be opened yields an empty loop instead of an
  // exception.
  std::error_code error;
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) && entry.path().extension() == ".uyvy")
      names.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the sequence of frames repeatable.
  std::sort(names.begin(), names.end());
  for (const fs::path& path : names) {
    const std::string name = path.filename().string();
    std::vector<uint8_t> bytes;
    // Both limits are the frame size, so a file of any other length is skipped.
    if (!ReadFileBytes(path, kFrameBytes, kFrameBytes, bytes)) continue;
    if (name.rfind("white", 0) == 0) setup.whiteFrames.push_back(std::move(bytes));
    else if (name.rfind("infrared", 0) == 0) setup.infraredFrames.push_back(std::move(bytes));
  }
}

void ReadRefusals(const std::string& folder, SimulatedCameraSetup& setup) {
  // A missing refused.txt leaves the set empty, and then no request is refused.
  setup.refusedRequests.clear();
  std::ifstream in(fs::path(folder) / "refused.txt");
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    char* end = nullptr;
    // Reads one hexadecimal code from the start of each line, with or without 0x, and ignores what
    // follows it: "0xD1 white" refuses 0xD1. Lines that do not begin with a hexadecimal number, or
    // whose value exceeds 0xFF, are skipped.
    const unsigned long code = std::strtoul(line.c_str() + first, &end, 16);
    if (end != line.c_str() + first && code <= 0xFF) setup.refusedRequests.insert(static_cast<uint8_t>(code));
  }
}

}  // namespace

SimulatedCameraSetup LoadSimulatedCameraSetup(const std::string& folder) {
  SimulatedCameraSetup setup;
  // The same folder serves both ways: calibration blocks written by the host are stored there, and
  // frames and refusals are read from it again while the camera runs.
  setup.blockFolder = folder;
  setup.glassFolder = folder;
  std::error_code error;
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) names.push_back(entry.path());
  }
  // Fixes which file wins when two names give the same block number: calib-01.bin sorts before
  // calib-1.bin, so the latter replaces it.
  std::sort(names.begin(), names.end());
  ReadFrames(folder, setup);
  ReadRefusals(folder, setup);
  for (const fs::path& path : names) {
    const std::string name = path.filename().string();
    std::vector<uint8_t> bytes;
    if (name == "card.bin") {
      if (ReadFileBytes(path, kCardDataBlockBytes, kCardDataBlockBytes, bytes))
        setup.cardBlock = std::move(bytes);
    } else if (name == "version.bin") {
      if (ReadFileBytes(path, 0, kMaxVersionBytes, bytes)) setup.version = std::move(bytes);
    } else if (name.rfind("calib-", 0) == 0 && path.extension() == ".bin") {
      // Six is the length of "calib-", so the stem "calib-12" leaves "12".
      const std::string number = path.stem().string().substr(6);
      // At most five digits keep stoul from overflowing. A number such as 70000 passes here and is
      // dropped by the range check below.
      if (number.empty() || number.size() > 5 ||
          !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      const unsigned long index = std::stoul(number);
      if (index > 0xFFFF) continue;
      if (ReadFileBytes(path, 0, kMaxBlockBytes, bytes))
        setup.blocks[static_cast<uint16_t>(index)] = std::move(bytes);
    }
  }
  return setup;
}

// Control calls this before judging a request, so an edited refused.txt takes effect on the next
// control transfer. With no glass folder the refusals given in the setup stay as they are.
void SimulatedCamera::ReadGlass() {
  if (setup_.glassFolder.empty()) return;
  ReadRefusals(setup_.glassFolder, setup_);
}

SimulatedCamera::SimulatedCamera(SimulatedCameraSetup setup) : setup_(std::move(setup)) {}

void SimulatedCamera::Record(WireEvent event) {
  if (recording_) wire_.push_back(std::move(event));
}

bool SimulatedCamera::Control(uint8_t requestType, uint8_t request, uint16_t value,
                              uint16_t index, uint8_t* data, uint16_t length) {
  WireEvent event;
  event.kind = WireEvent::Kind::kControl;
  // The eight setup bytes in USB order, 16-bit values low byte first: value 6 and index 1 become
  // 06 00 01 00.
  event.setup = {requestType,
                 request,
                 static_cast<uint8_t>(value & 0xFF),
                 static_cast<uint8_t>(value >> 8),
                 static_cast<uint8_t>(index & 0xFF),
                 static_cast<uint8_t>(index >> 8),
                 static_cast<uint8_t>(length & 0xFF),
                 static_cast<uint8_t>(length >> 8)};
  // Bit 7 of the request type is the direction, clear for host to device. Outgoing data is copied
  // before the request is judged, so a refused transfer is logged with its data too; incoming data
  // is added only once it exists.
  const bool out = (requestType & 0x80) == 0;
  if (out && data && length) event.data.assign(data, data + length);

  ReadGlass();
  bool accepted = false;
  // Refusals come before every other rule. A refused command does not reach Execute, so an answer
  // already waiting survives it.
  if (setup_.refusedRequests.count(request) != 0) {
    accepted = false;
  } else if (requestType == kVendorOut && request == DEVICE_DATA) {
    accepted = DeviceDataOut(value, index, data, length);
  } else if (requestType == kVendorIn && request == DEVICE_DATA) {
    accepted = DeviceDataIn(value, index, data, length);
    if (accepted && data && length) event.data.assign(data, data + length);
  } else if (requestType == kVendorOut && IsCommand(request) && value == kCommandValue &&
             index == kCommandIndex && length == kCommandDataLength && data != nullptr &&
             data[0] == 0 && data[1] == 0) {
    accepted = Execute(request);
  }
  event.completed = accepted;
  Record(std::move(event));
  return accepted;
}

// An override changes only the byte the host sees, not the card state. If READ_CARD is forced to 9
// with a card selected, read_ is still set and GET_CARD_DATA still delivers the block.
void SimulatedCamera::QueueStatus(uint8_t code, uint8_t status) {
  const auto forced = setup_.statusOverride.find(code);
  pending_.assign(1, forced != setup_.statusOverride.end() ? forced->second : status);
}

std::vector<uint8_t> SimulatedCamera::NextFrame(bool white) {
  // Read again for each capture, so files added or removed take effect with the next frame.
  if (!setup_.glassFolder.empty()) ReadFrames(setup_.glassFolder, setup_);
  std::vector<std::vector<uint8_t>>& frames = white ? setup_.whiteFrames : setup_.infraredFrames;
  if (frames.empty()) return PatternFrame(white);
  size_t& next = white ? nextWhite_ : nextInfrared_;
  // The folder may have shrunk since the last capture, hence the remainder: position 2 with two
  // frames left uses frame 0 and moves on to 1. The frame is copied because it comes round again.
  std::vector<uint8_t> frame = frames[next % frames.size()];
  next = (next + 1) % frames.size();
  return frame;
}

bool SimulatedCamera::Execute(uint8_t code) {
  // Any executed command drops an unread answer, so a late bulk read cannot receive data of an
  // earlier command.
  pending_.clear();
  pendingIsVersion_ = false;
  switch (code) {
    case LAMP_A_ON: outputs_.lampA = true; break;
    case LAMP_B_ON: outputs_.lampB = true; break;
    case LAMP_OFF: outputs_.lampA = outputs_.lampB = false; break;
    case BEEP_ON: outputs_.beeper = true; break;
    case BEEP_OFF: outputs_.beeper = false; break;
    case LIGHT0_ON: outputs_.light0 = true; break;
    case LIGHT0_OFF: outputs_.light0 = false; break;
    case LIGHT1_ON: outputs_.light1 = true; break;
    case LIGHT1_OFF: outputs_.light1 = false; break;
    case RFID_START: outputs_.rfid = true; break;
    case RFID_STOP:
      outputs_.rfid = false;
      // Stopping the chip reader forgets the card, so the next read must begin with a search.
      searched_ = selected_ = read_ = false;
      break;
    case SEARCH_CARD: {
      // A card is found only while the chip reader is on and a complete card block is loaded.
      // Search, select and read each build on the step before, and repeating an earlier step
      // clears the later ones.
      const bool found = outputs_.rfid && setup_.cardBlock.size() == kCardDataBlockBytes;
      searched_ = found;
      selected_ = read_ = false;
      QueueStatus(code, found ? kStatusDone : kStatusNoCard);
      break;
    }
    case SELECT_CARD:
      selected_ = searched_;
      read_ = false;
      QueueStatus(code, selected_ ? kStatusDone : kStatusNotSelected);
      break;
    case READ_CARD:
      read_ = selected_;
      QueueStatus(code, read_ ? kStatusDone : kStatusReadFailed);
      break;
    case GET_CARD_DATA:
      // Without a successful read nothing is queued: the command is still accepted, but the bulk
      // read after it fails.
      if (read_) pending_ = setup_.cardBlock;
      break;
    case GET_VERSION:
      pending_ = setup_.version;
      // Marks the answer as a version, which BulkIn pads to the requested length even when it is
      // empty.
      pendingIsVersion_ = true;
      break;
    case CAPTURE_WH: pending_ = NextFrame(true); break;
    case CAPTURE_IR: pending_ = NextFrame(false); break;
    case CAPTURE_FAILED:
    case CAPTURE_END:
      break;
    default:
      return false;
  }
  return true;
}

bool SimulatedCamera::DeviceDataIn(uint16_t value, uint16_t index, uint8_t* data,
                                   uint16_t length) {
  if (length > 0 && data == nullptr) return false;
  std::vector<uint8_t> answer;
  if (value == kDataValueRfidState) {
    answer = {static_cast<uint8_t>(outputs_.rfid ? 1 : 0), 0};
  } else if (value == kDataValueTopState) {
    answer = {static_cast<uint8_t>(setup_.topState ? 1 : 0), 0};
  } else if (value == kDataValueBlock) {
    const auto block = setup_.blocks.find(index);
    if (block != setup_.blocks.end()) answer = block->second;
  } else {
    return false;
  }
  // Cuts or zero-fills the answer to the requested length: a stored block of 100 bytes read with
  // length 1908 ends in 1808 zeros. A block number never stored reads as all zeros.
  answer.resize(length, 0);
  if (length) std::memcpy(data, answer.data(), length);
  return true;
}

bool SimulatedCamera::DeviceDataOut(uint16_t value, uint16_t index, const uint8_t* data,
                                    uint16_t length) {
  if (value != kDataValueBlock || (length > 0 && data == nullptr)) return false;
  // The copy in memory is what later reads return, so the transfer succeeds even when the file
  // cannot be written.
  setup_.blocks[index].assign(data, data + length);
  StoreBlockFile(index);
  return true;
}

void SimulatedCamera::StoreBlockFile(uint16_t index) const {
  if (setup_.blockFolder.empty()) return;
  const fs::path target = fs::path(setup_.blockFolder) / ("calib-" + std::to_string(index) + ".bin");
  // The bytes go to a file such as calib-1.bin.tmp, which then takes the target's name, so a
  // failed open or write leaves the earlier block file in place.
  fs::path temporary = target;
  temporary += ".tmp";
  const std::vector<uint8_t>& bytes = setup_.blocks.at(index);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return;
  }
  // The stream's scope has ended, so the file is closed before it is renamed.
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) fs::remove(temporary, error);
}

// Only logged: an answer that is waiting stays readable after the reset.
void SimulatedCamera::ResetBulkIn() {
  WireEvent event;
  event.kind = WireEvent::Kind::kBulkReset;
  event.completed = true;
  Record(std::move(event));
}

bool SimulatedCamera::BulkIn(uint8_t* data, size_t length) {
  WireEvent event;
  event.kind = WireEvent::Kind::kBulkIn;
  event.requested = length;
  std::vector<uint8_t> waiting = std::move(pending_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly. Whatever this read
  // does not take is lost.
  pending_.clear();
  const bool version = pendingIsVersion_;
  pendingIsVersion_ = false;
  bool completed = false;
  if (!waiting.empty() || version) {
    // A version read completes at whatever length is asked: 5 stored bytes read with length 16
    // arrive followed by 11 zeros.
    if (version) waiting.resize(std::max(waiting.size(), length), 0);
    const size_t delivered = std::min(waiting.size(), length);
    if (data && delivered) std::memcpy(data, waiting.data(), delivered);
    if (recording_) event.data.assign(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(delivered));
    // A short answer is delivered but counts as failed: one status byte read with length 2 copies
    // one byte and returns false. A longer answer completes with its first length bytes.
    completed = data != nullptr && delivered == length;
  }
  event.completed = completed;
  Record(std::move(event));
  return completed;
}

// The cameras are shared, so a caller that keeps its own pointers sees the same state and log as
// the opened devices.
std::unique_ptr<UsbBus> MakeSimulatedBus(std::vector<std::shared_ptr<SimulatedCamera>> cameras) {
  return std::make_unique<SimulatedBus>(std::move(cameras));
}

}  // namespace scanlink
