#pragma once

// The BROWSE tab of the real main window, offscreen, over a backup folder of card-like versions:
// what the browse benchmarks share.
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/QuilloApp.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelList.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "WaitForEvents.h"

#include <chrono>
#include <malloc.h>
#include <memory>
#include <unistd.h> // link()

namespace quillo::bench {

using Steady = std::chrono::steady_clock;

constexpr int kFileCount = 10000;
constexpr int kVersionCount = 20;
constexpr int kFolderSamples = 5000;
constexpr int kLinkSources = 16;

// A mono 16-bit WAV of `frames` frames of a quiet ramp.
inline QByteArray smallWave(int frames)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const qint16 value = qint16((i % 200 - 100) * 50);
        data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) {
        QByteArray bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((v >> shift) & 0xff));
        return bytes;
    };
    const auto le16 = [&](quint16 v) { return le32(v).left(2); };
    QByteArray wave = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                      le16(1) + le32(44100) + le32(88200) + le16(2) + le16(16) + "data" +
                      le32(quint32(data.size()));
    return wave + data;
}

// The backup folder: one set of kVersionCount versions whose files are hard links of one small
// WAV (samples) or one tiny file (the rest). "Samples/Many" holds kFolderSamples samples.
struct Backups {
    QTemporaryDir dir;
    QStringList relativeFiles;
    QString setFolder;

    Backups()
    {
        // Links to one file are limited (65,000 on ext4): the files share a few sources.
        QStringList waveFiles;
        QStringList plainFiles;
        for (int i = 0; i < kLinkSources; ++i) {
            waveFiles << dir.filePath(QStringLiteral("wave%1.wav").arg(i));
            plainFiles << dir.filePath(QStringLiteral("plain%1").arg(i));
            for (const auto &[path, bytes] : {std::pair{waveFiles.last(), smallWave(4410)},
                                              std::pair{plainFiles.last(), QByteArray("M8")}}) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    qFatal("cannot write %s", qPrintable(path));
            }
        }
        const char *kinds[] = {"Kick", "Snare", "Hat", "Perc", "Vox", "Bass", "Pad", "FX"};
        relativeFiles << QStringLiteral("System/STARTUP.m8s");
        for (int i = 0; i < 200; ++i)
            relativeFiles << QStringLiteral("Songs/Set %1/Song %2.m8s").arg(i / 20).arg(i);
        for (int i = 0; i < kFolderSamples; ++i)
            relativeFiles << QStringLiteral("Samples/Many/Hit %1.wav").arg(i, 4, 10, QChar(u'0'));
        for (int i = 0; relativeFiles.size() < kFileCount; ++i)
            relativeFiles << QStringLiteral("Samples/%1/Pack %2/%1 %3.wav")
                                 .arg(QLatin1String(kinds[i % 8]))
                                 .arg(i / 400)
                                 .arg(i);

        setFolder = dir.filePath(QStringLiteral("Backups/M8_1"));
        for (int v = 0; v < kVersionCount; ++v) {
            const QString version =
                setFolder +
                QStringLiteral("/backup-2024-03-%1-120000").arg(v + 1, 2, 10, QLatin1Char('0'));
            for (qsizetype i = 0; i < relativeFiles.size(); ++i) {
                const QString &relative = relativeFiles[i];
                const QString path = version + u'/' + relative;
                QDir().mkpath(QFileInfo(path).absolutePath());
                const QString &source = relative.endsWith(QStringLiteral(".wav"))
                                            ? waveFiles[i % kLinkSources]
                                            : plainFiles[i % kLinkSources];
                if (::link(QFile::encodeName(source).constData(),
                           QFile::encodeName(path).constData()) != 0)
                    qFatal("cannot link %s", qPrintable(path));
            }
        }
    }
    QString base() const { return dir.filePath(QStringLiteral("Backups")); }
};

inline const Backups &backups()
{
    static const Backups made;
    return made;
}

// Notes when a widget below `scope` (the scope included) last painted.
class PaintWatch : public QObject
{
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    // The first paint of `scope` or a widget inside it from now on.
    void watch(QWidget *scope)
    {
        m_scope = scope;
        m_painted = false;
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_scope) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && (widget == m_scope || m_scope->isAncestorOf(widget)))
                m_painted = true;
        }
        return false;
    }

private:
    QWidget *m_scope = nullptr;
    bool m_painted = false;
};

// The application over a fresh home whose backup folder is `backups()`, its window showing the
// BROWSE tab with the set's tree open.
// The application as a test host over `home`, which becomes its home and XDG folders.
inline std::unique_ptr<QuilloApp> appOverHome(const QTemporaryDir &home)
{
    for (const char *name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    return std::make_unique<QuilloApp>(QuilloApp::Options{
        .testHost = true, .settingsFile = home.filePath(QStringLiteral("settings.ini"))});
}

struct Tab {
    QTemporaryDir home;
    std::unique_ptr<QuilloApp> app;
    std::unique_ptr<MainWindow> window;

    Tab()
    {
        app = appOverHome(home);
        app->services().settings.setBackupBaseDirPath(backups().base());
        app->services().settings.setMainTab(MainTab::browse);
        window = std::make_unique<MainWindow>(app->services());
        window->resize(1400, 900);
        window->show();
        window->activateWindow();
        waitFor([&] { return view() && session().availableSets().size() == 1; });
        session().sidebar().toggleSetExpanded(true, session().availableSets().first().id);
        waitFor([&] { return sidebar()->indexOf(version(0).id()).isValid(); });
    }
    ~Tab()
    {
        window.reset();
        ModelWorkers::waitForProcessIdle(std::chrono::seconds(30));
        QCoreApplication::processEvents();
        app.reset();
    }

    // Runs the event loop until `done`; false when it took over 30 s.
    template <typename Done> static bool waitFor(Done done) { return waitForEvents(done); }
    // Lets every queued thing run.
    static void settle()
    {
        ModelWorkers::waitForProcessIdle(std::chrono::seconds(30));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    BrowseView *view() const
    {
        return qobject_cast<BrowseView *>(window->contentView()->currentScreen());
    }
    BrowseSessionViewModel &session() const { return app->services().browse; }
    BrowseSidebar *sidebar() const { return view()->sidebar(); }
    BackupVersion version(int index) const
    {
        return session().availableSets().first().versions.at(index);
    }
    VersionPanelList *list() const
    {
        VersionPanel *panel = view()->detailPane()->versionPanel();
        return panel ? panel->list() : nullptr;
    }
    bool treeComplete() const
    {
        return session().browser() && session().browser()->isTreeComplete();
    }

    void clickVersion(int index)
    {
        QListView *rows = sidebar()->listView();
        const QModelIndex row = sidebar()->indexOf(version(index).id());
        rows->scrollTo(row);
        const QPoint at = rows->visualRect(row).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, rows->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, rows->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(rows->viewport(), &press);
        QApplication::sendEvent(rows->viewport(), &release);
    }

    // Clicks version `index` and waits for its list's first painted rows.
    void showVersion(int index, PaintWatch &paints)
    {
        clickVersion(index);
        waitFor([&] {
            if (!list() || list()->model().rowCount() == 0)
                return false;
            if (!paints.painted()) {
                paints.watch(list()->listView()->viewport());
                return false;
            }
            return true;
        });
    }
};

inline double ms(Steady::duration total)
{
    return std::chrono::duration<double, std::milli>(total).count();
}

// The bytes the heap holds now.
inline std::size_t heapInUse()
{
    return ::mallinfo2().uordblks;
}

} // namespace quillo::bench
