// BrandingRecord.cpp - the five text slots and the enciphered branding files.
//
//   BrandingRecord::Zeroed / FromBytes / ToBytes / Text / SetText / SlotSize
//   BrandingKey / EncipherBranding / DecipherBranding
//   ReadBrandingFile / LoadBranding / WriteBrandingFile
#include "records/BrandingRecord.h"

#include <cstring>

#include "cipher/DesCrypt.h"
#include "platform/paths.h"
#include "platform/records.h"

#ifndef SUITE_BRANDING_KEY
#error "SUITE_BRANDING_KEY must be set by the build"
#endif

namespace records {
namespace {

// Moves branding records between memory and enciphered files of the same size. Reading takes a
// block from disk, deciphers it and lays the bytes over a record; writing runs the same steps
// backwards. Both directions need the same key, and a different one gives garbled texts, not an
// error. The text accessors share one lookup of slot offsets and sizes, so they agree on where
// each slot lies.
constexpr char kBrandingKey[] = SUITE_BRANDING_KEY;
// sizeof counts the closing NUL, hence the minus one. Twelve bytes is more than eight, so the
// cipher builds two key schedules and makes three passes over each block.
static_assert(sizeof kBrandingKey - 1 == 12, "the branding key has twelve letters");

struct SlotPlace {
  size_t offset;
  size_t size;
};

// The sizes are written out by hand and must match the arrays in BrandingRecord, or a text would
// spill into the next slot.
SlotPlace PlaceOf(BrandingSlot slot) {
  switch (slot) {
    case BrandingSlot::kCaption: return {offsetof(BrandingRecord, caption), 100};
    case BrandingSlot::kProductTitle: return {offsetof(BrandingRecord, productTitle), 100};
    case BrandingSlot::kMakerLine: return {offsetof(BrandingRecord, makerLine), 100};
    case BrandingSlot::kLinkCaption: return {offsetof(BrandingRecord, linkCaption), 50};
    case BrandingSlot::kLinkTarget: return {offsetof(BrandingRecord, linkTarget), 50};
  }
  // Reached only by a value outside the listed slots. The size of 0 makes SetText refuse even an
  // empty text.
  return {0, 0};
}

// Both directions share this call and differ only in the flag. The slots add up to 400 bytes,
// which is exactly 50 cipher blocks of 8.
std::array<uint8_t, kBrandingRecordSize> Run(std::span<const uint8_t, kBrandingRecordSize> in,
                                             std::string_view key, bool decrypt) {
  std::array<uint8_t, kBrandingRecordSize> out{};
  cipher::DesCrypt(std::span<uint8_t>(out), std::span<const uint8_t>(in),
                   static_cast<int>(kBrandingRecordSize),
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()),
                                            key.size()),
                   decrypt);
  return out;
}

}  // namespace

BrandingRecord BrandingRecord::Zeroed() {
  BrandingRecord r;
  std::memset(&r, 0, sizeof r);
  return r;
}

BrandingRecord BrandingRecord::FromBytes(std::span<const uint8_t, kBrandingRecordSize> bytes) {
  BrandingRecord r;
  std::memcpy(&r, bytes.data(), kBrandingRecordSize);  // five byte arrays, no padding
  return r;
}

std::array<uint8_t, kBrandingRecordSize> BrandingRecord::ToBytes() const {
  std::array<uint8_t, kBrandingRecordSize> bytes{};
  // The reverse of FromBytes: the record's memory is the plain text, byte for byte.
  std::memcpy(bytes.data(), this, kBrandingRecordSize);
  return bytes;
}

size_t BrandingRecord::SlotSize(BrandingSlot slot) { return PlaceOf(slot).size; }

std::string BrandingRecord::Text(BrandingSlot slot) const {
  const SlotPlace p = PlaceOf(slot);
  return platform::GetText(reinterpret_cast<const uint8_t*>(this) + p.offset, p.size);
}

bool BrandingRecord::SetText(BrandingSlot slot, std::string_view gbk) {
  const SlotPlace p = PlaceOf(slot);
  // Equal size is refused too, to leave room for the NUL: a 100-byte slot takes at most 99 bytes,
  // a 50-byte slot 49. A refused text leaves the slot as it was.
  if (gbk.size() >= p.size) return false;
  platform::PutText(reinterpret_cast<uint8_t*>(this) + p.offset, p.size, gbk);
  return true;
}

// The view leaves out the NUL, which would otherwise count as a thirteenth key byte. It points at
// static storage, so it stays valid.
std::string_view BrandingKey() { return {kBrandingKey, sizeof kBrandingKey - 1}; }

std::array<uint8_t, kBrandingRecordSize> EncipherBranding(const BrandingRecord& record,
                                                          std::string_view key) {
  const auto plain = record.ToBytes();
  return Run(plain, key, false);
}

BrandingRecord DecipherBranding(std::span<const uint8_t, kBrandingRecordSize> fileBytes,
                                std::string_view key) {
  return BrandingRecord::FromBytes(Run(fileBytes, key, true));
}

std::optional<BrandingRecord> ReadBrandingFile(const std::string& path, std::string_view key) {
  const auto bytes = platform::ReadBlock(path, kBrandingRecordSize);
  if (!bytes) return std::nullopt;
  // The span takes its length from the constant, so the block must hold at least that many bytes.
  return DecipherBranding(std::span<const uint8_t, kBrandingRecordSize>(bytes->data(),
                                                                       kBrandingRecordSize),
                          key);
}

std::optional<BrandingRecord> LoadBranding(const std::string& programFolder,
                                           std::string_view fileName, std::string_view key) {
  return ReadBrandingFile(platform::JoinPath(programFolder, fileName), key);
}

bool WriteBrandingFile(const std::string& path, const BrandingRecord& record,
                       std::string_view key) {
  const auto bytes = EncipherBranding(record, key);
  // The result is passed on, so the caller has to look at it to learn of a failed write.
  return platform::WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace records
