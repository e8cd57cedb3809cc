// qt_font.cpp - the interface font: the first Simplified-Chinese family installed.
#include "platform/qt_font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace platform {

// Picks the first family of a fixed preference list that Qt reports as installed and sets it
// application-wide, leaving the font untouched when none matches.
QStringList ChineseInterfaceFamilies() {
  return {"Noto Sans CJK SC", "AR PL UMing CN", "AR PL UKai CN"};
}

QString UseChineseInterfaceFont() {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : ChineseInterfaceFamilies()) {
    if (!installed.contains(family)) continue;
    // Starting from a copy of the current font keeps its other attributes.
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
    return family;
  }
  return QString();
}

}  // namespace platform
