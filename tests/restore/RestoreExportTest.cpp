// Saving a version as a ZIP archive from the wizard.
#include "backup/BackupVersionsInUse.h"

#include <QFileInfo>

#include "RestoreFixture.h"

#include <zip.h>

namespace quillo::test {
namespace {

// Every entry of the archive with its content, read back with libzip (CRC checked).
QMap<QString, QByteArray> readArchive(const QString &path)
{
    QMap<QString, QByteArray> entries;
    int error = 0;
    // ZIP_CHECKCONS has libzip compare the archive's directory with the headers of its entries and
    // refuse to open it when they disagree.
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        // ADD_FAILURE marks the test as failed but lets it go on, so the caller gets an empty map.
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << error;
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        // libzip counts entries in a signed type, which leaves room for -1, but takes the index as
        // unsigned.
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t status;
        zip_stat_index(archive, index, 0, &status);
        // Sized from the entry's uncompressed size, and the read must return exactly that many
        // bytes. An entry that fails still goes into the map, but the recorded failure keeps the
        // test from passing.
        QByteArray content(static_cast<qsizetype>(status.size), '\0');
        zip_file_t *file = zip_fopen_index(archive, index, 0);
        if (!file ||
            zip_fread(file, content.data(), status.size) != static_cast<zip_int64_t>(status.size))
            ADD_FAILURE() << "cannot read " << status.name;
        if (file)
            zip_fclose(file);
        entries.insert(QString::fromUtf8(status.name), content);
    }
    zip_close(archive);
    return entries;
}

class RestoreExportTest : public RestoreFixture
{
protected:
    BackupVersion version() const { return BackupVersion(versionFolder, true); }
};

// The archive is really written, so its end has to be waited for; the two seconds after it run on
// the manual clock and cost no time.
TEST_F(RestoreExportTest, ExportsTheVersionShowsTheResultAndClearsItAfterTwoSeconds)
{
    writeVersionFile("Songs/a.m8s", "song");
    writeVersionFile("Samples/big.wav", QByteArray(300'000, 'w'));
    RestoreViewModel &vm = model();
    QList<double> percents;
    // Gathers each percentage as it is signalled. The empty value that comes with the clearing is
    // skipped, as it has no number to compare.
    QObject::connect(&vm, &RestoreViewModel::exportPercentChanged, &vm, [&] {
        if (vm.exportPercent())
            percents.append(*vm.exportPercent());
    });
    const QString destination = RestoreViewModel::zipDestination(tree.path("out/") + "my export");
    ASSERT_TRUE(QDir().mkpath(tree.path("out")));
    EXPECT_EQ(destination, tree.path("out/my export.zip"));
    EXPECT_EQ(RestoreViewModel::exportFileName(version()), "backup-2024-01-02-030405.zip");

    vm.exportVersion(version(), destination);
    // Checked before any waiting: the export must count as running, and its version as in use, as
    // soon as the call returns.
    EXPECT_TRUE(vm.isExporting());
    EXPECT_EQ(vm.exportProgress(), "Calculating size…");
    EXPECT_TRUE(BackupVersionsInUse::shared().snapshot().contains(versionFolder));
    ASSERT_TRUE(waitUntil([&] {
        return vm.exportProgress() && vm.exportProgress()->startsWith("Export complete! (");
    }));
    EXPECT_EQ(vm.exportPercent(), 1.0);
    ASSERT_FALSE(percents.isEmpty());
    // Each value but the last must stay at or below 0.99 and must not exceed the next one. For
    // 0.2, 0.99 and 1.0 the loop checks the first two and leaves the final 1.0 out of the limit.
    for (qsizetype i = 0; i + 1 < percents.size(); ++i) {
        EXPECT_LE(percents[i], 0.99);
        EXPECT_LE(percents[i], percents[i + 1]);
    }
    // The locale is fixed, so the expected text does not depend on the machine. SI units count in
    // thousands with one decimal: 1500 bytes would read "1.5 kB".
    const QString expectedSize =
        QLocale(QLocale::English, QLocale::UnitedStates)
            .formattedDataSize(QFileInfo(destination).size(), 1, QLocale::DataSizeSIFormat);
    EXPECT_EQ(vm.exportProgress(), "Export complete! (" + expectedSize + ")");

    const QMap<QString, QByteArray> entries = readArchive(destination);
    // The entries sit below a folder named after the version, not at the root of the archive.
    EXPECT_EQ(entries.value("backup-2024-01-02-030405/Songs/a.m8s"), "song");
    EXPECT_EQ(entries.value("backup-2024-01-02-030405/Samples/big.wav"), QByteArray(300'000, 'w'));

    // Pins the limit from both sides: at 1999 ms the result still shows, and one millisecond later
    // it is gone along with the mark on the version.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(vm.isExporting());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(vm.isExporting());
    EXPECT_EQ(vm.exportProgress(), std::nullopt);
    EXPECT_EQ(vm.exportPercent(), std::nullopt);
    EXPECT_FALSE(BackupVersionsInUse::shared().snapshot().contains(versionFolder));
}

// An archive inside the folder being exported would become part of its own input. The refusal uses
// the same progress text as a success and is cleared by the same two seconds.
TEST_F(RestoreExportTest, DestinationInsideTheVersionFails)
{
    writeVersionFile("Songs/a.m8s", "song");
    RestoreViewModel &vm = model();
    vm.exportVersion(version(), versionFolder + "/inside.zip");
    ASSERT_TRUE(waitUntil(
        [&] { return vm.exportProgress() && vm.exportProgress()->startsWith("Export failed"); }));
    EXPECT_EQ(vm.exportProgress(),
              "Export failed: Choose a ZIP destination outside the folder being exported.");
    EXPECT_FALSE(QFileInfo::exists(versionFolder + "/inside.zip"));
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(vm.isExporting());
}

} // namespace
} // namespace quillo::test
