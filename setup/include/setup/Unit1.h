// Unit1.h - entrysetup's window.
//
//   TForm1   577 x 427, fixed; background picture, title Label1, subtitle Label3, install button
//            suiButton1, driver list cbDriver with its button suiButton2 "安装", remark Label2 in
//            red; the line lists inimemo (drivers) and Memo2 (configuration) lie outside the
//            visible area. The window shows what setup::EntrySetup reads and forwards its two
//            buttons to it.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "setup/EntrySetup.h"

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // systemFolder receives the Sybase driver library; opener starts the setups.
  TForm1(const std::string& programFolder, const std::string& systemFolder,
         setup::Opener& opener, QWidget* parent = nullptr);

  // Builds the window contents from the two line files.
  void LoadContents();

  void suiButton1Click();
  void suiButton2Click();

  setup::EntrySetup& Setup() { return *setup_; }

  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label3;
  QLabel* Label2;
  QPushButton* suiButton1;
  QComboBox* cbDriver;
  QPushButton* suiButton2;
  QPlainTextEdit* inimemo;
  QPlainTextEdit* Memo2;

 private:
  std::unique_ptr<setup::EntrySetup> setup_;
};
