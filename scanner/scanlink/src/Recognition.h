// Recognition.h - the recognition object's operations: starting the recognisers, recognising
// from memory and from files into IDResult, and the one-call IDInfo readers.
//
//   StartEngines          misc_initialize then zdv_initialize_cap with a data folder
//   InitOcrA / InitOcrB   the start-up exports
//   IdentifyCardBuffer / IdentifyCardFile   one recognition into the caller's record
//   ReadInfo              capture, recognise and fill an IDInfo (mapping by reader and type)
//   FillIdInfo            the IDInfo fields from an IDResult by a mapping
//
// Notes
//  1. Document types 1 and 2 go to the identity-card recogniser (kinds 1 and 2), 3 to 11 to the
//     document recogniser (types 2, 1, 1, 5, 3, 10, 6, 12, 13); any other to the identity-card
//     recogniser with kind 0, which it refuses.
//  2. Before a recognition the recognisers are started when they are not; when that fails the
//     recognition is not attempted and -2011 is returned (the record as a failed recognition
//     leaves it), so a recogniser that did not start never reports success with empty fields.
//  3. The document recogniser's result buffer is cleared before each call.
//  4. Texts are copied byte for byte, cut to their field's width less one byte.
#pragma once

#include <cstdint>
#include <string>

#include "SdkState.h"
#include "scanlink/ScanLink.h"

namespace scanlink {

int StartEngines(SdkState& sdk, const std::string& dataDir);
int InitOcrA(SdkState& sdk, const std::string& sdkFolder);
int InitOcrB(SdkState& sdk, const char* dataDir, const char* reserved);

int IdentifyCardBuffer(SdkState& sdk, const uint8_t* image, int width, int height, int imageType,
                       int docType, IDResult* result);
int IdentifyCardFile(SdkState& sdk, const char* imageFile, int docType, const char* headPhotoFile,
                     IDResult* result);

enum class InfoMapping { kI, kP, kF, kT };
void FillIdInfo(const IDResult& result, InfoMapping mapping, const std::string& typeNameGbk,
                IDInfo& info);

// The readers IO_ReadInfo (second = false) and IO_ReadInfo2 (true) for types 3..7, and the
// first-generation readers (docType 1).
int ReadInfo(SdkState& sdk, int docType, IDInfo* info, const char* colorFile, bool second);
int ReadG1Info(SdkState& sdk, IDInfo* info, const char* colorFile);

// GBK text of a UTF-8 literal (the SDK's own texts).
std::string Gbk(const char* utf8);
// Copies text into a field of `width` bytes: at most width - 1 bytes and a terminator.
void PutField(char* field, size_t width, const std::string& text);

}  // namespace scanlink
