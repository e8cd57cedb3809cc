// DesktopOpener.h - the desktop's open verb.
//
//   DesktopOpener::Open   an executable file (a program or a script with its interpreter line)
//                         is started detached, with the given folder as its current folder and
//                         no arguments, never through a shell; any other file is handed to the
//                         desktop's default application for its type
#pragma once

#include "setup/EntrySetup.h"

namespace setup {

class DesktopOpener : public Opener {
 public:
  bool Open(const std::string& path, const std::string& workingFolder) override;
};

}  // namespace setup
