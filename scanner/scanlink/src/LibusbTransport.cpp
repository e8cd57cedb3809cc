/*
 * Implements the USB bus and device interfaces on libusb. The bus lists the devices matching one
 * vendor and product ID when it is built, and Open turns an index into that list into a device
 * with interface 0 claimed. Bus and devices share one libusb session through a shared_ptr, so a
 * device stays usable after its bus is gone. Transfers succeed only when exactly the requested
 * number of bytes moved.
 */
#include "LibusbTransport.h"

#include <libusb.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace scanlink {

namespace {

// The libusb session, kept alive by the bus and by every device opened through it.
class Session {
 public:
  Session() {
    // A failed start leaves the context null; the bus then lists no devices and the destructor
    // skips libusb_exit.
    if (libusb_init(&context_) != 0) context_ = nullptr;
  }
  ~Session() {
    if (context_) libusb_exit(context_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  libusb_context* Context() const { return context_; }

 private:
  libusb_context* context_ = nullptr;
};

// Owns an open handle whose interface 0 is already claimed, and is built only by LibusbBus::Open.
class LibusbDevice final : public UsbDevice {
 public:
  LibusbDevice(std::shared_ptr<Session> session, libusb_device_handle* handle, uint16_t vendor,
               uint16_t product, uint8_t bulkIn)
      : session_(std::move(session)),
        handle_(handle),
        vendor_(vendor),
        product_(product),
        bulkIn_(bulkIn) {}
  ~LibusbDevice() override {
    // The interface is released before the handle closes. session_ is let go only after this body,
    // so libusb_exit cannot run while the handle is open.
    libusb_release_interface(handle_, 0);
    libusb_close(handle_);
  }
  LibusbDevice(const LibusbDevice&) = delete;
  LibusbDevice& operator=(const LibusbDevice&) = delete;

  uint16_t VendorId() const override { return vendor_; }
  uint16_t ProductId() const override { return product_; }

  bool Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
               uint8_t* data, uint16_t length, unsigned timeoutMs) override {
    const int moved =
        libusb_control_transfer(handle_, requestType, request, value, index, data, length,
                                timeoutMs);
    // libusb returns the number of bytes moved or a negative error. A short transfer counts as a
    // failure.
    return moved >= 0 && moved == length;
  }

  void ResetBulkIn() override {
    // Clears a stall on the endpoint. A device without a bulk IN endpoint has bulkIn_ at 0 and is
    // skipped.
    if (bulkIn_ != 0) libusb_clear_halt(handle_, bulkIn_);
  }

  bool BulkIn(uint8_t* data, size_t length, unsigned timeoutMs) override {
    // libusb takes the length as an int, so larger sizes are refused before the cast below could
    // change them.
    if (bulkIn_ == 0 || length > static_cast<size_t>(INT32_MAX)) return false;
    int moved = 0;
    const int result = libusb_bulk_transfer(handle_, bulkIn_, data, static_cast<int>(length),
                                            &moved, timeoutMs);
    return result == 0 && static_cast<size_t>(moved) == length;
  }

 private:
  std::shared_ptr<Session> session_;
  libusb_device_handle* handle_;
  uint16_t vendor_;
  uint16_t product_;
  uint8_t bulkIn_;
};

// The first bulk IN endpoint of the active configuration, 0 when there is none.
uint8_t FirstBulkIn(libusb_device* device) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != 0 || config == nullptr) return 0;
  uint8_t found = 0;
  for (int i = 0; i < config->bNumInterfaces && found == 0; ++i) {
    const libusb_interface& interface = config->interface[i];
    if (interface.num_altsetting < 1) continue;
    // Only the first alternate setting is examined, the one in force after an interface is
    // claimed.
    const libusb_interface_descriptor& setting = interface.altsetting[0];
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
      const bool bulk = (endpoint.bmAttributes & 0x03) == LIBUSB_TRANSFER_TYPE_BULK;
      // The top bit of the address gives the direction: 0x81 is an IN endpoint, 0x02 an OUT one.
      // The low two bits of bmAttributes give the transfer type.
      const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
      if (bulk && in) {
        found = endpoint.bEndpointAddress;
        break;
      }
    }
  }
  // Reached on every path once the descriptor was obtained; found is a copied byte, so it outlives
  // the descriptor.
  libusb_free_config_descriptor(config);
  return found;
}

class LibusbBus final : public UsbBus {
 public:
  LibusbBus(uint16_t vendorId, uint16_t productId) : session_(std::make_shared<Session>()) {
    if (!session_->Context()) return;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(session_->Context(), &list);
    // A negative count signals an error; the loop then does not run and the bus stays empty.
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
      if (descriptor.idVendor != vendorId || descriptor.idProduct != productId) continue;
      // The extra reference keeps the device alive when the list is freed below, since passing 1
      // there drops one reference from each entry.
      devices_.push_back(Candidate{libusb_ref_device(list[i]), descriptor.idVendor,
                                   descriptor.idProduct});
    }
    if (list) libusb_free_device_list(list, 1);
  }
  ~LibusbBus() override {
    // Drops the references taken in the constructor while session_ still holds the context.
    for (Candidate& candidate : devices_) libusb_unref_device(candidate.device);
  }
  LibusbBus(const LibusbBus&) = delete;
  LibusbBus& operator=(const LibusbBus&) = delete;

  int DeviceCount() override { return static_cast<int>(devices_.size()); }

  std::unique_ptr<UsbDevice> Open(int index) override {
    if (index < 0 || index >= DeviceCount()) return nullptr;
    const Candidate& candidate = devices_[static_cast<size_t>(index)];
    libusb_device_handle* handle = nullptr;
    if (libusb_open(candidate.device, &handle) != 0 || handle == nullptr) return nullptr;
    // The result is not checked: platforms without this feature report an error, and the claim
    // below decides whether the device can be used.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, 0) != 0) {
      // No LibusbDevice owns the handle yet, so it has to be closed here.
      libusb_close(handle);
      return nullptr;
    }
    return std::make_unique<LibusbDevice>(session_, handle, candidate.vendor, candidate.product,
                                          FirstBulkIn(candidate.device));
  }

 private:
  struct Candidate {
    libusb_device* device;
    uint16_t vendor;
    uint16_t product;
  };
  std::shared_ptr<Session> session_;
  std::vector<Candidate> devices_;
};

}  // namespace

std::unique_ptr<UsbBus> MakeLibusbBus(uint16_t vendorId, uint16_t productId) {
  return std::make_unique<LibusbBus>(vendorId, productId);
}

}  // namespace scanlink
