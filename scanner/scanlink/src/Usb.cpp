/*
 * Carries the camera's vendor commands, block transfers and bulk reads over whichever bus the
 * factory supplies, and turns each transport success or failure into a result code. Open must
 * succeed first, since every transfer checks device_ and otherwise answers kNoDevice. The filter
 * is separate state: SwitchFilter arms it, and the two capture calls act only while it is armed,
 * whether or not a camera is open.
 */
#include "Usb.h"

#include <limits>
#include <utility>

#include "Protocol.h"

namespace scanlink {

namespace {

class AbsentCameraFilter final : public CameraFilter {
 public:
  bool Open() override { return false; }
  void Control(FilterControlBytes&) override {}
  void Close() override {}
};

constexpr FilterControlBytes kFilterBefore = {1, 11, 0, 0, 1, 0, 0, 0};
constexpr FilterControlBytes kFilterAfter = {1, 11, 7, 0, 1, 0, 0, 0};

}  // namespace

std::unique_ptr<CameraFilter> MakeAbsentCameraFilter() {
  return std::make_unique<AbsentCameraFilter>();
}

CUsb::CUsb(BusFactory factory, std::unique_ptr<CameraFilter> filter)
    : factory_(std::move(factory)), filter_(std::move(filter)) {}

// The device goes before the bus that opened it. The filter may still be open here, because only
// FilterAfterCapture closes it otherwise.
CUsb::~CUsb() {
  CloseDevice();
  bus_.reset();
  if (filterOpen_ && filter_) filter_->Close();
  filterOpen_ = false;
}

void CUsb::CloseDevice() { device_.reset(); }

// A null window returns before anything is closed, so an existing link survives that call; any
// later failure leaves no device.
int CUsb::Open(void* window) {
  if (window == nullptr) return kNoDevice;
  CloseDevice();
  bus_.reset();
  bus_ = factory_ ? factory_() : nullptr;
  if (!bus_) return kNoDevice;
  const int count = bus_->DeviceCount();
  // With a count of 0 the loop still tries index 0 once; with 3 it tries 0, 1 and 2.
  for (int index = 0; index == 0 || index < count; ++index) {
    std::unique_ptr<UsbDevice> candidate = bus_->Open(index);
    if (candidate && candidate->VendorId() == kCameraVendorId &&
        candidate->ProductId() == kCameraProductId) {
      device_ = std::move(candidate);
      return 0;
    }
  }
  return kNoDevice;
}

int CUsb::Command(uint8_t code) {
  if (!device_) return kNoDevice;
  uint8_t data[kCommandDataLength] = {0, 0};
  const bool done = device_->Control(kVendorOut, code, kCommandValue, kCommandIndex, data,
                                     kCommandDataLength, kTransferTimeoutMs);
  return done ? 0 : kControlFailed;
}

int CUsb::BulkRead(void* buffer, int length) {
  if (!device_) return kNoDevice;
  if (buffer == nullptr || length <= 0) return kBulkFailed;
  // The reset precedes each read so that a transfer left pending by an earlier one cannot disturb
  // it.
  device_->ResetBulkIn();
  const bool done = device_->BulkIn(static_cast<uint8_t*>(buffer), static_cast<size_t>(length),
                                    kTransferTimeoutMs);
  return done ? 0 : kBulkFailed;
}

int CUsb::DeviceData(uint8_t requestType, uint16_t value, uint16_t index, uint8_t* data,
                     int length) {
  if (!device_) return kNoDevice;
  // Checked before the narrowing cast below, where 65537 would become a length of 1.
  if (length < 0 || length > std::numeric_limits<uint16_t>::max()) return kControlFailed;
  if (data == nullptr && length > 0) return kControlFailed;
  const bool done = device_->Control(requestType, DEVICE_DATA, value, index, data,
                                     static_cast<uint16_t>(length), kTransferTimeoutMs);
  return done ? 0 : kControlFailed;
}

int CUsb::ReadState(int value, uint8_t* out) {
  uint8_t state[kStateLength] = {0, 0};
  const int result =
      DeviceData(kVendorIn, static_cast<uint16_t>(value), 0, state, kStateLength);
  // The caller's byte changes only on success, and a null out still performs the transfer.
  if (result == 0 && out != nullptr) *out = state[0];
  return result;
}

int CUsb::ReadBlock(void* buffer, int length, int index) {
  if (!device_) return kNoDevice;
  if (index < 0 || index > std::numeric_limits<uint16_t>::max()) return kControlFailed;
  return DeviceData(kVendorIn, kDataValueBlock, static_cast<uint16_t>(index),
                    static_cast<uint8_t*>(buffer), length);
}

int CUsb::WriteBlock(const void* buffer, int length, int index) {
  if (!device_) return kNoDevice;
  if (index < 0 || index > std::numeric_limits<uint16_t>::max()) return kControlFailed;
  // The data stage of an OUT transfer is only read.
  return DeviceData(kVendorOut, kDataValueBlock, static_cast<uint16_t>(index),
                    const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)), length);
}

void CUsb::FilterBeforeCapture() {
  if (!filterSwitch_ || !filter_) return;
  // A failed open is silent and is tried again at the next capture.
  if (!filterOpen_) filterOpen_ = filter_->Open();
  if (!filterOpen_) return;
  // Control takes a non-const reference, so it gets a copy of the constant.
  FilterControlBytes bytes = kFilterBefore;
  filter_->Control(bytes);
}

void CUsb::FilterAfterCapture() {
  if (!filterSwitch_ || !filterOpen_ || !filter_) return;
  FilterControlBytes bytes = kFilterAfter;
  filter_->Control(bytes);
  filter_->Close();
  filterOpen_ = false;
}

// Switching on takes effect only if the filter opens. Switching off leaves an open filter open, as
// FilterAfterCapture then returns early.
void CUsb::SwitchFilter(int on) {
  if (on == 0) {
    filterSwitch_ = false;
    return;
  }
  if (!filterOpen_ && filter_) filterOpen_ = filter_->Open();
  if (filterOpen_) filterSwitch_ = true;
}

}  // namespace scanlink
