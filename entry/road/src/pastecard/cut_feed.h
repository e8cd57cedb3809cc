// cut_feed.h - the cells of a sheet's cut handed to the head extraction in cell order.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "held_photos.h"
#include "imaging/bitmap.h"

namespace pastecard {

// The cells of a sheet's cut as the cut commits them, in cell order: the name of each cell's
// photo in the work folder (empty when it has none), whether that file is there, the photo as
// its JPEG gives it back. A head extraction that runs beside the cut makes a cell's head photo as
// soon as the cell is known and commits the first only once the cut ended and the view was told
// (Release); a cut that stops or fails before that ends it with nothing kept (Abort).
struct CutFeed {
  explicit CutFeed(int cells)
      : names(size_t(cells)), sources(size_t(cells)), seen(size_t(cells)), present(size_t(cells), 0),
        before(size_t(cells) + 1, 0) {}

  // Cell i, the next after those published; source: the file its photo is read from.
  void Publish(int i, std::string name, std::string source, std::shared_ptr<const C24BitMap> photo,
               bool placed) {
    std::lock_guard<std::mutex> hold(lock);
    names[size_t(i)] = std::move(name);
    sources[size_t(i)] = std::move(source);
    seen[size_t(i)] = std::move(photo);
    present[size_t(i)] = placed;
    before[size_t(i) + 1] = before[size_t(i)] + (placed ? 1 : 0);
    known = i + 1;
    changed.notify_all();
  }
  // The cut ended: the cells after the last published have no photo.
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    if (aborted) return;
    for (int i = known; i < Cells(); ++i) before[size_t(i) + 1] = before[size_t(i)];
    known = Cells();
    released = true;
    changed.notify_all();
  }
  void Abort() {
    std::lock_guard<std::mutex> hold(lock);
    if (released) return;
    aborted = true;
    changed.notify_all();
  }
  // Waits until cell i is known; false when the cut ended without a release.
  bool WaitCell(int i) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return aborted || known > i; });
    return !aborted;
  }
  // Waits for the release; false when the cut ended without one.
  bool WaitRelease() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return aborted || released; });
    return !aborted;
  }
  int Cells() const { return int(names.size()); }

  // Element i is written once, before `known` passes i, and read only after a wait saw that.
  std::vector<std::string> names;
  std::vector<std::string> sources;  // the photo's held file, or its own name (Work)
  std::vector<std::shared_ptr<const C24BitMap>> seen;
  std::vector<char> present;
  std::vector<int> before;  // before[i]: cells with a photo among the first i
  // The cut's held photos ({held, own name}: cut and blank photos), put in place with the head
  // photos when the sheet is through; written before the release, read after it.
  Placements held;

 private:
  std::mutex lock;
  std::condition_variable changed;
  int known = 0;
  bool released = false;
  bool aborted = false;
};

}  // namespace pastecard
