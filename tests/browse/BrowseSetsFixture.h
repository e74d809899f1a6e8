/*
 * Builds a whole browse session on temporary data for the tests and drives it step by step. Items
 * made by the helpers go into an in-memory set store, the model turns them into rows through
 * worker jobs, and rowNames() reads the result. Nearly everything around the model is real, apart
 * from the hand-moved clock and a locator that can be stopped at a gate. Card files have to be
 * written before load(), which waits for a listing with at least one set. After a change, settle()
 * has to run before the rows are read.
 */
#pragma once

#include "backup/BackupRepository.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/SampleSetStore.h"
#include "core/AppSettings.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"
#include "support/BrowseCards.h"
#include "support/Gate.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace quillo {

// Set members as the session makes them, added at a fixed time.
inline SetItem macItem(const QString &path, qint64 addedSecs = 1'700'000'000)
{
    SetItem item;
    item.id = QUuid::createUuid();
    item.kind = SetItem::Kind::mac;
    item.path = path;
    item.addedAt = QDateTime::fromSecsSinceEpoch(addedSecs, Qt::UTC);
    return item;
}

inline SetItem backupItem(const QString &setFolder, const QString &versionFolder,
                          const QString &relative, qint64 addedSecs = 1'700'000'000)
{
    SetItem item;
    item.id = QUuid::createUuid();
    item.kind = SetItem::Kind::backup;
    item.setFolder = setFolder;
    item.versionFolder = versionFolder;
    item.relativePath = relative;
    item.addedAt = QDateTime::fromSecsSinceEpoch(addedSecs, Qt::UTC);
    return item;
}

// The store in memory, whose locating can be held at a gate for the items whose path ends in
// `heldName`.
class GatedSetStore : public SampleSetStore
{
public:
    // Shared ownership lets a locator still running on a worker hold the gate by itself.
    std::shared_ptr<test::Gate> gate = std::make_shared<test::Gate>();
    QString heldName;

    void replace(QList<SampleSet> sets) { replaceSets(std::move(sets)); }

    Locator locator() const override
    {
        // Captures the gate and the name by value, so the returned function touches no member of
        // the store. A change to heldName therefore affects only locators made afterwards.
        return [gate = gate, held = heldName](const SetItem &item, const QString &base) {
            // A computer item is matched by its path, a backup item by its card path, and an item
            // with neither by an empty string, which no non-empty heldName matches.
            const QString name = item.path.value_or(item.relativePath.value_or(QString()));
            if (!held.isEmpty() && name.endsWith(held))
                gate->pass();
            return locateItem(item, base);
        };
    }
};

// A session over laid-out backup sets under "Backups", listed by the real repository, with
// real sample-set, saved-edit and generated-audio stores in the test's folder.
class BrowseSetsFixture : public ::testing::Test
{
protected:
    // The members are built in this order, and each may use those above it. The model comes last
    // because makeModel() passes it the addresses of the others.
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    GatedSetStore sets;
    SampleEditStore edits{tree.path(QStringLiteral("edits"))};
    GeneratedAudioStore generated{tree.path(QStringLiteral("Generated"))};
    ManualClock clock;
    std::unique_ptr<BrowseSessionViewModel> model = makeModel();

    ~BrowseSetsFixture() override
    {
        // The gate opens first, so that a job still held there can end before the model and then
        // the stores it uses are destroyed.
        sets.gate->open();
        model.reset();
    }

    std::unique_ptr<BrowseSessionViewModel> makeModel()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.sampleSets = &sets;
        made.sampleEdits = &edits;
        made.generatedStore = &generated;
        made.clock = &clock;
        made.chip = BrowseSessionViewModel::ChipServices{};
        made.listSets = [](const QString &root) { return BackupRepository(root).listBackupSets(); };
        return std::make_unique<BrowseSessionViewModel>(settings, browseCards.access(),
                                                        std::move(made));
    }

    static QString version(int day)
    {
        // The day is padded to two digits: version(1) gives "backup-2024-03-01-120000".
        return QStringLiteral("backup-2024-03-%1-120000").arg(day, 2, 10, QLatin1Char('0'));
    }

    // A file of a card's version, the version made an M8 tree.
    QString cardFile(const QString &set, const QString &versionFolder, const QString &relative,
                     const QByteArray &content = "RIFF")
    {
        tree.mkdir(QStringLiteral("Backups/%1/%2/Songs").arg(set, versionFolder));
        tree.mkdir(QStringLiteral("Backups/%1/%2/Instruments").arg(set, versionFolder));
        return tree.writeFile(QStringLiteral("Backups/%1/%2/%3").arg(set, versionFolder, relative),
                              content);
    }

    void load()
    {
        // Changing the base folder is what makes the model list the sets. An empty listing fails
        // the wait, so a test writes its card files first.
        settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
        ASSERT_TRUE(test::waitUntil(
            [&] { return !model->isLoadingSets() && !model->availableSets().isEmpty(); }));
    }

    const BackupSet &set(const QString &name) const
    {
        for (const BackupSet &listed : model->availableSets()) {
            if (listed.folderName == name)
                return listed;
        }
        // Records the failure and still returns a set, since a reference must refer to something.
        // This needs a non-empty list, which load() waits for.
        ADD_FAILURE() << "no set " << name.toStdString();
        return model->availableSets().first();
    }

    QUuid makeSet(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        const std::optional<QUuid> id = sets.createSet(name, parent);
        // EXPECT is used because an ASSERT cannot return from a function with a result. After a
        // failure the caller gets a null id.
        EXPECT_TRUE(id);
        return id.value_or(QUuid());
    }

    void add(const QUuid &setID, const SetItem &item)
    {
        // Appends straight to the held items, not through addItem(), so the item is stored with
        // exactly the fields the test gave it.
        EXPECT_TRUE(sets.update(setID, [&](SampleSet &held) { held.items.append(item); }));
    }

    // Shows the set and waits for its rows.
    void show(const QUuid &id)
    {
        model->selectSampleSet(id);
        settle();
    }

    static void settle()
    {
        // One pass is not enough: a finished job can leave its result in the event queue, and
        // handling that can start another job.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(test::waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
            QCoreApplication::processEvents();
        }
    }

    QStringList rowNames() const
    {
        QStringList names;
        for (const BrowseSetRow &row : model->sets().setRows())
            names << row.node.name;
        return names;
    }

    // The toast an action reports, once it has.
    QString toastOf(const std::function<void(BrowseSetsModel::ToastDone)> &action)
    {
        // The optional tells an empty toast from one not yet reported. The reference capture is
        // written when the action calls back, during the call or during the wait below.
        std::optional<QString> toast;
        action([&](const QString &text) { toast = text; });
        EXPECT_TRUE(test::waitUntil([&] { return toast.has_value(); }));
        settle();
        return toast.value_or(QString());
    }
};

} // namespace quillo
