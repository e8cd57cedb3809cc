// qt_text.h - the forms' text helpers: UTF-8 text and GBK record text as QString and back, and
// widgets given their object names.
//
// Notes
//  1. GBK bytes that do not convert, and characters GBK lacks on the way back, become '?'
//     (platform/codepage's lossy conversions).
#pragma once

#include <QString>
#include <string>

#include "platform/codepage.h"

namespace shelltext {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
inline QString FromGbk(const std::string& gbk) {
  return QString::fromStdString(platform::GbkToUtf8Lossy(gbk));
}
inline std::string ToGbk(const QString& text) { return platform::Utf8ToGbkLossy(text.toStdString()); }

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace shelltext
