// UsbTransport.h - the transport under the device link: a bus of candidate devices and one open
// device with control transfers (out and in) and reads from its bulk IN pipe.
//
//   UsbBus           the devices the link may open, in a fixed order; opening one by index
//   UsbDevice        an open device: identifiers, control transfer, bulk IN reset and read
//   MakeBusFromSettings  the bus named by the environment: SCANLINK_DEVICE=simulated gives the
//                    simulated camera (serving SCANLINK_SIM_DIR when set), anything else libusb
//
// Notes
//  1. Everything the camera protocol fixes (request types, codes, values, lengths, time-outs)
//     is decided by the device link above this interface, so the same logic drives both buses.
//  2. A transfer is complete only when every byte of the requested length went across; a short
//     transfer is a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace scanlink {

// Setup-packet request types the camera uses: vendor request to the device.
constexpr uint8_t kVendorOut = 0x40;  // host to device
constexpr uint8_t kVendorIn = 0xC0;   // device to host

class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  virtual uint16_t VendorId() const = 0;
  virtual uint16_t ProductId() const = 0;
  // One control transfer; bit 7 of requestType gives the direction of the data stage.
  // True when all `length` bytes went across within the time-out.
  virtual bool Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                       uint8_t* data, uint16_t length, unsigned timeoutMs) = 0;
  // Abort whatever is pending on the bulk IN pipe and reset it.
  virtual void ResetBulkIn() = 0;
  // One read of exactly `length` bytes from the bulk IN pipe.
  virtual bool BulkIn(uint8_t* data, size_t length, unsigned timeoutMs) = 0;
};

class UsbBus {
 public:
  virtual ~UsbBus() = default;
  virtual int DeviceCount() = 0;
  // Null when there is no device at that index or it cannot be opened.
  virtual std::unique_ptr<UsbDevice> Open(int index) = 0;
};

std::unique_ptr<UsbBus> MakeBusFromSettings();

}  // namespace scanlink
