// card_batch.cpp - the batch over a folder's sheets and its look-ahead.
#include "card_batch.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "bindings/jpegbmpkit_binding.h"
#include "picturefiles/picture.h"
#include "platform/paths.h"
#include "card_locate.h"

namespace pastecard {

void SheetLookAhead::Join() {
  if (thread_.joinable()) thread_.join();
}

void SheetLookAhead::Start(const std::string& path) {
  Join();
  path_.clear();
  sheet_.reset();
  header_.reset();
  if (!IsRegularFile(path) || !bindings::JpegBmpKitBound()) return;
  std::string ext = platform::ExtensionOf(path);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext != ".jpg") return;
  path_ = path;
  sheet_ = std::make_shared<C24BitMap>();
  header_ = std::make_shared<HeaderRead>();
  thread_ = std::thread([folder = folder_, sheet = sheet_, path = path_, header = header_] {
    if (!DecodeSheetJpeg(path, *sheet)) {
      *sheet = C24BitMap{};
      return;
    }
    // Its header code too, for an open that holds the sheet as decoded (not turned).
    if (!picturefiles::SizeAllowed(sheet->width, sheet->height)) return;
    try {
      header->kind = HeaderKind(*sheet, folder, true);
    } catch (...) {
      header->fault = std::current_exception();
    }
  });
}

OpenRequest SheetLookAhead::Take(const std::string& path) {
  Join();
  OpenRequest request;
  request.sourcePath = path;
  if (path_ == path && sheet_ && !sheet_->Empty()) {
    request.decoded = sheet_;
    request.header = header_;
  }
  sheet_.reset();
  header_.reset();
  return request;
}

bool RunCardBatch(const std::string& first, const std::vector<std::string>& names,
                  const std::string& workFolder, const BatchSteps& steps) {
  // The sheets after the first, in their order; while a sheet is cut and its heads are made, the
  // next JPEG sheet is decoded beside it, and its open takes that bitmap.
  std::vector<std::string> after;
  for (const std::string& path : names)
    if (path != first) after.push_back(path);
  SheetLookAhead next(workFolder);
  auto decodeNext = [&](size_t k) {
    if (k < after.size())
      next.Start(after[k]);
    else
      next.Start(std::string());
  };

  // The first picture is open and located already.
  const std::string firstName = platform::FileNameOf(first);
  decodeNext(0);
  if (steps.framesOk(firstName)) {
    if (!steps.cutAndLog(firstName, true)) return false;
  } else {
    steps.report(firstName + "\tErrorLoc");
  }

  for (size_t k = 0; k < after.size(); ++k) {
    const std::string& path = after[k];
    const std::string fileName = platform::FileNameOf(path);
    // Folders, named pipes and devices whose names match stay where they are.
    if (!IsRegularFile(path)) {
      steps.report(fileName + "\tpassed over (not a regular file)");
      continue;
    }
    if (!steps.open(next.Take(path))) return false;
    decodeNext(k + 1);
    if (steps.framesOk(fileName)) {
      if (!steps.cutAndLog(fileName, false)) return false;
    } else {
      steps.report(fileName + "\tErrorLoc");
    }
  }
  return true;
}

}  // namespace pastecard
