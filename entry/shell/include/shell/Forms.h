// Forms.h - the four forms the program creates after the main window: the system tools dialog,
// the photo correction dialog, the folder picker and the re-import of rejected photos. Each is a
// modal dialog shown by the main window; their pages are filled in by their own commands.
#pragma once

#include <QDialog>

#include "records/BrandingRecord.h"
#include "records/SettingRecord.h"

class QCheckBox;

class TForm3 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm3(QWidget* parent = nullptr);
  records::SettingRecord settings{};
  records::BrandingRecord branding{};
  QCheckBox* chkOpenIDRec = nullptr;  // 开启二代证复印件识别
};

class TfrmModifyPic : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmModifyPic(QWidget* parent = nullptr);
  records::SettingRecord settings{};
};

class TForm4 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm4(QWidget* parent = nullptr);
};

class TfrmTrans : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTrans(QWidget* parent = nullptr);
};
