// head_extraction.cpp - the head photos of a sheet's cut photos, committed in cell order.
#include "head_extraction.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "bindings/jpegbmpkit_binding.h"
#include "cell_order.h"
#include "digital/digital_img.h"
#include "face/face_search.h"
#include "picturefiles/picture.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "road/SheetRoad.h"
#include "work_files.h"

namespace pastecard {

std::string HeadExtraction::Work(const std::string& relativeGbk) const {
  return platform::JoinPath(folder_, relativeGbk);
}

int HeadExtraction::MixedInMemory(const C24BitMap* decoded, const std::string& target) const {
  // The cut photo's rewrite is JpgToBmp, Mix2 and BmpToJpg at quality 100 of its file. Its
  // pixels are those of its JPEG decoded, which the cut kept; the kit's conversions decode and
  // encode with the codec and settings of KitDecodedJpeg and KitJpegBytes, and Mix2 rewrites
  // the pixels as the bitmap file holds them (target is its work file). Without the pixels or
  // the kit the files are made.
  if (decoded == nullptr || decoded->Empty() || !bindings::JpegBmpKitBound()) return -1;
  C24BitMap pixels;
  pixels.Assign(*decoded);
  if (pixels.Empty()) return -1;
  // As on the file road, a rewrite that fails leaves the bitmap as the conversion wrote it.
  if (mixKit_) mixKit_->Mix2Picture(pixels, target);
  std::vector<uint8_t> bytes;
  if (!ns_DIGITAL_IMG_CUT::KitJpegBytes(pixels, 100, bytes)) return -1;
  return WriteBytes(target, bytes);
}

HeadOutcome HeadExtraction::Run(CutFeed& feed) const {
  HeadOutcome out;
  std::vector<std::string>& finished = out.finished;
  finished.assign(kSlotCount, std::string());
  // The head photos made, held until the sheet is through, and the photos put in place then.
  Placements heldHeads;
  std::vector<std::string> placed;
  bool& headFailed = out.headFailed;
  bool stopped = false;
  bool cutUnfinished = false;
  int& extracted = out.extracted;
  // The cut's end, waited for by the first commit: false when the cut did not end.
  bool cutEnded = false;
  auto waitCutEnd = [&] {
    if (cutEnded) return true;
    if (!feed.WaitRelease()) return false;
    cutEnded = true;
    platform::MakeDirectories(Work("SavePic"));
    return true;
  };
  try {
    const int count = feed.Cells();
    const std::vector<std::string>& cut = feed.names;
    const std::vector<std::shared_ptr<const C24BitMap>>& seen = feed.seen;
    const std::vector<char>& present = feed.present;
    const std::vector<int>& before = feed.before;

    // The face search's generator runs on from photo to photo as on one thread: photo i is
    // searched from the state the photos before it left. Each photo's start is foreseen as one
    // complete search per photo before it; a photo whose search was not made or not complete
    // (a photo too small for it) is seen at its commit, and the photos after it whose start was
    // foreseen wrongly are made again there from the right state.
    FaceRandom& own = FaceRandom::ForThisThread();
    const bool seededBefore = ProcessSeeded();
    uint32_t running = seededBefore ? own.state() : FaceRandom::SeededState();
    SetProcessSeeded(true);
    uint64_t drawsMade = 0;
    std::mutex anchorLock;
    int anchorIndex = 0;
    uint32_t anchorState = running;
    auto foreseen = [&](int i) {
      std::lock_guard<std::mutex> hold(anchorLock);
      return FaceRandom::Advance(anchorState,
                                 uint64_t(before[size_t(i)] - before[size_t(anchorIndex)]) *
                                     DrawsPerSearch());
    };

    struct HeadResult {
      uint32_t start = 0, end = 0;
      uint64_t draws = 0;
      bool cutOk = false;
      std::string failedFile;  // a file of the photo that could not be written whole
      int error = 0;           // and the system's reason
    };
    std::vector<HeadResult> results(static_cast<size_t>(count));
    const int workers = workers_;
    std::vector<std::unique_ptr<ns_DIGITAL_IMG_CUT::CDigitalImg>> engines(size_t(workers) + 1);
    // The head photo and the mixed cut photo of slot i are made under names of their own and
    // take their places at the commit; the names are found in the folder once for the step.
    const std::vector<std::string> headFiles = WorkFiles(folder_, "headcell", ".jpg");
    const std::vector<std::string> mixedFiles = WorkFiles(folder_, "mixcell", ".jpg");
    auto headFile = [&headFiles](int i) { return headFiles[size_t(i)]; };
    auto mixedFile = [&mixedFiles](int i) { return mixedFiles[size_t(i)]; };

    auto make = [&](int i, int w, uint32_t start) {
      HeadResult& r = results[size_t(i)];
      r.failedFile.clear();
      r.error = 0;
      auto failed = [&r](const std::string& file, int error) {
        if (r.error != 0) return;
        r.failedFile = file;
        r.error = error;
      };
      if (!engines[size_t(w)]) engines[size_t(w)] = std::make_unique<ns_DIGITAL_IMG_CUT::CDigitalImg>();
      FaceRandom& random = FaceRandom::ForThisThread();
      random.Reset(start);
      const uint64_t drawsBefore = random.draws();
      const std::string& source = feed.sources[size_t(i)];
      const std::string target = headFile(i);
      const std::string mixed = mixedFile(i);
      platform::RemoveFile(target);
      platform::RemoveFile(mixed);
      ns_DIGITAL_IMG_CUT::DigitalImgParam block;
      block.sourcePath = G(source);
      block.inputKind = 4;
      block.outputKind = 2;
      block.rotation = 3;
      block.outputPath = G(target);
      if (settings_.headMode == records::SettingRecord::kHeadByBoxRatio) {
        block.boxRatios[0] = settings_.boxWidthRatio;
        block.boxRatios[1] = settings_.boxHeightRatio;
        block.boxRatios[2] = settings_.boxTopRatio;
        block.headMode = 2;
        block.multiPhoto = 0;
        block.quality = 100;
        block.outWidth = settings_.photoWidth;
        block.outHeight = settings_.photoHeight;
        block.ffOption = 1;
      } else if (settings_.headMode == records::SettingRecord::kHeadByEyes) {
        block.boxRatios[0] = 2.2;
        block.boxRatios[1] = 3.08;
        block.boxRatios[2] = 0.3;
        for (int k = 0; k < 3; ++k) block.eyeRatios[k] = settings_.eyeRatio[k];
        block.headMode = 0;
      }
      // The cut photo as the cut just made it, when it was: not decoded again.
      const C24BitMap* decoded = seen[size_t(i)].get();
      // The cut photo's file is read only after the cut ended, since a later cell of the sheet
      // may still take its name; the head photo by the eyes is made from the decoded photo alone.
      const bool fromPixels = decoded != nullptr && !decoded->Empty() &&
                              settings_.headMode == records::SettingRecord::kHeadByEyes;
      if (!fromPixels && !feed.WaitRelease()) return;
      r.cutOk = engines[size_t(w)]->CutOne(&block, hourlyLimit_,
                                           w == 0 ? "" : "-w" + std::to_string(w), decoded);
      // The engine may leave a bitmap under the photo's .jpg name: finished photos are JPEG files.
      if (r.cutOk && IsBmpFile(target) && !picturefiles::ReplaceFile(target, [&](const std::string& part) {
            return bindings::CallBmpToJpg(G(target), G(part), 100) == 1;
          }))
        failed(target, road::WriteFailureAt(target));
      if (!r.cutOk) {
        if (!feed.WaitRelease()) return;
        if (!CopyReplacing(source, target)) failed(target, road::WriteFailureAt(target));
      } else if (!road::WholeJpegFile(target)) {
        failed(target, road::WriteFailureAt(target));  // the engine's write was cut short
      }
      // The rewrite of the cut photo takes its place only when it was written whole.
      const int inMemory = MixedInMemory(decoded, mixed);
      if (inMemory > 0) {
        failed(mixed, inMemory);
      } else if (inMemory < 0) {
        if (!feed.WaitRelease()) return;
        bindings::CallJpgToBmp(G(source), G(mixed));
        if (mixKit_) mixKit_->Mix2(G(mixed), G(mixed));
        bindings::CallBmpToJpg(G(mixed), G(mixed), 100);
        if (platform::FileExists(mixed) && !road::WholeJpegFile(mixed)) failed(mixed, road::WriteFailureAt(mixed));
      }
      r.start = start;
      r.draws = random.draws() - drawsBefore;
      r.end = random.state();
    };
    auto work = [&](int i, int w) {
      if (!feed.WaitCell(i)) return;
      if (present[size_t(i)]) make(i, w, foreseen(i));
    };
    auto commit = [&](int i) {
      if (!waitCutEnd()) {
        cutUnfinished = true;
        return false;
      }
      if (events_.stopAsked()) {
        stopped = true;
        return false;
      }
      if (!present[size_t(i)]) return true;
      if (results[size_t(i)].start != running) make(i, workers, running);
      const HeadResult& r = results[size_t(i)];
      running = r.end;
      drawsMade += r.draws;
      {
        std::lock_guard<std::mutex> hold(anchorLock);
        anchorIndex = i + 1;
        anchorState = running;
      }
      const std::string name = cut[size_t(i)].substr(7);  // after "PicCut\"
      const std::string target = Work("SavePic\\" + name);
      if (r.error != 0) throw WriteFailure(r.failedFile, r.error);
      const std::string heldHead = HeldName(target);
      if (!platform::RenameFile(headFile(i), heldHead)) throw WriteFailure(target, road::WriteFailureAt(target));
      platform::RemoveFile(target);
      heldHeads.emplace_back(heldHead, target);
      finished[size_t(i)] = "SavePic\\" + name;
      if (!r.cutOk) headFailed = true;
      if (platform::FileExists(mixedFile(i)) && !platform::RenameFile(mixedFile(i), feed.sources[size_t(i)]))
        throw WriteFailure(Work(cut[size_t(i)]), road::WriteFailureAt(Work(cut[size_t(i)])));
      ++extracted;
      events_.stepped();
      return true;
    };
    struct Leftovers {
      std::function<void()> remove;
      ~Leftovers() { remove(); }
    } leftovers{[&] {
      for (int i = 0; i < count; ++i) {
        platform::RemoveFile(headFile(i));
        platform::RemoveFile(mixedFile(i));
      }
      // The generator where the photos left it; a sheet that searched nothing seeds nothing.
      own.Reset(running);
      if (!seededBefore && drawsMade == 0) SetProcessSeeded(false);
    }};
    road::RunInCellOrder(count, workers, work, commit);
    road::ReturnFreeMemory();
    // Every photo of the sheet is written: all take their own names.
    if (!stopped && !cutUnfinished) {
      PutInPlace(feed.held, placed);
      PutInPlace(heldHeads, placed);
    }
  } catch (const WriteFailure& failure) {
    // A sheet whose photos could not all be written keeps none of them.
    if (!waitCutEnd()) {
      out.end = HeadOutcome::End::kCutUnfinished;
      return out;
    }
    for (const std::string& source : feed.sources)
      if (!source.empty()) platform::RemoveFile(source);
    RemoveAll(feed.held, placed);
    RemoveAll(heldHeads, {});
    out.end = HeadOutcome::End::kWriteFailed;
    out.message = WriteFailureMessage(failure);
    return out;
  } catch (const std::exception&) {
    // A cut that did not end was told to the view by the cut.
    if (!waitCutEnd()) {
      out.end = HeadOutcome::End::kCutUnfinished;
      return out;
    }
    PutInPlaceAsFarAsCan(feed.held);
    PutInPlaceAsFarAsCan(heldHeads);
    out.end = HeadOutcome::End::kFault;
    return out;
  }
  if (cutUnfinished) {
    out.end = HeadOutcome::End::kCutUnfinished;
    return out;
  }
  if (stopped) {
    PutInPlaceAsFarAsCan(feed.held);
    PutInPlaceAsFarAsCan(heldHeads);
    out.end = HeadOutcome::End::kStopped;
  }
  return out;
}

}  // namespace pastecard
