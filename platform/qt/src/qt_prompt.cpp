// qt_prompt.cpp - message boxes with the system's Chinese button texts.
#include "platform/qt_prompt.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QString>
#include <QThread>

#include <vector>

namespace platform {
namespace {

// Turns a PromptBox into a modal QMessageBox and the pressed button back into a PromptAnswer. Show
// goes through ShowNamed, which moves to the application's thread when called elsewhere and has
// ShowHere build and run the dialog. The ordered list from ButtonsOf drives the buttons, their
// texts, the default and the escape choice, so changing its order changes the default and which
// custom text lands where.
struct ButtonSpec {
  const char* text;
  QMessageBox::ButtonRole role;
  PromptAnswer answer;
};

constexpr ButtonSpec kOk{"确定", QMessageBox::AcceptRole, PromptAnswer::kOk};
constexpr ButtonSpec kCancel{"取消", QMessageBox::RejectRole, PromptAnswer::kCancel};
constexpr ButtonSpec kYes{"是", QMessageBox::YesRole, PromptAnswer::kYes};
constexpr ButtonSpec kNo{"否", QMessageBox::NoRole, PromptAnswer::kNo};
constexpr ButtonSpec kRetry{"重试", QMessageBox::AcceptRole, PromptAnswer::kRetry};

std::vector<ButtonSpec> ButtonsOf(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::kOk: return {kOk};
    case PromptButtons::kOkCancel: return {kOk, kCancel};
    case PromptButtons::kYesNo: return {kYes, kNo};
    case PromptButtons::kYesNoCancel: return {kYes, kNo, kCancel};
    case PromptButtons::kRetryCancel: return {kRetry, kCancel};
  }
  return {kOk};
}

QMessageBox::Icon IconOf(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::kNone: return QMessageBox::NoIcon;
    case PromptIcon::kInformation: return QMessageBox::Information;
    case PromptIcon::kWarning: return QMessageBox::Warning;
    case PromptIcon::kError: return QMessageBox::Critical;
    case PromptIcon::kQuestion: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// The answer of a box closed without a button.
PromptAnswer EscapeAnswer(const std::vector<ButtonSpec>& specs) {
  PromptAnswer answer = PromptAnswer::kOk;
  for (const ButtonSpec& s : specs) {
    // Cancel wins at once, while No is only remembered: kYesNo gives kNo, but kYesNoCancel passes
    // No and still gives kCancel.
    if (s.answer == PromptAnswer::kCancel) return PromptAnswer::kCancel;
    if (s.answer == PromptAnswer::kNo) answer = PromptAnswer::kNo;
  }
  return answer;
}

}  // namespace

PromptAnswer QtPrompter::Show(const PromptBox& box) { return ShowNamed(box, {}); }

PromptAnswer QtPrompter::ShowNamed(const PromptBox& box, const std::vector<std::string>& texts) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return ShowHere(box, texts);
  PromptAnswer answer = EscapeAnswer(ButtonsOf(box.buttons));
  // Capturing by reference works because the worker blocks here until the lambda has run. On the
  // application's own thread this connection type would deadlock, hence the test above.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { answer = ShowHere(box, texts); },
      Qt::BlockingQueuedConnection);
  return answer;
}

PromptAnswer QtPrompter::ShowHere(const PromptBox& box, const std::vector<std::string>& texts) {
  const std::vector<ButtonSpec> specs = ButtonsOf(box.buttons);
  QMessageBox dialog(parent_);
  dialog.setWindowTitle(QString::fromUtf8(box.caption));
  dialog.setText(QString::fromUtf8(box.text));
  dialog.setIcon(IconOf(box.icon));
  std::vector<std::pair<QAbstractButton*, PromptAnswer>> buttons;
  for (size_t i = 0; i < specs.size(); ++i) {
    const ButtonSpec& s = specs[i];
    // Texts pair with buttons by position, and missing ones fall back: two texts for kYesNoCancel
    // leave the third button as "取消".
    const char* text = i < texts.size() ? texts[i].c_str() : s.text;
    QPushButton* b = dialog.addButton(QString::fromUtf8(text), s.role);
    buttons.emplace_back(b, s.answer);
  }
  // ButtonsOf returns at least one button on every path, so front() exists.
  dialog.setDefaultButton(static_cast<QPushButton*>(buttons.front().first));
  const PromptAnswer escape = EscapeAnswer(specs);
  for (const auto& [button, answer] : buttons) {
    if (answer == escape) dialog.setEscapeButton(button);
  }
  dialog.exec();
  // Buttons are matched by pointer because roles are ambiguous: kOk and kRetry share AcceptRole.
  const QAbstractButton* clicked = dialog.clickedButton();
  for (const auto& [button, answer] : buttons) {
    if (button == clicked) return answer;
  }
  return escape;
}

}  // namespace platform
