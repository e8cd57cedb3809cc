/*
 * Turns a recogniser's slots into the fixed-offset text record IDResult, and that record into the
 * shorter IDInfo. A recognition makes sure both recognisers are started, picks one by document
 * type, calls it on a zeroed result and copies the slots into a zeroed local record, which reaches
 * the caller only on success. The one-call readers obtain their IDResult through GetIdResult and
 * map it with FillIdInfo. The started mark and the head rectangle live in sdk.pOCR, so the SDK
 * must be open and its companion libraries bound before a recognition can run.
 */
#include "Recognition.h"

#include <cstring>
#include <vector>

#include "Capture.h"
#include "Records.h"
#include "ResultCodes.h"
#include "platform/codepage.h"

namespace scanlink {

namespace {

// StartEngines reports failure with this value; the identify functions turn it into
// kRecognisersFailed, while InitOcrA passes it on as it is.
constexpr int kStartFailed = 1;
// The end of the last field below, 2818 + 200; TextAt uses it as the limit of its reads.
constexpr int kRecordBytes = 3018;

struct Dispatch {
  bool misc;
  int type;
};

// Types 3 to 11 index the table from 0, so docType 6 takes entry 3 and gives type 5. Types 4 and 5
// both give type 1, and CopyMisc likewise treats them alike. Anything else falls through to the
// identity-card recogniser with type 0.
Dispatch DispatchOf(int docType) {
  static constexpr int kMiscTypes[] = {2, 1, 1, 5, 3, 10, 6, 12, 13};  // docTypes 3..11
  if (docType == 1 || docType == 2) return {false, docType};
  if (docType >= 3 && docType <= 11) return {true, kMiscTypes[docType - 3]};
  return {false, 0};
}

char* At(IDResult& r, int offset) { return reinterpret_cast<char*>(&r) + offset; }

// One field of IDResult: where it is and how wide.
struct Field {
  int offset, width;
};
// The fields adjoin without gaps: each offset is the previous offset plus its width, such as 40 +
// 100 = 140. They must agree with the layout of IDResult, because At works on raw byte offsets
// that the compiler cannot check.
constexpr Field kName{0, 40}, kNamePart1{40, 100}, kNamePart2{140, 100}, kSex{240, 10},
    kSexForeign{250, 10}, kBirth{260, 50}, kNation{310, 20}, kValidFrom{330, 50},
    kValidTo{380, 50}, kAddress{430, 200}, kNumber{630, 40}, kAuthority{670, 50},
    kNamePart3{720, 100}, kNamePart4{820, 100}, kSecondName{920, 40}, kField960{960, 200},
    kDocNumber{1160, 100}, kField1260{1260, 50}, kField1310{1310, 400}, kField1710{1710, 256},
    kField1966{1966, 512}, kField2478{2478, 40}, kField2518{2518, 200}, kField2718{2718, 100},
    kField2818{2818, 200};

void Put(IDResult& r, const Field& f, const std::string& text) { PutField(At(r, f.offset), f.width, text); }

struct SlotCopy {
  Field field;
  int slot;
};

// Fields without a slot here keep the zeros of the caller's fresh record, so they read as empty
// texts.
void CopyCard(const zdv_card_result& card, IDResult& r) {
  static constexpr SlotCopy kCopies[] = {{kName, 1},      {kSex, 2},      {kBirth, 3},
                                         {kNation, 4},    {kValidFrom, 5}, {kValidTo, 6},
                                         {kAddress, 7},   {kNumber, 8},   {kAuthority, 9}};
  for (const SlotCopy& c : kCopies) Put(r, c.field, CardSlot(card, c.slot));
}

void CopyMisc(const misc_result& m, int docType, IDResult& r) {
  auto s = [&](int k) { return MiscSlot(m, k); };
  auto copyAll = [&](std::initializer_list<SlotCopy> copies) {
    for (const SlotCopy& c : copies) Put(r, c.field, s(c.slot));
  };
  switch (docType) {
    case 3: {
      // The full name joins slots 0 and 2 with nothing between them; the two parts are also kept
      // separately at 40 and 140.
      Put(r, kName, s(0) + s(2));
      copyAll({{kNamePart1, 0}, {kNamePart2, 2}, {kBirth, 5}, {kValidFrom, 6}, {kValidTo, 12},
               {kAuthority, 7}, {kSecondName, 3}, {kField960, 14}, {kDocNumber, 13},
               {kField1710, 15}, {kField1966, 16}});
      // The recogniser's letter becomes a GBK word. Any other text, including an empty one, leaves
      // the field empty.
      const std::string sex = s(4);
      if (sex == "M" || sex == "m") Put(r, kSex, Gbk("男"));
      if (sex == "F" || sex == "f") Put(r, kSex, Gbk("女"));
      break;
    }
    case 4:
    case 5:
      copyAll({{kSexForeign, 2}, {kBirth, 4}, {kValidTo, 8}, {kNamePart3, 0}, {kNamePart4, 1},
               {kField960, 10}, {kDocNumber, 7}, {kField1260, 9}, {kField1710, 14},
               {kField1966, 15}, {kField2718, 5}});
      // Slot 1 comes before slot 0, the same order FillIdInfo produces from offsets 820 and 720.
      // This field holds at most 39 bytes, so a long name may be cut here while the separate parts
      // are still whole.
      Put(r, kSecondName, s(1) + " " + s(0));
      break;
    case 6:
      copyAll({{kName, 0}, {kSex, 2}, {kBirth, 3}, {kValidFrom, 7}, {kValidTo, 8}, {kAddress, 4},
               {kNumber, 5}, {kSecondName, 1}, {kField960, 12}, {kDocNumber, 9},
               {kField1310, 11}, {kField1710, 14}, {kField1966, 15}, {kField2518, 6},
               {kField2818, 10}});
      break;
    case 7:
      copyAll({{kName, 1}, {kSex, 3}, {kBirth, 4}, {kValidFrom, 6}, {kValidTo, 7},
               {kSecondName, 2}, {kDocNumber, 0}, {kField2478, 5}});
      break;
    default:
      break;  // types 8 to 11 fill nothing
  }
}

// Runs the start-up when the engines are not marked started; false when it failed.
bool EnsureStarted(SdkState& sdk, const std::string& sdkFolder) {
  if (sdk.pOCR && sdk.pOCR->enginesStarted) return true;
  return StartEngines(sdk, sdkFolder) == kOk;
}

// Stops at the first zero byte or at the end of the record, so an offset of 2818 reads at most 200
// bytes. The offset must not exceed kRecordBytes, or the limit would wrap to a huge size.
std::string TextAt(const IDResult& r, int offset) {
  const char* base = reinterpret_cast<const char*>(&r);
  return BoundedText(base + offset, static_cast<size_t>(kRecordBytes - offset));
}

std::string TypeName(int docType) {
  switch (docType) {
    case 1: return Gbk("一代身份证");
    case 2: return Gbk("二代身份证");
    case 3: return Gbk("中国护照");
    case 4: return Gbk("国际护照");
    case 5: return Gbk("签证页");
    case 6: return Gbk("台胞证");
    case 7: return Gbk("港澳通行证");
    default: return {};
  }
}

}  // namespace

// A text that cannot be converted becomes an empty string rather than an error.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8).value_or(std::string()); }

// The width must be at least 1, since width - 1 is unsigned. Clearing the whole field first
// supplies the terminator and removes the remains of a longer earlier text.
void PutField(char* field, size_t width, const std::string& text) {
  const size_t n = std::min(text.size(), width - 1);
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), n);
}

int StartEngines(SdkState& sdk, const std::string& dataDir) {
  if (!sdk.pOCR || !sdk.companions.Bound()) return kStartFailed;
  if (sdk.pOCR->enginesStarted) return kOk;
  const CompanionEntries& e = sdk.companions.Entries();
  if (e.misc_initialize(dataDir.c_str(), "") != 0) return kStartFailed;
  if (e.zdv_initialize_cap(dataDir.c_str(), "") != 0) return kStartFailed;
  // Set only after both recognisers started. If the second one fails the mark stays 0, and the
  // next attempt initialises both again.
  sdk.pOCR->enginesStarted = 1;
  return kOk;
}

int InitOcrA(SdkState& sdk, const std::string& sdkFolder) {
  if (!sdk.pOCR) return kNoScanner;
  return StartEngines(sdk, sdkFolder);
}

// Unlike StartEngines, this initialises again even when the engines are marked started. A failure
// clears the mark, so the next recognition tries once more, then with sdk.sdkFolder instead of
// dataDir.
int InitOcrB(SdkState& sdk, const char* dataDir, const char* reserved) {
  if (!sdk.pOCR || !sdk.companions.Bound()) return kRecognisersFailed;
  const char* dir = dataDir ? dataDir : "";
  const char* extra = reserved ? reserved : "";
  const CompanionEntries& e = sdk.companions.Entries();
  const bool started = e.misc_initialize(dir, extra) == 0 && e.zdv_initialize_cap(dir, extra) == 0;
  sdk.pOCR->enginesStarted = started ? 1 : 0;
  return started ? kOk : kRecognisersFailed;
}

// Once the result pointer is known to be non-null, each failure zeroes the caller's record. The
// recogniser's own non-zero code is returned unchanged.
int IdentifyCardBuffer(SdkState& sdk, const uint8_t* image, int width, int height, int imageType,
                       int docType, IDResult* result) {
  if (result == nullptr) return kRecognisersFailed;
  if (!sdk.pOCR || !sdk.companions.Bound() || !EnsureStarted(sdk, sdk.sdkFolder)) {
    std::memset(result, 0, sizeof *result);
    return kRecognisersFailed;
  }
  const CompanionEntries& e = sdk.companions.Entries();
  const Dispatch d = DispatchOf(docType);
  HeadRect head;
  IDResult filled{};
  if (d.misc) {
    misc_result m{};
    const int code = e.misc_recognise_image_buff(image, width, height, imageType, d.type, &m,
                                                 nullptr, nullptr);
    if (code != 0) {
      std::memset(result, 0, sizeof *result);
      return code;
    }
    head.left = MiscHead(m, 0);
    head.top = MiscHead(m, 1);
    head.right = MiscHead(m, 2);
    head.bottom = MiscHead(m, 3);
    CopyMisc(m, docType, filled);
  } else {
    zdv_card_result card{};
    const int code = e.zdv_recognise_image_buff_cap(image, width, height, imageType, d.type,
                                                    nullptr, nullptr, &card);
    if (code != 0) {
      std::memset(result, 0, sizeof *result);
      return code;
    }
    head.left = card.photoLeft;
    head.right = card.photoRight;
    head.top = card.photoFirstRow;
    head.bottom = card.photoLastRow;
    CopyCard(card, filled);
  }
  head.height = head.bottom - head.top;
  head.width = head.right - head.left;
  // Stored only after success, so a failed recognition keeps the previous rectangle. With left 100
  // and right 400 the width is 300.
  sdk.pOCR->head = head;
  *result = filled;
  return kOk;
}

// Differs from the buffer version in two ways: a failure leaves the caller's record untouched, and
// the head rectangle in pOCR is not updated.
int IdentifyCardFile(SdkState& sdk, const char* imageFile, int docType, const char* headPhotoFile,
                     IDResult* result) {
  if (result == nullptr) return kRecognisersFailed;
  if (!sdk.pOCR || !sdk.companions.Bound() || !EnsureStarted(sdk, sdk.sdkFolder))
    return kRecognisersFailed;
  const CompanionEntries& e = sdk.companions.Entries();
  const Dispatch d = DispatchOf(docType);
  IDResult filled{};
  if (d.misc) {
    misc_result m{};
    const int code = e.misc_recognise(imageFile, d.type, &m, nullptr, headPhotoFile);
    if (code != 0) return code;
    CopyMisc(m, docType, filled);
  } else {
    zdv_card_result card{};
    const int code = e.zdv_recognise_file_cap(imageFile, d.type, nullptr, headPhotoFile, &card);
    if (code != 0) return code;
    CopyCard(card, filled);
  }
  *result = filled;
  return kOk;
}

void FillIdInfo(const IDResult& r, InfoMapping mapping, const std::string& typeName,
                IDInfo& info) {
  struct Row {
    char* field;
    size_t width;
    int offsets[4];  // by mapping I, P, F, T; -1: "820 + 720"
  };
  const Row rows[] = {
      {info.name, sizeof info.name, {0, 0, -1, 0}},
      {info.sex, sizeof info.sex, {240, 240, 250, 240}},
      {info.nation, sizeof info.nation, {310, 310, 310, 310}},
      {info.birthDate, sizeof info.birthDate, {260, 260, 260, 260}},
      {info.number, sizeof info.number, {630, 1160, 1160, 1160}},
      {info.address, sizeof info.address, {430, 1510, 1610, 430}},
      {info.issuingAuthority, sizeof info.issuingAuthority, {670, 1310, 1410, 1310}},
      {info.validFrom, sizeof info.validFrom, {330, 330, 330, 330}},
      {info.validTo, sizeof info.validTo, {380, 380, 380, 380}},
  };
  PutField(info.typeName, sizeof info.typeName, typeName);
  // The enum value is the column index into offsets, so the order of InfoMapping and of the
  // columns must stay the same.
  const int m = static_cast<int>(mapping);
  for (const Row& row : rows) {
    const int offset = row.offsets[m];
    const std::string text = offset < 0 ? TextAt(r, 820) + " " + TextAt(r, 720) : TextAt(r, offset);
    PutField(row.field, row.width, text);
  }
}

// Returns 1 for success and 0 for any failure, not an SDK result code.
int ReadInfo(SdkState& sdk, int docType, IDInfo* info, const char* colorFile, bool second) {
  if (docType < 3 || docType > 7 || info == nullptr) return 0;
  IDResult local{};
  if (GetIdResult(sdk, docType, nullptr, colorFile, nullptr, nullptr, 100, &local) != kOk) return 0;
  // Types 3 and 4 map the same way for both readers; 5, 6 and 7 depend on second. For type 6 the
  // first reader takes the number from 630, where CopyMisc put slot 5, and the second takes it
  // from 1160, which holds slot 9.
  InfoMapping mapping = InfoMapping::kI;
  if (docType == 3) mapping = InfoMapping::kP;
  else if (docType == 4 || (second && (docType == 5 || docType == 7))) mapping = InfoMapping::kF;
  else if (second && docType == 6) mapping = InfoMapping::kT;
  FillIdInfo(local, mapping, TypeName(docType), *info);
  Notify(sdk, 200, true);
  return 1;
}

int ReadG1Info(SdkState& sdk, IDInfo* info, const char* colorFile) {
  if (info == nullptr) return 0;
  IDResult local{};
  if (GetIdResult(sdk, 1, nullptr, colorFile, nullptr, nullptr, 100, &local) != kOk) return 0;
  FillIdInfo(local, InfoMapping::kI, TypeName(1), *info);
  Notify(sdk, 200, true);
  return 1;
}

}  // namespace scanlink
