// LibusbTransport.h - the device link's transport on libusb-1.0.
//
// The bus lists, in libusb's order, the attached devices whose descriptor carries the given
// vendor and product identifiers (the devices the camera's driver would bind), so that no other
// device is opened or loses its kernel driver; the link above checks the identifiers again
// after opening. Opening claims interface 0, detaching a kernel driver that holds it;
// the bulk IN pipe is the first bulk IN endpoint of the active configuration. Aborting and
// resetting the pipe is a clear-halt.
//
// Notes
//  1. Without usable USB access (no bus, no permission) the bus is empty. Non-root users need a
//     udev rule granting access to the camera's vendor and product.
//  2. Device arrival and removal notifications are not delivered.
#pragma once

#include <cstdint>
#include <memory>

#include "UsbTransport.h"

namespace scanlink {

std::unique_ptr<UsbBus> MakeLibusbBus(uint16_t vendorId, uint16_t productId);

}  // namespace scanlink
