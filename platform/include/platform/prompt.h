// prompt.h - the operator's message boxes, one call per kind.
//
//   ShowPrompt       a box with caption, text, buttons and icon (and, where a box names its own,
//                    the buttons' texts); returns the button pressed
//   Notice           "提示信息", one button "确定", warning icon
//   AskDelete        "警告信息", buttons "是" / "否"
//   StartupWarning   "系统警告", one button "确定"
//   SetPrompter      where boxes go: the Qt prompter in the programs, a ScriptedPrompter in tests
//   ScriptedPrompter records every box and answers from a queue (else the first button)
//
// Texts are UTF-8. The Qt implementation is in platform/qt_prompt.h (library platform_qt).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class PromptButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel };
enum class PromptIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class PromptAnswer { kOk, kCancel, kYes, kNo, kRetry };

struct PromptBox {
  std::string caption;
  std::string text;
  PromptButtons buttons = PromptButtons::kOk;
  PromptIcon icon = PromptIcon::kWarning;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual PromptAnswer Show(const PromptBox& box) = 0;
  // A box whose buttons carry texts of its own, in their order ("当前像片", "所有数据", "取消");
  // the answers stay those of the buttons' kinds. Prompters that show no texts take Show.
  virtual PromptAnswer ShowNamed(const PromptBox& box, const std::vector<std::string>& buttonTexts) {
    (void)buttonTexts;
    return Show(box);
  }
};

void SetPrompter(Prompter* prompter);
Prompter* CurrentPrompter();  // a ScriptedPrompter when none was set (no box is ever lost)

PromptAnswer ShowPrompt(const PromptBox& box);
PromptAnswer ShowPrompt(const PromptBox& box, const std::vector<std::string>& buttonTexts);
PromptAnswer ShowPrompt(const std::string& caption, const std::string& text,
                        PromptButtons buttons, PromptIcon icon);
void Notice(const std::string& text);
bool AskDelete(const std::string& text);  // true for "是"
void StartupWarning(const std::string& text);

class ScriptedPrompter : public Prompter {
 public:
  PromptAnswer Show(const PromptBox& box) override;
  void Answer(PromptAnswer next);  // queue the answer for a coming box
  std::vector<PromptBox> Shown() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<PromptAnswer> answers_;
  std::vector<PromptBox> shown_;
};

}  // namespace platform
