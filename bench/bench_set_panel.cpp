// A sample set in the BROWSE tab of the real main window, offscreen, over 20 card-like versions of
// 10,000 files and a set of 1,000 members (500 in those versions, 500 in a folder of this
// computer that holds 1,000 WAV files), caches warm:
// - selecting the set until its rows are published, beside ::stat of the same 1,000 files: at most
//   3 times; until its first rows have painted, beside the version pane painting the first rows
//   of that 1,000-file folder: at most 1.2 times;
// - the stage sheet for 200 members with saved edits (1 MiB each) until its rows show, beside
//   hashing those files in a plain loop: at most 1.3 times; a re-plan after a folder change: at
//   most 0.1 times the first plan;
// - the heap after switching 20 times between the set and a version against after the first
//   switch: at most 1.2 times.
#include "app/EditManifestStoreBox.h"
#include "browse/SampleSetStore.h"
#include "browse/SetSheetRequest.h"
#include "browse/SetStageModel.h"
#include "browse/ui/SetPanel.h"
#include "browse/ui/SetSheet.h"
#include "browse/ui/SetStageSheet.h"
#include "cardui/SetSheetDialog.h"
#include "edits/EditEntry.h"
#include "samples/SampleEditStore.h"
#include "samples/SavedSampleEdit.h"

#include <QListView>

#include "BrowseTabBench.h"
#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <fcntl.h> // utimensat

namespace {

using namespace quillo;
using namespace quillo::bench;

constexpr int kMembers = 1000;
constexpr int kFolderFiles = 1000;
constexpr int kEditedMembers = 200;
constexpr int kEditedFrames = 524'266; // 1 MiB with the header

// When each widget last began to paint; a paint that came before the wait began still counts.
class PaintTimes : public QObject
{
public:
    PaintTimes() { qApp->installEventFilter(this); }
    ~PaintTimes() override { qApp->removeEventFilter(this); }

    // Whether `widget` painted at `since` or later.
    bool paintedSince(const QWidget *widget, Steady::time_point since) const
    {
        const auto found = m_last.constFind(widget);
        return found != m_last.cend() && *found >= since;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_last.insert(watched, Steady::now());
        return false;
    }

private:
    QHash<const QObject *, Steady::time_point> m_last;
};

// The tab with a folder of this computer holding kFolderFiles WAV files and the set "Bench":
// kMembers / 2 files of the versions (spread over them), then kMembers / 2 of that folder.
struct SetTab {
    Tab tab;
    QTemporaryDir here;
    MacFolder folder;
    QUuid setID;
    QStringList memberPaths;

    SetTab()
    {
        const QString kits = here.filePath(QStringLiteral("Kits"));
        QDir().mkpath(kits);
        const QByteArray wave = smallWave(4410);
        for (int i = 0; i < kFolderFiles; ++i)
            writeFile(kits + QStringLiteral("/clap %1.wav").arg(i, 4, 10, QChar(u'0')), wave);
        folder.id = QUuid::createUuid();
        folder.path = kits;
        session().macFolders().append(folder);
        session().sidebar().refreshResolvedMacFolders();
        Tab::waitFor([&] { return session().sidebar().resolvedMacFolders().contains(folder.id); });
        setID = makeSet(
            QStringLiteral("Bench"),
            [&](int i, SetItem &item) {
                if (i < kMembers / 2) {
                    const BackupVersion version = tab.version(i % kVersionCount);
                    item.kind = SetItem::Kind::backup;
                    item.setFolder = tab.session().availableSets().first().folderName;
                    item.versionFolder = version.folderName;
                    item.relativePath =
                        QStringLiteral("Samples/Many/Hit %1.wav").arg(i, 4, 10, QChar(u'0'));
                    return version.url + u'/' + *item.relativePath;
                }
                item.kind = SetItem::Kind::mac;
                item.path =
                    kits + QStringLiteral("/clap %1.wav").arg(i - kMembers / 2, 4, 10, QChar(u'0'));
                return *item.path;
            },
            kMembers, &memberPaths);
        Tab::settle();
    }

    BrowseSessionViewModel &session() const { return tab.session(); }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }

    // A set named `name` of `count` items that `fill` describes, returning each one's file.
    QUuid makeSet(const QString &name, const std::function<QString(int, SetItem &)> &fill,
                  int count, QStringList *paths)
    {
        SampleSetStore &sets = session().sets().sampleSets();
        const std::optional<QUuid> id = sets.createSet(name, std::nullopt);
        if (!id)
            qFatal("cannot make the set");
        QList<SetItem> items;
        for (int i = 0; i < count; ++i) {
            SetItem item;
            item.id = QUuid::createUuid();
            item.addedAt = QDateTime::currentDateTimeUtc().addSecs(-i);
            const QString path = fill(i, item);
            if (paths)
                paths->append(path);
            items.append(item);
        }
        sets.update(*id, [&](SampleSet &set) { set.items = items; });
        return *id;
    }

    SetPanel *panel() const { return tab.view()->detailPane()->setPanel(); }

    // Shows the newest version and waits for its painted rows.
    void leaveToVersion()
    {
        tab.clickVersion(0);
        Tab::waitFor([&] { return tab.list() && tab.list()->model().rowCount() > 0; });
        Tab::settle();
    }

    // Selects the set; `published` when its rows are out, `painted` when its list painted.
    void showSet(const PaintTimes &paints, Steady::time_point *published,
                 Steady::time_point *painted)
    {
        const Steady::time_point start = Steady::now();
        session().selectSampleSet(setID);
        Tab::waitFor([&] {
            if (session().sets().setRows().size() != kMembers)
                return false;
            if (published && *published == Steady::time_point())
                *published = Steady::now();
            return panel() && !panel()->rows().isEmpty() &&
                   paints.paintedSince(panel()->listView()->viewport(), start);
        });
        if (painted)
            *painted = Steady::now();
    }
};

void BM_SelectSetToRows(benchmark::State &state)
{
    SetTab bench;
    PaintTimes paints;
    const BackupSet set = bench.session().availableSets().first();
    Steady::duration publishing{};
    Steady::duration painting{};
    Steady::duration stating{};
    Steady::duration folderPainting{};
    for (auto _ : state) {
        state.PauseTiming();
        bench.leaveToVersion();
        state.ResumeTiming();
        Steady::time_point published;
        Steady::time_point painted;
        const Steady::time_point start = Steady::now();
        bench.showSet(paints, &published, &painted);
        publishing += published - start;
        painting += painted - start;

        state.PauseTiming();
        Tab::settle();
        const Steady::time_point statStart = Steady::now();
        int present = 0;
        for (const QString &path : std::as_const(bench.memberPaths)) {
            struct stat status {
            };
            present += ::stat(QFile::encodeName(path).constData(), &status) == 0 ? 1 : 0;
        }
        stating += Steady::now() - statStart;
        state.counters["present"] = present;

        // The version pane over the folder of 1,000 files.
        bench.leaveToVersion();
        const Steady::time_point folderStart = Steady::now();
        bench.session().openMacFolder(bench.folder, set);
        const bool listed = Tab::waitFor([&] {
            VersionPanelList *list = bench.tab.list();
            return list && list->model().rowCount() >= kFolderFiles &&
                   paints.paintedSince(list->listView()->viewport(), folderStart);
        });
        if (!listed) {
            state.SkipWithError("the folder was not listed");
            return;
        }
        folderPainting += Steady::now() - folderStart;
        Tab::settle();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["rows_ms"] = ms(publishing) / n;
    state.counters["stat_ms"] = ms(stating) / n;
    state.counters["rows_ratio"] = ms(publishing) / ms(stating);
    state.counters["painted_ms"] = ms(painting) / n;
    state.counters["folder_painted_ms"] = ms(folderPainting) / n;
    state.counters["painted_ratio"] = ms(painting) / ms(folderPainting);
}
BENCHMARK(BM_SelectSetToRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Gives every file a new modification time, so the fingerprint cache hashes them again.
void touch(const QStringList &paths)
{
    for (const QString &path : paths)
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

void BM_StageSheetOfSavedEdits(benchmark::State &state)
{
    SetTab bench;
    // kEditedMembers files of 1 MiB, each with a saved edit.
    const QString folder = bench.here.filePath(QStringLiteral("Edited"));
    QDir().mkpath(folder);
    const QByteArray wave = smallWave(kEditedFrames);
    QStringList files;
    const QUuid edited = bench.makeSet(
        QStringLiteral("Edited"),
        [&](int i, SetItem &item) {
            item.kind = SetItem::Kind::mac;
            item.path = folder + QStringLiteral("/take %1.wav").arg(i, 3, 10, QChar(u'0'));
            SetTab::writeFile(*item.path, wave);
            return *item.path;
        },
        kEditedMembers, &files);
    for (const QString &file : std::as_const(files)) {
        SavedSampleEdit edit;
        edit.sourcePath = SampleEditStore::standardized(file);
        edit.savedAt = QDateTime::currentDateTimeUtc();
        edit.processing.inputGainDB = -3;
        edit.fingerprint = FileFingerprint::compute(file);
        bench.session().sampleEdits().save(edit);
    }
    Tab::settle();

    Steady::duration planning{};
    Steady::duration replanning{};
    Steady::duration hashing{};
    for (auto _ : state) {
        state.PauseTiming();
        touch(files);
        state.ResumeTiming();
        const Steady::time_point start = Steady::now();
        auto router = std::make_unique<SetSheet>(
            SetSheetRequest::stage(edited), bench.session().sets(),
            bench.tab.app->services().settings, bench.tab.app->services().editStoreBox.store(),
            SetStagingService::services(), bench.tab.window.get());
        router->dialog()->open();
        SetStageSheet *sheet = router->stageSheet();
        const auto planned = [&] {
            return Tab::waitFor([&] {
                const SetStageModel &model = *sheet->model();
                return !model.isPlanning() && (model.problem() || model.plannedFor()) &&
                       !sheet->shownRows().isEmpty();
            });
        };
        if (!planned() || sheet->model()->problem()) {
            state.SkipWithError(qPrintable(QStringLiteral("no plan: ") + sheet->problemText()));
            return;
        }
        planning += Steady::now() - start;
        state.counters["rows"] = double(sheet->shownRows().size());

        const Steady::time_point again = Steady::now();
        sheet->model()->setFolder(QStringLiteral("/Samples/Elsewhere"));
        if (!planned()) {
            state.SkipWithError("no second plan");
            return;
        }
        replanning += Steady::now() - again;

        state.PauseTiming();
        router.reset();
        Tab::settle();
        touch(files);
        const Steady::time_point hashStart = Steady::now();
        for (const QString &file : std::as_const(files))
            benchmark::DoNotOptimize(FileFingerprint::compute(file));
        hashing += Steady::now() - hashStart;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["plan_ms"] = ms(planning) / n;
    state.counters["hash_ms"] = ms(hashing) / n;
    state.counters["plan_ratio"] = ms(planning) / ms(hashing);
    state.counters["replan_ms"] = ms(replanning) / n;
    state.counters["replan_ratio"] = ms(replanning) / ms(planning);
}
BENCHMARK(BM_StageSheetOfSavedEdits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_HeapAfterSetVersionSwitches(benchmark::State &state)
{
    for (auto _ : state) {
        SetTab bench;
        PaintTimes paints;
        bench.leaveToVersion();
        const std::size_t before = heapInUse();
        const auto switchOnce = [&] {
            bench.showSet(paints, nullptr, nullptr);
            Tab::settle();
            bench.leaveToVersion();
        };
        switchOnce();
        const std::size_t first = heapInUse();
        for (int i = 1; i < 20; ++i)
            switchOnce();
        Tab::settle();
        const std::size_t all = heapInUse();
        const double firstGrowth = double(first) - double(before);
        const double allGrowth = double(all) - double(before);
        state.counters["first_MiB"] = firstGrowth / (1 << 20);
        state.counters["all_MiB"] = allGrowth / (1 << 20);
        state.counters["all_over_first"] = allGrowth / firstGrowth;
    }
}
BENCHMARK(BM_HeapAfterSetVersionSwitches)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
