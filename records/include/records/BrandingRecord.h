// BrandingRecord.h - the maker's texts both programs show, kept enciphered beside each program.
//
//   BrandingRecord        400 bytes: five NUL-terminated GBK text slots
//   BrandingKey           the key of the branding files (a build setting, see note 3)
//   EncipherBranding / DecipherBranding     the record and its 400 file bytes
//   ReadBrandingFile / LoadBranding         a branding file read and deciphered
//   WriteBrandingFile     a record enciphered and written (tools only; no program writes one)
//
// Notes
//  1. Slots: 0-99 window caption, 100-199 product title, 200-299 maker line, 300-349 link
//     caption, 350-399 link target. A slot's text ends at its first NUL, or at the slot's last
//     byte when it holds none.
//  2. A branding file (cutsys.conf for photoentry, printsys.conf for cardprint) is exactly the
//     400 record bytes enciphered with DesCrypt under the branding key, no header.
//  3. The key is the build setting SUITE_BRANDING_KEY (twelve lower-case letters, default
//     "qorvemintzab"); it is 12 bytes, so the two-key triple form of DesCrypt applies.
//  4. The cipher only obscures the texts: anyone with a program can read or forge a branding
//     file.
//  5. A shorter file reads as if zero bytes followed. ReadBrandingFile opens the file for reading
//     only; it gives nullopt when the file cannot be opened, and the programs then end at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace records {

inline constexpr size_t kBrandingRecordSize = 400;
inline constexpr char kEntryBrandingFile[] = "cutsys.conf";
inline constexpr char kPrintBrandingFile[] = "printsys.conf";

enum class BrandingSlot { kCaption, kProductTitle, kMakerLine, kLinkCaption, kLinkTarget };

struct BrandingRecord {
  char caption[100];
  char productTitle[100];
  char makerLine[100];
  char linkCaption[50];
  char linkTarget[50];

  static BrandingRecord Zeroed();
  static BrandingRecord FromBytes(std::span<const uint8_t, kBrandingRecordSize> bytes);
  std::array<uint8_t, kBrandingRecordSize> ToBytes() const;

  // The slot's GBK text (note 1).
  std::string Text(BrandingSlot slot) const;
  // Zero-fills the slot and puts gbk into it; false (slot unchanged) when the text and its NUL
  // do not fit.
  bool SetText(BrandingSlot slot, std::string_view gbk);
  static size_t SlotSize(BrandingSlot slot);
};

static_assert(sizeof(BrandingRecord) == kBrandingRecordSize);
static_assert(offsetof(BrandingRecord, caption) == 0);
static_assert(offsetof(BrandingRecord, productTitle) == 100);
static_assert(offsetof(BrandingRecord, makerLine) == 200);
static_assert(offsetof(BrandingRecord, linkCaption) == 300);
static_assert(offsetof(BrandingRecord, linkTarget) == 350);

std::string_view BrandingKey();

std::array<uint8_t, kBrandingRecordSize> EncipherBranding(const BrandingRecord& record,
                                                          std::string_view key = BrandingKey());
BrandingRecord DecipherBranding(std::span<const uint8_t, kBrandingRecordSize> fileBytes,
                                std::string_view key = BrandingKey());

std::optional<BrandingRecord> ReadBrandingFile(const std::string& path,
                                               std::string_view key = BrandingKey());
// ReadBrandingFile of fileName (kEntryBrandingFile or kPrintBrandingFile) in programFolder.
std::optional<BrandingRecord> LoadBranding(const std::string& programFolder,
                                           std::string_view fileName,
                                           std::string_view key = BrandingKey());
bool WriteBrandingFile(const std::string& path, const BrandingRecord& record,
                       std::string_view key = BrandingKey());

}  // namespace records
