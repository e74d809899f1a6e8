#include "app/MainWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quillo {

TEST(MainWindowTest, OpensTitledQuilloAtDefaultSizeAndClosesCleanly)
{
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillo"));
    EXPECT_EQ(window.size(), MainWindow::kDefaultSize);
    EXPECT_TRUE(window.close());
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

} // namespace quillo
