/*
 * Talks to the card chip over the scanner's USB link and turns the fixed-layout block it returns
 * into text fields and a decoded photo. A read goes through search, select and read, and a
 * one-byte status after each command decides whether the next step may run. FillFromCardBlock then
 * converts the fields, while the photo bytes pass through a file in the current folder to a
 * library loaded for that call. ReadG2Info puts this sequence between a colour capture and
 * switching the reader off. Everything works through the SdkState passed in, whose pUsb may be
 * empty.
 */
#include "ChipReader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Capture.h"
#include "Protocol.h"
#include "Recognition.h"
#include "ResultCodes.h"
#include "platform/codepage.h"
#include "platform/module.h"

namespace scanlink {

namespace {

// The name is relative, so the current folder must not change between writing the file and
// decoding it. Each read overwrites the previous photo.
constexpr const char kPhotoFile[] = "Picture.wlt";
constexpr size_t kPhotoOffset = 270;
constexpr size_t kPhotoBytes = 1024;
constexpr int kPhotoDecoded = 1;

const char* const kNations[] = {
    nullptr, "汉", "蒙古", "回", "藏", "维吾尔", "苗", "彝", "壮", "布依", "朝鲜", "满", "侗",
    "瑶", "白", "土家", "哈尼", "哈萨克", "傣", "黎", "傈僳", "佤", "畲", "高山", "拉祜", "水",
    "东乡", "纳西", "景颇", "柯尔克孜", "土", "达斡尔", "仫佬", "羌", "布朗", "撒拉", "毛南",
    "仡佬", "锡伯", "阿昌", "普米", "塔吉克", "怒", "乌孜别克", "俄罗斯", "鄂温克", "德昂", "保安",
    "裕固", "京", "塔塔尔", "独龙", "鄂伦春", "赫哲", "门巴", "珞巴", "基诺"};

// Codes 1 to 56 index the table directly, which is why slot 0 is a null: code 3 gives kNations[3],
// 回. Codes 97 and 98 lie outside the table and are handled apart. Other codes, including the 0
// that atoi yields for non-numeric text, give an empty string.
std::string NationName(int code) {
  if (code >= 1 && code <= 56) return Gbk(kNations[code]);
  if (code == 97) return Gbk("其他");
  if (code == 98) return Gbk("外国血统中国籍人士");
  return {};
}

// `chars` UCS-2LE characters at `offset` as GBK.
std::string Ucs2Text(const std::vector<uint8_t>& block, size_t offset, size_t chars) {
  // There is no bounds check here; FillFromCardBlock checks the block size before calling. The
  // offset counts bytes, not characters: offset 14 with 15 characters covers bytes 14 to 43, just
  // before the field at 44.
  const std::string bytes(reinterpret_cast<const char*>(block.data()) + offset, 2 * chars);
  std::string text = platform::ConvertLossy(bytes, platform::kCpUcs2, platform::kCpGbk);
  // The conversion stops at nothing; a zero character ends the text as it would in a C string.
  return std::string(text.c_str());
}

// Bytes [from, from + n) of text (1-based from), as much of them as the text holds.
std::string Bytes(const std::string& text, size_t from, size_t n) {
  // substr throws when its start lies past the end, so a text that is too short is answered with
  // an empty string first.
  if (from - 1 >= text.size()) return {};
  return text.substr(from - 1, n);
}

// Takes eight bytes from the 1-based position: first = 9 uses bytes 9-12, 13-14 and 15-16. Missing
// bytes leave their part empty but the dashes stay, so callers test for an empty text beforehand.
std::string DateText(const std::string& t, size_t first) {
  return Bytes(t, first, 4) + "-" + Bytes(t, first + 4, 2) + "-" + Bytes(t, first + 6, 2);
}


void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Sends one command and maps the status byte that follows. A failed transfer is kNoScanner, the
// one failure status the caller names becomes its own code, and any other status is kBadArgument.
int StatusCommand(SdkState& sdk, uint8_t command, uint8_t expectedFailure, int failureCode) {
  if (!sdk.pUsb) return kNoScanner;
  if (sdk.pUsb->Command(command) != 0) return kNoScanner;
  uint8_t status = 0;
  if (sdk.pUsb->BulkRead(&status, 1) != 0) return kNoScanner;
  if (status == kStatusDone) return kOk;
  return status == expectedFailure ? failureCode : kBadArgument;
}

int ReadCardData(SdkState& sdk, std::vector<uint8_t>& block) {
  if (!sdk.pUsb) return kNoScanner;
  if (sdk.pUsb->Command(READ_CARD) != 0) return kNoScanner;
  uint8_t status = 0;
  if (sdk.pUsb->BulkRead(&status, 1) != 0) return kCardReadFailed;
  if (status == kStatusReadFailed) return kCardReadFailed;
  if (status != kStatusDone) return kBadArgument;
  if (sdk.pUsb->Command(GET_CARD_DATA) != 0) return kNoScanner;
  // BulkRead writes into the vector's storage, so the vector must have its full size before the
  // call.
  block.assign(kCardDataBlockBytes, 0);
  if (sdk.pUsb->BulkRead(block.data(), static_cast<int>(block.size())) != 0) return kCardReadFailed;
  return kOk;
}

bool WritePhotoFile(const std::vector<uint8_t>& block) {
  std::FILE* file = std::fopen(kPhotoFile, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(block.data() + kPhotoOffset, 1, kPhotoBytes, file) == kPhotoBytes;
  // fclose comes first in the expression so the file is closed even after a short write. Its
  // result counts too, because buffered bytes may only fail when they are flushed.
  return (std::fclose(file) == 0) && written;
}

using GetBmpFn = int (*)(const char* wltFile, int mode);

int DecodePhoto(SdkState& sdk) {
  platform::ModulePtr library(platform::LoadModule(sdk.sdkFolder, "WltRS.dll"));
  if (!library) return kChipPhotoFailed;
  const auto getBmp = platform::GetProcAs<GetBmpFn>(library.get(), "GetBmp");
  if (getBmp == nullptr) return kChipPhotoFailed;
  return getBmp(kPhotoFile, 1) == kPhotoDecoded ? kOk : kChipPhotoFailed;
}

// The text fields are filled before the photo is tried, so a photo failure still leaves the caller
// a usable record.
int FinishRead(SdkState& sdk, const std::vector<uint8_t>& block, IDResult& result) {
  FillFromCardBlock(block, result);
  if (!WritePhotoFile(block)) return kChipPhotoFailed;
  return DecodePhoto(sdk);
}

}  // namespace

int StartRfid(SdkState& sdk) { return sdk.pUsb && sdk.pUsb->Command(RFID_START) == 0 ? 1 : 0; }
int StopRfid(SdkState& sdk) { return sdk.pUsb && sdk.pUsb->Command(RFID_STOP) == 0 ? 1 : 0; }

int SearchCard(SdkState& sdk) { return StatusCommand(sdk, SEARCH_CARD, kStatusNoCard, kNoCard); }
int SelectCard(SdkState& sdk) {
  return StatusCommand(sdk, SELECT_CARD, kStatusNotSelected, kSelectFailed);
}

void FillFromCardBlock(const std::vector<uint8_t>& block, IDResult& r) {
  // This test precedes the clearing, so a short block leaves the record untouched. It also covers
  // the unchecked reads below.
  if (block.size() < kCardDataBlockBytes) return;
  std::memset(r.name, 0, sizeof r.name);
  std::memset(r.sex, 0, sizeof r.sex);
  std::memset(r.birthDate, 0, sizeof r.birthDate);
  std::memset(r.nation, 0, sizeof r.nation);
  std::memset(r.validFrom, 0, sizeof r.validFrom);
  std::memset(r.validTo, 0, sizeof r.validTo);
  std::memset(r.address, 0, sizeof r.address);
  std::memset(r.idNumber, 0, sizeof r.idNumber);
  std::memset(r.issuingAuthority, 0, sizeof r.issuingAuthority);

  PutField(r.name, sizeof r.name, Ucs2Text(block, 14, 15));
  const int sex = std::atoi(Ucs2Text(block, 44, 1).c_str());
  if (sex == 1) PutField(r.sex, sizeof r.sex, Gbk("男"));
  if (sex == 2) PutField(r.sex, sizeof r.sex, Gbk("女"));
  PutField(r.nation, sizeof r.nation, NationName(std::atoi(Ucs2Text(block, 46, 2).c_str())));
  const std::string birth = Ucs2Text(block, 50, 8);
  if (!birth.empty()) PutField(r.birthDate, sizeof r.birthDate, DateText(birth, 1));
  PutField(r.address, sizeof r.address, Ucs2Text(block, 66, 35));
  PutField(r.idNumber, sizeof r.idNumber, Ucs2Text(block, 136, 18));
  PutField(r.issuingAuthority, sizeof r.issuingAuthority, Ucs2Text(block, 172, 15));
  // Sixteen characters hold both dates, the start at byte 1 and the end at byte 9. When the text
  // is empty, both fields stay cleared.
  const std::string validity = Ucs2Text(block, 202, 16);
  if (validity.empty()) return;
  PutField(r.validFrom, sizeof r.validFrom, DateText(validity, 1));
  PutField(r.validTo, sizeof r.validTo, DateText(validity, 9));
}

int ReadCard(SdkState& sdk, IDResult* result) {
  if (result == nullptr) return kCardReadFailed;
  std::vector<uint8_t> block;
  const int read = ReadCardData(sdk, block);
  if (read != kOk) return read;
  return FinishRead(sdk, block, *result);
}

int SsReadCard(SdkState& sdk, IDResult* result) {
  if (result == nullptr) return kCardReadFailed;
  // Each step runs only while the code is still kOk, so the first failure is the one returned and
  // the record is not touched.
  int code = SearchCard(sdk);
  if (code == kOk) code = SelectCard(sdk);
  std::vector<uint8_t> block;
  if (code == kOk) code = ReadCardData(sdk, block);
  if (code != kOk) return code;
  return FinishRead(sdk, block, *result);
}

int ReadG2Info(SdkState& sdk, IDInfo* info, const char* imageFile, bool withPauses) {
  if (info == nullptr) return 0;
  IDResult local{};
  // The image is captured before the reader is switched on, so a failed capture can return without
  // a StopRfid.
  if (GetIdImageFile(sdk, 1, 2, 100, imageFile) != kOk) return 0;
  if (StartRfid(sdk) != 1) return 0;
  int code;
  if (withPauses) {
    Pause(100);
    code = SearchCard(sdk);
    Pause(200);
    if (code == kOk) {
      code = SelectCard(sdk);
      Pause(200);
    }
    if (code == kOk) {
      code = ReadCard(sdk, &local);
      Pause(200);
    }
  } else {
    code = SsReadCard(sdk, &local);
  }
  // From StartRfid on, every exit has to stop the reader. A photo failure counts here as well, so
  // info is written only after a complete read.
  if (code != kOk) {
    StopRfid(sdk);
    return 0;
  }
  FillIdInfo(local, InfoMapping::kI, Gbk("二代身份证"), *info);
  Notify(sdk, 200, true);
  StopRfid(sdk);
  return 1;
}

}  // namespace scanlink
