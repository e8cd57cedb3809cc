// Usb.h - CUsb, the device link: the only code that talks to the document camera.
//
//   Open                find and open the camera (vendor 0x1209, product 0x0001)
//   Command             one vendor command
//   BulkRead            one read of the bulk IN pipe
//   ReadState           DEVICE_DATA in, value 7 (chip reader) or 8 (top), two bytes
//   ReadBlock / WriteBlock   DEVICE_DATA with value 6: calibration blocks
//   FilterBeforeCapture / FilterAfterCapture / SwitchFilter   the camera filter
//
// Results: 0 done; -4001 no device (never opened, not found, or closed); -4002 a control
// transfer failed; -4004 a bulk read failed or had no buffer.
//
// Notes
//  1. The bus is made when Open runs, by the factory given at construction (by default the one
//     the environment names, see UsbTransport.h).
//  2. The devices are tried by index from 0 (index 0 also when the bus reports none); the first
//     one with the camera's identifiers is kept, every other opened device is closed again.
//  3. The window is the caller's notification token. It must not be null; device arrival and
//     removal notifications are not delivered on this platform.
//  4. A control data stage holds at most 65535 bytes; a longer or negative block length is a
//     failed transfer (-4002). A bulk read of no bytes or into no buffer gives -4004.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "CameraFilter.h"
#include "ResultCodes.h"
#include "UsbTransport.h"

namespace scanlink {

class CUsb {
 public:
  using BusFactory = std::function<std::unique_ptr<UsbBus>()>;

  explicit CUsb(BusFactory factory = MakeBusFromSettings,
                std::unique_ptr<CameraFilter> filter = MakeAbsentCameraFilter());
  virtual ~CUsb();
  CUsb(const CUsb&) = delete;
  CUsb& operator=(const CUsb&) = delete;

  int Open(void* window);
  int Command(uint8_t code);
  int BulkRead(void* buffer, int length);
  int ReadState(int value, uint8_t* out);
  int ReadBlock(void* buffer, int length, int index);
  int WriteBlock(const void* buffer, int length, int index);

  void FilterBeforeCapture();
  void FilterAfterCapture();
  // The IO_CoincideCamera operation.
  void SwitchFilter(int on);

  bool HasDevice() const { return device_ != nullptr; }
  bool FilterSwitch() const { return filterSwitch_; }
  bool FilterOpen() const { return filterOpen_; }

 private:
  void CloseDevice();
  int DeviceData(uint8_t requestType, uint16_t value, uint16_t index, uint8_t* data, int length);

  BusFactory factory_;
  std::unique_ptr<UsbBus> bus_;        // the device object, made by Open
  std::unique_ptr<UsbDevice> device_;  // the open camera
  std::unique_ptr<CameraFilter> filter_;
  bool filterOpen_ = false;
  bool filterSwitch_ = false;
};

}  // namespace scanlink
