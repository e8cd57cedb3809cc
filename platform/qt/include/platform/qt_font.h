// qt_font.h - the interface font of the suite's programs.
//
//   UseChineseInterfaceFont   the application font becomes the first Simplified-Chinese family
//                             installed: Noto Sans CJK SC, then AR PL UMing CN, AR PL UKai CN
//
// Notes
//  1. A default sans family without Chinese glyphs makes Qt take each Chinese character from
//     whichever face has it, so one label mixes faces. One CJK family for the whole interface,
//     whatever the user's locale, draws every text of a window in one face (its Latin too).
//  2. The size stays the one the platform chose; without any of the families nothing changes.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The families in order of preference.
QStringList ChineseInterfaceFamilies();

// Call after the QApplication is made. The family set, or an empty text when none is installed.
QString UseChineseInterfaceFont();

}  // namespace platform
