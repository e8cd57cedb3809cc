/*
 * Chooses between the simulated camera and real USB hardware from environment variables, read
 * afresh at each call, so a change applies the next time a bus is made.
 */
#include "UsbTransport.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "LibusbTransport.h"
#include "Protocol.h"
#include "SimulatedCamera.h"

namespace scanlink {

std::unique_ptr<UsbBus> MakeBusFromSettings() {
  const char* device = std::getenv("SCANLINK_DEVICE");
  // The match is exact and case-sensitive; the null test must come first because strcmp needs a
  // valid string.
  if (device != nullptr && std::strcmp(device, "simulated") == 0) {
    const char* folder = std::getenv("SCANLINK_SIM_DIR");
    SimulatedCameraSetup setup =
        folder != nullptr && *folder != '\0' ? LoadSimulatedCameraSetup(folder)
                                             : SimulatedCameraSetup{};
    std::vector<std::shared_ptr<SimulatedCamera>> cameras;
    cameras.push_back(std::make_shared<SimulatedCamera>(std::move(setup)));
    return MakeSimulatedBus(std::move(cameras));
  }
  return MakeLibusbBus(kCameraVendorId, kCameraProductId);
}

}  // namespace scanlink
