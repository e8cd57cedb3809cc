// Protocol.h - the document camera's wire protocol: vendor command codes, the DEVICE_DATA
// request, the camera's identifiers, transfer sizes and the time-out.
//
// A command is a vendor control transfer to the device with request = the command code,
// value 1, index 0 and two zero data bytes; whatever the command produces is then fetched with
// one bulk read of the expected length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scanlink {

// Camera identity.
constexpr uint16_t kCameraVendorId = 0x1209;
constexpr uint16_t kCameraProductId = 0x0001;

// Every transfer waits at most this long.
constexpr unsigned kTransferTimeoutMs = 10000;

// Vendor commands.
constexpr uint8_t LAMP_B_ON = 0xB1;
constexpr uint8_t LAMP_A_ON = 0xB2;
constexpr uint8_t LAMP_OFF = 0xB3;
constexpr uint8_t BEEP_ON = 0xB6;
constexpr uint8_t BEEP_OFF = 0xB7;
constexpr uint8_t LIGHT0_ON = 0xB8;
constexpr uint8_t LIGHT1_ON = 0xB9;
constexpr uint8_t RFID_START = 0xBA;
constexpr uint8_t RFID_STOP = 0xBB;
constexpr uint8_t SEARCH_CARD = 0xBC;   // one status byte follows
constexpr uint8_t SELECT_CARD = 0xBD;   // one status byte follows
constexpr uint8_t READ_CARD = 0xBE;     // one status byte follows
constexpr uint8_t LIGHT0_OFF = 0xC1;
constexpr uint8_t LIGHT1_OFF = 0xC2;
constexpr uint8_t GET_VERSION = 0xC3;   // the version bytes follow, as many as are read
constexpr uint8_t GET_CARD_DATA = 0xC4; // the card data block follows
constexpr uint8_t CAPTURE_FAILED = 0xD0;
constexpr uint8_t CAPTURE_WH = 0xD1;    // one frame under white light follows
constexpr uint8_t CAPTURE_IR = 0xD2;    // one frame under infrared light follows
constexpr uint8_t CAPTURE_END = 0xD3;

// Command setup: value and the two data bytes.
constexpr uint16_t kCommandValue = 1;
constexpr uint16_t kCommandIndex = 0;
constexpr uint16_t kCommandDataLength = 2;

// The state and calibration-block request.
constexpr uint8_t DEVICE_DATA = 0xD8;
constexpr uint16_t kDataValueBlock = 6;       // calibration block, index = block number
constexpr uint16_t kDataValueRfidState = 7;   // chip-reader state: bit 0 of byte 0
constexpr uint16_t kDataValueTopState = 8;    // top state: bit 0 of byte 0
constexpr uint16_t kStateLength = 2;
constexpr uint16_t kDistortionBlockIndex = 1; // index of the distortion block

// Status bytes after the chip-reader commands.
constexpr uint8_t kStatusDone = 2;
constexpr uint8_t kStatusNoCard = 7;
constexpr uint8_t kStatusNotSelected = 8;
constexpr uint8_t kStatusReadFailed = 9;

// Frame: 1024 rows of 1280 pixels, groups of four bytes Cb, Y0, Cr, Y1 for two pixels.
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 1024;
constexpr size_t kFrameBytes = 2621440;
static_assert(kFrameBytes == size_t{kFrameWidth} * kFrameHeight * 2);

// The chip-card data block delivered after GET_CARD_DATA.
constexpr size_t kCardDataBlockBytes = 1295;

}  // namespace scanlink
