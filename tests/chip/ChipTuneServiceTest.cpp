/*
 * Checks how a tune kind and preview settings become a helper program's command line, how an
 * absent helper is reported, and which folders are searched by default. The first test links three
 * helper names to one fake program in a temporary tree and reads back the line it writes to
 * standard error, so the arguments compared are those a started process received. The other tests
 * look at the errors thrown and at the default folder list.
 */
#include "chip/ChipTuneService.h"

#include "support/TestTree.h"

#include <QCoreApplication>
#include <QDir>

#include "FakeChipHelper.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using Model = ChipStreamCommand::Model;

// The helper's one line: its environment size and its arguments.
QString dumpedBy(ChipStreamTransport &transport)
{
    // The output is read to its end before standard error is settled, and the text is copied out
    // before the transport is shut down.
    char chunk[256];
    while (transport.read(chunk, sizeof chunk) > 0) {
    }
    transport.settleStandardError();
    const QString line = transport.stderrText().value_or(QString());
    transport.shutdown();
    return line;
}

TEST(ChipTuneServiceTest, StartsEachHelperWithItsStreamArguments)
{
    test::TestTree tree;
    for (const char *name : {"quillo-sid", "quillo-tfmx", "quillo-render"})
        tree.symlink(test::fakeChipHelperPath(), QStringLiteral("libexec/%1").arg(name));
    // Nothing is put in the first folder, so a helper is found only if the search goes on to the
    // second.
    const ChipTuneService service(
        {tree.path(QStringLiteral("empty")), tree.path(QStringLiteral("libexec"))});
    const QString tune = tree.writeFile(QStringLiteral("tunes/My Tune.sid"));
    // Song 0 is raised to 1 for a SID; a model given for a TFMX tune is dropped, and a module gets
    // neither song nor model.
    const struct {
        const char *name;
        ChipTuneKind kind;
        ChipPreviewSettings settings;
        QString arguments;
    } cases[] = {
        {"SID",
         ChipTuneKind::sid,
         {3, Model::mos8580},
         "stream|" + tune + "|44100|1|--song|3|--model|8580"},
        {"SID song at least 1",
         ChipTuneKind::sid,
         {0, Model::asTune},
         "stream|" + tune + "|44100|1|--song|1|--model|tune"},
        {"TFMX", ChipTuneKind::tfmx, {2, Model::mos6581}, "stream|" + tune + "|44100|2|--song|2"},
        {"module", ChipTuneKind::module, {5, Model::mos6581}, "stream|" + tune + "|44100|2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto transport = service.makeStreamTransport(c.kind, tune, c.settings);
        // ENV=0 requires that the helper starts with an empty environment.
        EXPECT_EQ(dumpedBy(*transport), "ENV=0 ARGS=" + c.arguments);
    }
}

TEST(ChipTuneServiceTest, MissingHelpersAreNamed)
{
    test::TestTree tree;
    // Not executable: as good as missing.
    tree.writeFile(QStringLiteral("quillo-render"), "#!/bin/sh\n");
    const ChipTuneService service({tree.root()});
    const QString tune = tree.writeFile(QStringLiteral("a.mod"));
    const struct {
        ChipTuneKind kind;
        const char *message;
    } cases[] = {
        {ChipTuneKind::sid, "QUILLO-SID IS MISSING FROM THE APP"},
        {ChipTuneKind::tfmx, "QUILLO-TFMX IS MISSING FROM THE APP"},
        {ChipTuneKind::module, "QUILLO-RENDER IS MISSING FROM THE APP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        try {
            service.makeStreamTransport(c.kind, tune, {});
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // kinds run.
            ADD_FAILURE() << "started";
        } catch (const ChipTuneService::Failure &error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
        }
    }
    // The folder has no usable quillo-render either, so this exception type also shows that the
    // path is checked before the helper is looked up.
    EXPECT_THROW(service.makeStreamTransport(ChipTuneKind::module, QStringLiteral("-rf"), {}),
                 std::invalid_argument);
}

TEST(ChipTuneServiceTest, LooksBesideTheAppThenInLibexec)
{
    const QStringList folders = ChipTuneService::defaultHelperFolders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], QCoreApplication::applicationDirPath());
    EXPECT_TRUE(folders[1].endsWith(QStringLiteral("/libexec/quillo"))) << folders[1].toStdString();
    // Wherever the app is installed: no compiled-in prefix.
    EXPECT_EQ(folders[1], QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                          QStringLiteral("/../libexec/quillo")));
}

} // namespace
} // namespace quillo
