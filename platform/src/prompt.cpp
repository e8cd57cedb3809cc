// prompt.cpp - the operator's message boxes and the scripted prompter of tests.
//
//   SetPrompter / CurrentPrompter / ShowPrompt / Notice / AskDelete / StartupWarning
//   ScriptedPrompter
#include "platform/prompt.h"

#include <atomic>

namespace platform {
namespace {

constexpr const char kNoticeCaption[] = "提示信息";
constexpr const char kDeleteCaption[] = "警告信息";
constexpr const char kStartupCaption[] = "系统警告";

// Null means that no prompter is set. The pointer is not owned here, and swapping it does not wait
// for a call already running on the old one, so the caller must keep that object alive until such
// calls end.
std::atomic<Prompter*> g_prompter{nullptr};

PromptAnswer FirstButton(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::kYesNo:
    case PromptButtons::kYesNoCancel: return PromptAnswer::kYes;
    case PromptButtons::kRetryCancel: return PromptAnswer::kRetry;
    case PromptButtons::kOk:
    case PromptButtons::kOkCancel: break;
  }
  // Reached by kOk and kOkCancel through their break.
  return PromptAnswer::kOk;
}

}  // namespace

void SetPrompter(Prompter* prompter) { g_prompter.store(prompter); }

// With none set, callers share one fallback, built on first use; it shows nothing on screen and
// keeps each box in its list until Clear.
Prompter* CurrentPrompter() {
  if (Prompter* p = g_prompter.load()) return p;
  static ScriptedPrompter fallback;
  return &fallback;
}

PromptAnswer ShowPrompt(const PromptBox& box) { return CurrentPrompter()->Show(box); }

PromptAnswer ShowPrompt(const PromptBox& box, const std::vector<std::string>& buttonTexts) {
  return CurrentPrompter()->ShowNamed(box, buttonTexts);
}

PromptAnswer ShowPrompt(const std::string& caption, const std::string& text,
                        PromptButtons buttons, PromptIcon icon) {
  return ShowPrompt(PromptBox{caption, text, buttons, icon});
}

void Notice(const std::string& text) {
  ShowPrompt(kNoticeCaption, text, PromptButtons::kOk, PromptIcon::kWarning);
}

// An answer other than kYes counts as a refusal. A ScriptedPrompter with no queued answer gives
// kYes here, so the deletion goes ahead.
bool AskDelete(const std::string& text) {
  return ShowPrompt(kDeleteCaption, text, PromptButtons::kYesNo, PromptIcon::kQuestion) ==
         PromptAnswer::kYes;
}

void StartupWarning(const std::string& text) {
  ShowPrompt(kStartupCaption, text, PromptButtons::kOk, PromptIcon::kWarning);
}

PromptAnswer ScriptedPrompter::Show(const PromptBox& box) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.push_back(box);
  if (answers_.empty()) return FirstButton(box.buttons);
  // Answers leave in the order queued and are not checked against box.buttons: after Answer(kNo),
  // two kYesNo boxes return kNo, then kYes.
  const PromptAnswer next = answers_.front();
  answers_.pop_front();
  return next;
}

void ScriptedPrompter::Answer(PromptAnswer next) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(next);
}

std::vector<PromptBox> ScriptedPrompter::Shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copied under the lock, so later boxes do not alter the caller's list.
  return shown_;
}

void ScriptedPrompter::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.clear();
  answers_.clear();
}

}  // namespace platform
