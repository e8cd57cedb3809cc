// ScanLink.h - the document camera's SDK: flat IO_ exports and the module class CZDVDll2.
//
// Open the SDK with IO_HasScanner (device work and recognition) or IO_InitOCR (files and
// buffers only, no device); close it with IO_CloseComm or one of its siblings. Strings are GBK
// and zero-terminated; every buffer and record belongs to the caller. Results: 0 success,
// -2000..-2015 the SDK's own failures, -3000 a bad argument or device answer, -4001/-4002 the
// device link; boolean-style exports return 1 or 0.
//
// Notes
//  1. Every function is exported under its plain name, IO_InitOCR and IO_SetReg included
//     (ELF symbol names carry no call decoration).
//  2. The window argument of IO_HasScanner is an opaque token of the caller's; it must not be
//     null. Device arrival and removal notifications are not delivered.
//  3. The companion libraries vq_misc, vq_dib, vq_zdv and ZDV_Image_Process are loaded from the
//     folder that holds this library.
//  4. The device link is chosen by the environment: SCANLINK_DEVICE=simulated selects the
//     simulated camera (serving the folder SCANLINK_SIM_DIR when set), anything else the USB
//     camera through libusb.
//  5. One caller at a time: the module state is process-wide and not guarded.
//  6. Every export may be called in any order; without the object or library it needs it
//     answers its failure code.
//  7. When the companion libraries are freed (a failed reopening, a closing by the module class)
//     every function bound from them is forgotten with them.
//  8. With them go the marks saying that a library holds state for an object (calibration
//     loaded, engines started): a reloaded library holds none.
//  9. A module-class instance made by a caller deletes the SDK's objects rather than leaving
//     them unreachable.
#pragma once

#include <cstddef>
#include <cstdint>

#define SCANLINK_API extern "C" __attribute__((visibility("default")))

// The SDK's record of document fields: zero-terminated GBK texts at fixed offsets.
struct IDResult {
  char name[40];              // 0
  char namePart1[100];        // 40
  char namePart2[100];        // 140
  char sex[10];               // 240
  char sexForeign[10];        // 250
  char birthDate[50];         // 260
  char nation[20];            // 310
  char validFrom[50];         // 330
  char validTo[50];           // 380
  char address[200];          // 430
  char idNumber[40];          // 630
  char issuingAuthority[50];  // 670
  char namePart3[100];        // 720
  char namePart4[100];        // 820
  char nameSecondForm[40];    // 920
  char documentField960[200];
  char documentNumber[100];   // 1160
  char documentField1260[50];
  char documentField1310[400];
  char documentField1710[256];
  char documentField1966[512];
  char documentField2478[40];
  char documentField2518[200];
  char documentField2718[100];
  char documentField2818[200];
};
static_assert(sizeof(IDResult) == 3018);
static_assert(offsetof(IDResult, sex) == 240 && offsetof(IDResult, birthDate) == 260);
static_assert(offsetof(IDResult, nation) == 310 && offsetof(IDResult, address) == 430);
static_assert(offsetof(IDResult, idNumber) == 630 && offsetof(IDResult, nameSecondForm) == 920);
static_assert(offsetof(IDResult, documentNumber) == 1160);
static_assert(offsetof(IDResult, documentField2818) == 2818);

// The one-call readers' record.
struct IDInfo {
  char typeName[12];          // 0
  char name[100];             // 12
  char sex[10];               // 112
  char nation[20];            // 122
  char birthDate[50];         // 142
  char number[40];            // 192
  char address[200];          // 232
  char issuingAuthority[50];  // 432
  char validFrom[50];         // 482
  char validTo[50];           // 532
};
static_assert(sizeof(IDInfo) == 582);
static_assert(offsetof(IDInfo, number) == 192 && offsetof(IDInfo, validTo) == 532);

// Opening and closing.
SCANLINK_API int IO_HasScanner(const char* name, void* window);
SCANLINK_API int IO_InitOCR(const char* reserved);
SCANLINK_API int IO_InitOCRA();
SCANLINK_API int IO_InitOCRB(const char* dataDir, const char* reserved);
SCANLINK_API int IO_InitComm(int port);
SCANLINK_API int IO_InitG1Comm();
SCANLINK_API int IO_InitG2Comm();
SCANLINK_API int IO_CloseComm(int port);
SCANLINK_API int IO_CloseG1Comm();
SCANLINK_API int IO_CloseG2Comm();

// Capture, processing and images.
SCANLINK_API int IO_CaptureImage(uint8_t* gray, int grayLen, uint8_t* color, int colorLen);
SCANLINK_API int IO_CaptureImageTime(uint8_t* gray, int grayLen, uint8_t* color, int colorLen,
                                     int* grayTransferMs, int* grayConvertMs,
                                     int* colorTransferMs, int* colorConvertMs);
SCANLINK_API int IO_ProcessImage(uint8_t* image, int kind, int docType, uint8_t* out, int* width,
                                 int* height);
SCANLINK_API int IO_GetIDImage_Buff(int type, int docType, uint8_t* out, int* width, int* height);
SCANLINK_API int IO_GetIDImage_File(int type, int docType, int quality, const char* fileName);
SCANLINK_API int IO_GetIDResult(int docType, const char* grayFile, const char* colorFile,
                                const char* headGrayFile, const char* headColorFile, int quality,
                                IDResult* result);

// Recognition.
SCANLINK_API int IO_IdentifyCard_Buff(const uint8_t* image, int width, int height, int imageType,
                                      int docType, IDResult* result);
SCANLINK_API int IO_IdentifyCard_File(const char* imageFile, int docType,
                                      const char* headPhotoFile, IDResult* result);
SCANLINK_API int IO_ReadInfo(int docType, IDInfo* info);
SCANLINK_API int IO_ReadInfo2(int docType, IDInfo* info, const char* colorFile);
SCANLINK_API int IO_ReadG1Info(IDInfo* info);
SCANLINK_API int IO_ReadG1Info2(IDInfo* info, const char* colorFile);

// Identity-card chip.
SCANLINK_API int IO_ReadG2Info(IDInfo* info);
SCANLINK_API int IO_ReadG2Info2(IDInfo* info, const char* imageFile);
SCANLINK_API int IO_StartRFID();
SCANLINK_API int IO_StopRFID();
SCANLINK_API int IO_SearchCard();
SCANLINK_API int IO_SelectCard();
SCANLINK_API int IO_ReadCard(IDResult* result);
SCANLINK_API int IO_SSReadCard(IDResult* result);

// Beeper, lights and states.
SCANLINK_API int IO_Notify(int ms);
SCANLINK_API void IO_NotifyBeep(int ms);
SCANLINK_API int IO_NotifyLight(int ms);
SCANLINK_API int IO_SetFTLight(int light, int on);
SCANLINK_API int IO_GetDevTopState();
SCANLINK_API int IO_GetRFIDState();

// Queries.
SCANLINK_API int IO_GetVersion(char* buffer, int length);
SCANLINK_API void IO_GetVidPid(int* vid, int* pid);
SCANLINK_API int IO_Support(int docType);
SCANLINK_API int IO_GetSupportList(int* list);
SCANLINK_API void IO_SetReg(unsigned char* data);
SCANLINK_API void IO_CoincideCamera(int on);

// Calibration.
SCANLINK_API int IO_WriteCalibData(int gridImage);
SCANLINK_API int IO_ReadCalibData(void* buffer, int length, int index);
SCANLINK_API int IO_CreateCalibrateData();

// The module class: constructing an instance deletes the SDK's objects (as at load);
// destroying one deletes them and frees the companion libraries (as at unload). The SDK holds
// one static instance.
class __attribute__((visibility("default"))) CZDVDll2 {
 public:
  CZDVDll2();
  CZDVDll2(const CZDVDll2& other);
  virtual ~CZDVDll2();
  CZDVDll2& operator=(const CZDVDll2& other);
};
