// Forms.cpp - the photo correction dialog and the re-import dialog made at start after the main
// window.
#include "shell/Forms.h"

TfrmModifyPic::TfrmModifyPic(QWidget* parent) : QDialog(parent) {
  setObjectName("frmModifyPic");
  setWindowTitle(QString::fromUtf8("修改框"));
  settings = records::SettingRecord::Defaults();
}

TfrmTrans::TfrmTrans(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTrans");
  setWindowTitle(QString::fromUtf8("导入像片"));
}
