/*
 * Checks the message-box helpers without opening a window. A ScriptedPrompter put in place with
 * SetPrompter records each box it is asked to show and hands back answers queued beforehand, so a
 * test can compare both what the helpers requested and what they returned. The installed prompter
 * is shared by the whole program, so each test sets it itself.
 */
#include "platform/prompt.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Declare this after the prompter it installs: locals are destroyed in reverse order, so the
// prompter is uninstalled while it still exists, even when an ASSERT leaves the test early.
struct Installed {
  explicit Installed(Prompter* p) { SetPrompter(p); }
  ~Installed() { SetPrompter(nullptr); }
};

TEST(Prompts, EachKindHasItsBox) {
  ScriptedPrompter prompter;
  Installed installed(&prompter);
  Notice("保存完毕");
  prompter.Answer(PromptAnswer::kNo);
  EXPECT_FALSE(AskDelete("确定删除该像片？"));  // answered 否
  EXPECT_TRUE(AskDelete("确定删除该像片？"));   // no answer queued: the first button, 是
  StartupWarning("OCR设备连接失败.");

  // One row per call above, in call order. The delete question stands twice because it was asked
  // twice, with different answers.
  const struct {
    const char* caption;
    const char* text;
    PromptButtons buttons;
    PromptIcon icon;
  } expected[] = {
      {"提示信息", "保存完毕", PromptButtons::kOk, PromptIcon::kWarning},
      {"警告信息", "确定删除该像片？", PromptButtons::kYesNo, PromptIcon::kQuestion},
      {"警告信息", "确定删除该像片？", PromptButtons::kYesNo, PromptIcon::kQuestion},
      {"系统警告", "OCR设备连接失败.", PromptButtons::kOk, PromptIcon::kWarning},
  };
  const auto shown = prompter.Shown();
  // An ASSERT, because the loop uses the index of shown to read expected and would run past the
  // array if more boxes had been recorded.
  ASSERT_EQ(shown.size(), std::size(expected));
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].caption, expected[i].caption) << i;
    EXPECT_EQ(shown[i].text, expected[i].text) << i;
    EXPECT_EQ(shown[i].buttons, expected[i].buttons) << i;
    EXPECT_EQ(shown[i].icon, expected[i].icon) << i;
  }
}

TEST(Prompts, ScriptedAnswersInOrderThenFirstButton) {
  ScriptedPrompter prompter;
  Installed installed(&prompter);
  prompter.Answer(PromptAnswer::kCancel);
  prompter.Answer(PromptAnswer::kRetry);
  EXPECT_EQ(ShowPrompt("信息", "a", PromptButtons::kOkCancel, PromptIcon::kInformation),
            PromptAnswer::kCancel);
  EXPECT_EQ(ShowPrompt("信息", "b", PromptButtons::kRetryCancel, PromptIcon::kError),
            PromptAnswer::kRetry);
  // Both queued answers are used up by now, so each of these boxes falls back to its first button.
  const struct {
    PromptButtons buttons;
    PromptAnswer first;
  } defaults[] = {{PromptButtons::kOk, PromptAnswer::kOk},
                  {PromptButtons::kOkCancel, PromptAnswer::kOk},
                  {PromptButtons::kYesNo, PromptAnswer::kYes},
                  {PromptButtons::kYesNoCancel, PromptAnswer::kYes},
                  {PromptButtons::kRetryCancel, PromptAnswer::kRetry}};
  for (const auto& d : defaults) {
    EXPECT_EQ(ShowPrompt(PromptBox{"信息", "c", d.buttons, PromptIcon::kNone}), d.first);
  }
  EXPECT_EQ(prompter.Shown().size(), 2 + std::size(defaults));
  prompter.Clear();
  EXPECT_TRUE(prompter.Shown().empty());
}

TEST(Prompts, NoBoxIsLostWithoutAPrompter) {
  // Passing null leaves a ScriptedPrompter in charge, which the cast proves.
  SetPrompter(nullptr);
  auto* fallback = dynamic_cast<ScriptedPrompter*>(CurrentPrompter());
  ASSERT_NE(fallback, nullptr);
  // The fallback may hold boxes from earlier use; without this the count of 1 below would not be
  // reliable.
  fallback->Clear();
  Notice("无人值守");
  ASSERT_EQ(fallback->Shown().size(), 1u);
  EXPECT_EQ(fallback->Shown()[0].text, "无人值守");
}

}  // namespace
