// The interface font under a locale that is not Chinese: one CJK family draws every text, the
// Chinese characters of the main windows' buttons and the Latin beside them alike.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

#include "platform/qt_font.h"

namespace {

TEST(InterfaceFont, OneChineseFamilyDrawsTheWholeInterface) {
  const QString family = platform::UseChineseInterfaceFont();
  ASSERT_FALSE(family.isEmpty()) << "none of the Chinese families is installed";
  EXPECT_EQ(family.toStdString(), platform::ChineseInterfaceFamilies().front().toStdString());
  QLabel label(QString::fromUtf8("打开图片 撤销提取 删除像片 浏览全部 统计 粘贴卡类型 显示定位框 Open 0123"));
  EXPECT_EQ(QFontInfo(label.font()).family().toStdString(), family.toStdString());
  const QFontMetrics metrics(label.font());
  for (const QChar c : label.text())
    EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << QString(c).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
