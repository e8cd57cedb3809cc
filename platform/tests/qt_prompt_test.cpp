/*
 * Drives real Qt message boxes and answers them as a user would. Showing a box blocks its caller,
 * so an Operator set up beforehand polls from a timer, finds the visible box, records its contents
 * and closes it. The tests then compare the recorded box and the returned answer, first for calls
 * on the application's thread and then for a call from a worker.
 */
#include "platform/qt_prompt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace platform;

constexpr int kPollMs = 10;

struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // sorted
};

// Waits for a message box to show, records it, then presses the button with that text
// (an empty text closes the box without a button).
class Operator {
 public:
  // The timer fires only while an event loop runs on this thread, such as the one that serves an
  // open modal box.
  explicit Operator(QString press) : press_(std::move(press)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(kPollMs);
  }
  const SeenBox& seen() const { return seen_; }

 private:
  // Handles the first visible message box and then stops polling, so one Operator answers one box.
  void Look() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      timer_.stop();
      seen_.caption = box->windowTitle();
      seen_.text = box->text();
      seen_.icon = box->icon();
      for (QAbstractButton* b : box->buttons()) seen_.buttons << b->text();
      // The order of buttons in a box can differ between platform styles, so the comparison is
      // made on sorted texts.
      seen_.buttons.sort();
      for (QAbstractButton* b : box->buttons()) {
        if (!press_.isEmpty() && b->text() == press_) {
          b->click();
          return;
        }
      }
      // Reached for an empty press_ and also when no button has the wanted text, so that a wrong
      // label fails the test's comparison instead of leaving the box open.
      box->reject();
      return;
    }
  }
  QString press_;
  QTimer timer_;
  SeenBox seen_;
};

QStringList Sorted(QStringList l) {
  l.sort();
  return l;
}

TEST(QtPrompter, ShowsTheBoxAndReturnsThePressedButton) {
  const struct {
    PromptBox box;
    const char* press;
    PromptAnswer answer;
    QStringList buttons;
    QMessageBox::Icon icon;
  } cases[] = {
      {{"提示信息", "保存完毕", PromptButtons::kOk, PromptIcon::kWarning}, "确定",
       PromptAnswer::kOk, {"确定"}, QMessageBox::Warning},
      {{"警告信息", "确定删除该像片？", PromptButtons::kYesNo, PromptIcon::kQuestion}, "否",
       PromptAnswer::kNo, {"是", "否"}, QMessageBox::Question},
      {{"信息", "a", PromptButtons::kYesNoCancel, PromptIcon::kNone}, "是", PromptAnswer::kYes,
       {"是", "否", "取消"}, QMessageBox::NoIcon},
      {{"信息", "b", PromptButtons::kOkCancel, PromptIcon::kInformation}, "取消",
       PromptAnswer::kCancel, {"确定", "取消"}, QMessageBox::Information},
      {{"信息", "c", PromptButtons::kRetryCancel, PromptIcon::kError}, "重试",
       PromptAnswer::kRetry, {"重试", "取消"}, QMessageBox::Critical},
      // Closed without a button.
      {{"信息", "d", PromptButtons::kYesNo, PromptIcon::kWarning}, "", PromptAnswer::kNo,
       {"是", "否"}, QMessageBox::Warning},
      {{"信息", "e", PromptButtons::kOkCancel, PromptIcon::kWarning}, "", PromptAnswer::kCancel,
       {"确定", "取消"}, QMessageBox::Warning},
  };
  QtPrompter prompter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.text);
    // Must be set up before Show, which returns only once the box is closed. Each case needs a new
    // one because the timer stops after its first box.
    Operator op(QString::fromUtf8(c.press));
    EXPECT_EQ(prompter.Show(c.box), c.answer);
    EXPECT_EQ(op.seen().caption, QString::fromUtf8(c.box.caption));
    EXPECT_EQ(op.seen().text, QString::fromUtf8(c.box.text));
    EXPECT_EQ(op.seen().icon, c.icon);
    EXPECT_EQ(op.seen().buttons, Sorted(c.buttons));
  }
}

TEST(QtPrompter, AWorkersBoxShowsOnTheApplicationThread) {
  QtPrompter prompter;
  SetPrompter(&prompter);
  // Created on the application's thread because a QTimer fires in the thread it belongs to, and
  // Look touches widgets.
  Operator op(QString::fromUtf8("是"));
  std::atomic<bool> answer{false};
  QEventLoop loop;
  std::thread worker([&] {
    answer = AskDelete("确定删除同一粘贴卡所有图片？");
    // Queued so that quit runs on the loop's own thread, and only after AskDelete has returned its
    // answer.
    QMetaObject::invokeMethod(&loop, [&] { loop.quit(); }, Qt::QueuedConnection);
  });
  QTimer::singleShot(20000, &loop, [&] { loop.exit(1); });  // hang guard only
  // The running loop serves both the worker's box and the Operator's timer.
  EXPECT_EQ(loop.exec(), 0);
  worker.join();
  // Uninstalls the prompter before it goes out of scope.
  SetPrompter(nullptr);
  EXPECT_TRUE(answer);
  EXPECT_EQ(op.seen().caption, QString::fromUtf8("警告信息"));
}

}  // namespace

// Message boxes are widgets, so this needs a QApplication and not just a QCoreApplication.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
