// held_photos.cpp - the photos of a sheet held until the whole sheet is written.
#include "held_photos.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "road/SheetRoad.h"

namespace pastecard {

// Photos go from held names to their own by rename. PutInPlace stops at the first failure and
// throws, leaving in placed what RemoveAll needs to clear both kinds of name; PutInPlaceAsFarAsCan
// goes on past a failure and drops that held photo.
std::string WriteFailureMessage(const WriteFailure& f) { return road::WriteFailureMessage(f.file, f.error); }

std::string HeldName(const std::string& path) { return platform::TemporaryName(path); }

void PutInPlace(const Placements& held, std::vector<std::string>& placed) {
  for (const auto& [from, to] : held) {
    if (!platform::RenameFile(from, to)) throw WriteFailure(to, road::WriteFailureAt(to));
    // Added only after its rename succeeded: if the second of three fails, placed holds just the
    // first.
    placed.push_back(to);
  }
}

void PutInPlaceAsFarAsCan(const Placements& held) {
  for (const auto& [from, to] : held)
    if (!platform::RenameFile(from, to)) platform::RemoveFile(from);
}

void RemoveAll(const Placements& held, const std::vector<std::string>& placed) {
  for (const auto& entry : held) platform::RemoveFile(entry.first);
  for (const std::string& path : placed) platform::RemoveFile(path);
}

}  // namespace pastecard
