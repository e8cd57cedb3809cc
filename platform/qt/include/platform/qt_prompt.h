// qt_prompt.h - the operator's message boxes as QMessageBox.
//
//   QtPrompter   shows each box modally with the caption, the text, the buttons "确定",
//                "取消", "是", "否", "重试" and the icon, and returns the button pressed
//
// Notes
//  1. A box asked for on a worker thread is shown on the application's thread; the worker
//     waits for the answer.
//  2. A box closed without a button (Escape, the window's close) answers "取消" when it has
//     one, else "否" when it has one, else "确定".
#pragma once

#include <string>
#include <vector>

#include "platform/prompt.h"

class QWidget;

namespace platform {

class QtPrompter : public Prompter {
 public:
  explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
  PromptAnswer Show(const PromptBox& box) override;
  PromptAnswer ShowNamed(const PromptBox& box, const std::vector<std::string>& buttonTexts) override;

 private:
  PromptAnswer ShowHere(const PromptBox& box, const std::vector<std::string>& buttonTexts);
  QWidget* parent_;
};

}  // namespace platform
