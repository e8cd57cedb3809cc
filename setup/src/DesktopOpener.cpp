// DesktopOpener.cpp - programs through QProcess, documents through QDesktopServices.
#include "setup/DesktopOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace setup {

// Sorts the path into three outcomes: anything that is not an existing file returns false, an
// executable file is started detached in workingFolder, and other files go to the desktop, where
// workingFolder plays no part.
bool DesktopOpener::Open(const std::string& path, const std::string& workingFolder) {
  const QString file = QString::fromStdString(path);
  const QFileInfo info(file);
  if (!info.isFile()) return false;
  if (info.isExecutable())
    return QProcess::startDetached(info.absoluteFilePath(), {}, QString::fromStdString(workingFolder));
  return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

}  // namespace setup
