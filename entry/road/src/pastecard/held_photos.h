// held_photos.h - the photos of a sheet held under names of the process until the whole sheet
// is written, then moved to their own names; and the fault of a file that could not be written.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pastecard {

// Raised when a file of the sheet's results could not be written whole: the file and the
// system's reason.
struct WriteFailure : std::runtime_error {
  WriteFailure(std::string path, int reason)
      : std::runtime_error("write failed"), file(std::move(path)), error(reason) {}
  std::string file;
  int error;
};

// The message the operator is told: the file and the system's reason.
std::string WriteFailureMessage(const WriteFailure& f);

// A photo of a sheet is held under a name of this process ("name.~PID-N", beside its own name)
// until every photo of the sheet is written: a run killed before that leaves no photo of the
// sheet under its own name, and the next run removes what it held (RemoveLeftWorkFiles).
std::string HeldName(const std::string& path);

// Held photos and the names they take: {held, own name}. The photo a name stood for before goes
// when the new one is held, beside the other cells' work: removing a file the file system may
// still be writing out can take milliseconds, which the sheet's last step would wait for.
using Placements = std::vector<std::pair<std::string, std::string>>;

// Moves the held photos to their own names, in order; the names taken go into placed. The first
// that cannot be moved is thrown (the photos after it stay held).
void PutInPlace(const Placements& held, std::vector<std::string>& placed);

// A run that ends before its sheet is through (an undo, a stop, a fault) keeps what it made, as
// far as it can be moved to its own names.
void PutInPlaceAsFarAsCan(const Placements& held);

// Removes the held photos and the photos already placed.
void RemoveAll(const Placements& held, const std::vector<std::string>& placed);

}  // namespace pastecard
