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

namespace quillo {
namespace {

using test::waitUntil;

TEST(FolderOpenerX11Test, AFolderGoesToTheDesktopsOpenerOrTheCallerIsToldThereIsNone)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QString whyNot;
    const auto bus = test::PrivateDBus::start(&whyNot);
    if (!bus) {
        std::cout << "No message bus for the test: " << whyNot.toStdString() << '\n';
        GTEST_SKIP() << whyNot.toStdString();
    }
    test::TestTree tree;
    const QString programs = tree.mkdir("programs");
    const QString folder = tree.mkdir("Backups/M8_AABBCCDD");
    const test::ScopedEnv path("PATH", programs.toUtf8());
    const test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    const QString opener = programs + "/xdg-open";
    const QString opened = tree.path("opened.txt");

    struct Case {
        const char *what;
        bool hasOpener;
    };
    for (const Case c : {Case{"an opener", true}, Case{"none", false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(opener);
        QFile::remove(opened);
        if (c.hasOpener) {
            // Shell built-ins only: the opener's PATH is the test's.
            tree.writeFile("programs/xdg-open",
                           "#!/bin/sh\necho \"$1\" > '" + opened.toUtf8() + "'\n");
            QFile::setPermissions(opener, QFile::ReadOwner | QFile::ExeOwner);
        }
        bool told = false;
        showFolder(bus->connect(), folder, [&] { told = true; });
        if (c.hasOpener) {
            ASSERT_TRUE(waitUntil([&] { return tree.read("opened.txt").endsWith('\n'); }));
            EXPECT_EQ(tree.read("opened.txt").trimmed(), QUrl::fromLocalFile(folder).toEncoded());
            EXPECT_FALSE(told);
        } else {
            // A Qt warning here fails the test by itself.
            EXPECT_TRUE(waitUntil([&] { return told; }));
        }
    }
}

} // namespace
} // namespace quillo
