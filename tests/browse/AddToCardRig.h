#pragma once

#include "browse/AddToCardViewModel.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "edits/EditManifestStore.h"
#include "support/Gate.h"
#include "support/TestTree.h"

#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace quillo::test {

// The add service as the add-to-card model sees it, scripted: what a scan finds, the folders,
// the free space, plan and add failures, and a gate the run waits at before each file. Records
// what it was asked. Thread-safe.
class ScriptedAddService
{
public:
    using File = MacAddService::File;
    using Kind = MacAddService::Handling::Kind;

    // A probed item at `relativePath` of `size` bytes, staged at `estimated` bytes.
    static MacAddService::ProbedItem item(const QString &relativePath, Kind kind = Kind::copy,
                                          qint64 size = 1000, qint64 estimated = 1100)
    {
        // A refused item carries its refusal text and 0 staged bytes whatever `estimated` says, so
        // it adds nothing to the space needed.
        MacAddService::Probe probe;
        probe.handling.kind = kind;
        if (kind == Kind::refuse)
            probe.handling.refusal = QStringLiteral("UNSUPPORTED FORMAT");
        probe.estimatedBytes = kind == Kind::refuse ? 0 : estimated;
        return {MacAddService::Item{QStringLiteral("/mac/") + relativePath, relativePath, size},
                probe};
    }

    // `count` items found; probed only up to the limit, as the scan does.
    void find(const QList<MacAddService::ProbedItem> &probed, std::optional<int> count = {})
    {
        // A count above kMaxFiles drops the probed list but keeps the count: 201 items found under
        // a limit of 200 give count 201 and no rows.
        const std::lock_guard lock(m_mutex);
        m_scan.count = count.value_or(int(probed.size()));
        m_scan.probed =
            m_scan.count > MacAddService::kMaxFiles ? QList<MacAddService::ProbedItem>{} : probed;
    }

    // No value means the free space is unknown. Set this and the other plain fields while no scan,
    // plan or run is under way.
    std::optional<qint64> available;
    QStringList listed{QStringLiteral("/Samples")};
    std::optional<QString> takenFailure;
    std::optional<QString> planFailure;
    // Card paths the taken test answers true for.
    QStringList taken;
    // The run waits at `runGate` before each file after the first `openFiles`.
    Gate runGate;
    // With 0 every row goes through `runGate`; with 1 the first row skips it and the second is the
    // first that can be held.
    std::atomic<int> openFiles = 0;
    Gate scanGate;
    // Counted after `scanGate`, so a scan still held there is not included.
    std::atomic<int> scans = 0;
    std::atomic<int> plans = 0;
    // Files the run fails with their texts, by relative path.
    QHash<QString, QString> runFailures;

    // The latest arguments of each service. An optional without a value means that the service was
    // not called, which differs from being called with an empty path.
    struct Asked {
        QStringList urls;
        QString root;
        QList<MacAddService::Unpacked> unpacked;
        std::optional<QString> listedVersion;
        std::optional<MacAddService::Context> takenContext;
        std::optional<QString> capacityPath;
        QString plannedFolder;
        QList<File> addedRows;
        std::optional<MacAddService::Context> addContext;
        int cancelQuestions = 0;
    };
    Asked asked() const
    {
        // Returns a copy made under the lock, so a test can read it while a task goes on
        // recording.
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }

    AddToCardViewModel::Services services()
    {
        AddToCardViewModel::Services services;
        services.scan = [this](const QStringList &urls, const QString &root,
                               const QList<MacAddService::Unpacked> &unpacked, std::stop_token) {
            // The gate comes before the lock: a held scan must not keep asked() or find() waiting.
            scanGate.pass();
            ++scans;
            const std::lock_guard lock(m_mutex);
            m_asked.urls = urls;
            m_asked.root = root;
            m_asked.unpacked = unpacked;
            return m_scan;
        };
        services.occupiedPaths = [this](const MacAddService::Context &context) {
            const std::lock_guard lock(m_mutex);
            // Recorded before the possible throw, so the context can be checked for a failing call
            // too.
            m_asked.takenContext = context;
            if (takenFailure)
                throw UserFacingError(*takenFailure);
            // The test owns a copy of `taken`, so later changes to the field do not reach a test
            // already handed out. Case is ignored: "/samples/KICK.wav" counts as taken if
            // "/Samples/kick.wav" is listed.
            return MacAddService::OccupancyTest([taken = taken](const QString &path) {
                return taken.contains(path, Qt::CaseInsensitive);
            });
        };
        services.plan = [this](const QList<MacAddService::ProbedItem> &probed,
                               const QString &folder,
                               const MacAddService::OccupancyTest &isOccupied) {
            // Failed plans count as well, since the count goes up before the failure is thrown.
            ++plans;
            {
                const std::lock_guard lock(m_mutex);
                m_asked.plannedFolder = folder;
                if (planFailure)
                    throw UserFacingError(*planFailure);
            }
            QList<File> files;
            for (const auto &[found, probe] : probed) {
                QString target;
                // Refused rows stay in the plan with an empty target, so the model can still show
                // them with their reason.
                if (probe.handling.kind != Kind::refuse) {
                    target = MacAddService::targetPath(folder, found.relativePath);
                    // A taken "/Samples/Kits/kick.wav" becomes "/Samples/Kits/kick_2.wav".
                    if (isOccupied(target))
                        target.replace(QStringLiteral(".wav"), QStringLiteral("_2.wav"));
                }
                // Each plan makes new ids, so rows of two plans differ even for the same file and
                // target.
                files.append(File{QUuid::createUuid(), found, target, probe.handling,
                                  probe.estimatedBytes, probe.clipsOverFullScale});
            }
            return files;
        };
        services.cardFolders = [this](const QString &version) {
            const std::lock_guard lock(m_mutex);
            m_asked.listedVersion = version;
            return listed;
        };
        services.availableCapacity = [this](const QString &path) {
            const std::lock_guard lock(m_mutex);
            m_asked.capacityPath = path;
            return available;
        };
        services.add = [this](const QList<File> &rows, const MacAddService::Context &context,
                              const std::function<bool()> &cancelled,
                              const std::function<void(int)> &progress) {
            {
                // The lock ends with this block, before the loop, because the run may wait at the
                // gate for long and asked() must still work.
                const std::lock_guard lock(m_mutex);
                m_asked.addedRows = rows;
                m_asked.addContext = context;
            }
            MacAddService::Outcome outcome;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                // The order is gate, question, work. A cancel requested while the run is held is
                // therefore seen before the held file is handled.
                if (i >= openFiles)
                    runGate.pass();
                {
                    const std::lock_guard lock(m_mutex);
                    // The question that gets a yes is counted too: a run cancelled at its first
                    // file ends with 1.
                    ++m_asked.cancelQuestions;
                }
                if (cancelled()) {
                    outcome.cancelled = true;
                    break;
                }
                const File &row = rows.at(i);
                // A refusal wins over a scripted failure for the same path; neither ends the run,
                // and the rows after it are still handled.
                if (row.handling.kind == Kind::refuse)
                    outcome.failures.append({row.item.relativePath, row.handling.refusal});
                else if (runFailures.contains(row.item.relativePath))
                    outcome.failures.append(
                        {row.item.relativePath, runFailures.value(row.item.relativePath)});
                else
                    ++outcome.added;
                // Failed rows report progress as well, so a run that is not cancelled ends at the
                // number of rows. The row at which it is cancelled reports nothing.
                progress(int(i) + 1);
            }
            return outcome;
        };
        return services;
    }

private:
    // Mutable because asked() is const and still has to lock.
    mutable std::mutex m_mutex;
    MacAddService::ScanResult m_scan;
    Asked m_asked;
};

// A request for files of the Mac folder "/mac/My Drums" shown under the set "M8_ABCD" with one
// version, and a store over a temporary backup base.
struct AddToCardFixture {
    AddToCardFixture() : store(tree.mkdir(QStringLiteral("Backups"))) {}

    AddToCardRequest request(bool withVersion = true) const
    {
        BackupSet set;
        set.folderName = QStringLiteral("M8_ABCD");
        set.volumeName = QStringLiteral("M8");
        set.id = store.baseURL() + QStringLiteral("/M8_ABCD");
        set.rootURL = set.id;
        // Without a version the set has an empty version list, so there is no newest version to
        // read card folders from.
        if (withVersion) {
            BackupVersion version;
            version.url = set.id + QStringLiteral("/backup-2026-01-02-030405");
            version.folderName = QStringLiteral("backup-2026-01-02-030405");
            set.versions = {version};
        }
        const MacFolder folder{folderID, QStringLiteral("/mac/My Drums"), std::nullopt};
        return AddToCardRequest{QUuid::createUuid(),
                                {QStringLiteral("/mac/My Drums/kick.wav")},
                                BrowseMacSelection{set, folder, QStringLiteral("/mac/My Drums")},
                                {}};
    }

    std::unique_ptr<AddToCardViewModel> model(bool dither = true, bool withVersion = true)
    {
        // The model comes back unprepared; the caller sets the script first and then calls
        // prepare().
        return std::make_unique<AddToCardViewModel>(request(withVersion), store, dither,
                                                    service.services());
    }

    // The order of these members matters: `store` is built from a folder made in `tree`, so `tree`
    // has to be declared first.
    TestTree tree;
    EditManifestStore store;
    // One id for the whole fixture, so a test can compare it with the id in a recorded context.
    QUuid folderID = QUuid::createUuid();
    ScriptedAddService service;
};

} // namespace quillo::test
