#pragma once

#include "app/BugReportSheet.h"
#include "backup/BackupViewModel.h"
#include "backup/CompactProgressInfo.h"
#include "backup/CompactProgressSubject.h"
#include "backup/ui/CompactProgressView.h"
#include "core/MainTab.h"
#include "core/OperationLock.h"
#include "core/SDCard.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/RestoreView.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>
#include <set>
#include <utility>

class QStackedLayout;
class QVBoxLayout;

namespace quillo {

class LineText;
class M8TitleBar;
template <class Line> class M8AnnouncedLine;
class PendingCounts;
class SettingsView;
struct AppServices;

// The main window's content: onboarding when due, else the compact progress strip while the
// window is shrunk to it, else the title bar over the selected tab's screen. Keeps the pending
// edit counts of the backup sets fresh, follows the running operations for the tab marks and the
// strip, and shows the problem-report sheet while one is requested. GUI thread.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    enum class Shown { onboarding, compact, main };

    static constexpr QSize kMinimumSize{960, 600};

    explicit ContentView(AppServices &services, QWidget *parent = nullptr);
    ~ContentView() override;

    // ---- rules over plain values ------------------------------------------------------------
    // (card id, card name) of each detected card whose state is running, in card order; the name
    // is the set's label when it has a non-empty one, else the volume name.
    static QList<std::pair<QString, QString>>
    runningBackups(const QList<SDCard> &cards, const QHash<QString, CardState> &states,
                   const QMap<QString, QString> &labels);
    // The restore target's name while a restore runs: its label, its volume name, or "SD card"
    // without a target.
    static std::optional<QString> restoringCardName(const RestoreViewModel::Step &step,
                                                    const std::optional<SDCard> &target,
                                                    const QMap<QString, QString> &labels);
    static std::set<MainTab> runningTabs(bool backupRuns, bool restoreRuns,
                                         const OperationLock::ActiveKinds &leases);
    static std::set<MainTab> badgedTabs(const QMap<QString, int> &pendingCounts,
                                        const QList<SDCard> &cards,
                                        const QHash<QString, BackupFreshness> &freshness);
    // Sets with pending edits whose card is not detected, by name (localized, case-insensitive,
    // stable).
    static QList<RestoreView::PendingSet> disconnectedPending(const QMap<QString, int> &counts,
                                                              const QList<SDCard> &cards);

    // ---- derived from the models ------------------------------------------------------------
    QList<CompactProgressSubject> activeSubjects() const;
    CompactProgressInfo compactInfo(const CompactProgressSubject &subject) const;
    std::set<MainTab> runningTabs() const;
    std::set<MainTab> badgedTabs() const;
    QList<RestoreView::PendingSet> disconnectedPending() const;

    Shown shown() const { return m_shown; }
    M8TitleBar *titleBar() const { return m_titleBar; }
    // The selected tab's screen; nullptr while onboarding or the strip is shown.
    QWidget *currentScreen() const { return m_screen; }
    CompactProgressView *compactView() const { return m_compactView; }
    BugReportSheet *bugReportSheet() const { return m_sheet; }
    PendingCounts &pendingCounts() const { return *m_pendingCounts; }
    // "Card NAME connected" or "… removed", told as a card comes or goes; hidden until then.
    M8AnnouncedLine<LineText> *cardLine() const { return m_cardLine; }
    // The settings screen of the SETTINGS tab's menus (read when that screen is made).
    void setMainMenu(QMenuBar *menuBar);

    // Collapses the window to the strip of the first running operation.
    void showOnlyProgress();
    // Counts the pending edits of the browse sets and the detected cards' sets again.
    void refreshPendingCounts();
    // The backup folder setting changed: rebase the edit store and reload what depends on it.
    void backupFolderChanged();

Q_SIGNALS:
    // The newest pending-count refresh was published and the backup model told.
    void pendingCountsRefreshed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateRoot();
    void showTab(MainTab tab);
    // The focus to the shown screen's first control.
    void focusScreen();
    void updateMarks();
    void updateCompactInfo();
    void followSubjects();
    void offerShowOnlyProgress();
    void cancelCompact(const CompactProgressSubject &subject);
    void bugReportRequestChanged();
    void settingChanged(const QString &key);
    void refreshIfChanged();
    // Tells the cards that came and went since the last change of the detected cards.
    void tellCardChanges();
    // A card named since its arrival was told goes by its name in the told line from then on.
    void renameToldCards();
    // The focused control went away (a card's controls with the card): the screen's first stop.
    void focusLiveStop();

    AppServices &m_services;
    PendingCounts *m_pendingCounts;
    QStackedLayout *m_stack;
    QWidget *m_mainPage;
    QVBoxLayout *m_mainLayout;
    M8TitleBar *m_titleBar;
    M8AnnouncedLine<LineText> *m_cardLine;
    QPointer<QWidget> m_onboarding;
    QPointer<CompactProgressView> m_compactView;
    QPointer<QWidget> m_screen;
    QPointer<BugReportSheet> m_sheet;
    QPointer<QMenuBar> m_menuBar;
    Shown m_shown = Shown::main;
    bool m_onboardingDone = false;
    bool m_shownOnce = false;
    bool m_applyingLogin = false;
    QList<CompactProgressSubject> m_subjects;
    QStringList m_countedSetNames;
    QStringList m_countedCardIDs;
    // The detected cards' names by ID; none before the first scan has ended.
    std::optional<QMap<QString, QString>> m_toldCards;
    // What the card line told last: each card's ID, whether it came, and its name.
    struct ToldCard {
        QString id;
        bool connected = false;
        QString name;
    };
    QList<ToldCard> m_toldLine;
    static QString toldCardsText(const QList<ToldCard> &cards);
};

} // namespace quillo
