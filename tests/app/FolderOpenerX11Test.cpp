// Runs on a real X server (Xvfb) with the xcb platform, whose desktop services look for a
// program to open files with: a folder shown where no file manager answers on the bus goes to
// that program, and without one the caller alone is told, with no warning from Qt.
#include "platform/FileManager.h"
#include "support/PrivateDBus.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>
#include <QGuiApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

namespace quillo {
namespace {

using test::waitUntil;

// A private bus on which no file manager answers, a folder to show and a PATH of one empty
// folder, where a test may put an opener.
class FolderOpenerX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        QString whyNot;
        bus = test::PrivateDBus::start(&whyNot);
        if (!bus) {
            std::cout << "No message bus for the test: " << whyNot.toStdString() << '\n';
            GTEST_SKIP() << whyNot.toStdString();
        }
        // After the bus: its daemon is found on the PATH the test had.
        path.emplace("PATH", programs.toUtf8());
        desktop.emplace("XDG_CURRENT_DESKTOP", std::nullopt);
    }

    test::TestTree tree;
    const QString programs = tree.mkdir("programs");
    const QString folder = tree.mkdir("Backups/M8_AABBCCDD");
    std::unique_ptr<test::PrivateDBus> bus;
    std::optional<test::ScopedEnv> path;
    std::optional<test::ScopedEnv> desktop;
};

// Qt keeps the opener it found for the rest of the process, so this case has a ctest entry of
// its own (and comes first in a run of the whole program): it sees a Qt that never found one.
TEST_F(FolderOpenerX11Test, WithoutAnOpenerTheCallerAloneIsTold)
{
    bool told = false;
    showFolder(bus->connect(), folder, [&] { told = true; });
    // A Qt warning here fails the test by itself.
    EXPECT_TRUE(waitUntil([&] { return told; }));
}

TEST_F(FolderOpenerX11Test, AFolderGoesToTheDesktopsOpener)
{
    const QString opened = tree.path("opened.txt");
    // Shell built-ins only: the opener's PATH is the test's.
    tree.writeFile("programs/xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened.toUtf8() + "'\n");
    QFile::setPermissions(programs + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
    bool told = false;
    showFolder(bus->connect(), folder, [&] { told = true; });
    ASSERT_TRUE(waitUntil([&] { return tree.read("opened.txt").endsWith('\n'); }));
    EXPECT_EQ(tree.read("opened.txt").trimmed(), QUrl::fromLocalFile(folder).toEncoded());
    EXPECT_FALSE(told);
}

} // namespace
} // namespace quillo
