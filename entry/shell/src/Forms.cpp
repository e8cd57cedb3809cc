// Forms.cpp - the dialogs made at start after the main window.
#include "shell/Forms.h"

#include <QCheckBox>
#include <QVBoxLayout>

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm3");
  setWindowTitle(QString::fromUtf8("系统工具"));
  settings = records::SettingRecord::Defaults();
  branding = records::BrandingRecord::Zeroed();
  auto* layout = new QVBoxLayout(this);
  chkOpenIDRec = new QCheckBox(QString::fromUtf8("开启二代证复印件识别"), this);
  chkOpenIDRec->setObjectName("chkOpenIDRec");
  layout->addWidget(chkOpenIDRec);
}

TfrmModifyPic::TfrmModifyPic(QWidget* parent) : QDialog(parent) {
  setObjectName("frmModifyPic");
  setWindowTitle(QString::fromUtf8("修改像片"));
  settings = records::SettingRecord::Defaults();
}

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle(QString::fromUtf8("选择文件夹"));
}

TfrmTrans::TfrmTrans(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTrans");
  setWindowTitle(QString::fromUtf8("导入剔除照片"));
}
