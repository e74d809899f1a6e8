/*
 * Builds the page for one card and keeps it current as the view model, the settings and the stored
 * backups change. A state change goes through refreshState, which compares a short description of
 * the step with the last one, builds a new step widget when they differ and lets moveFocusInto
 * carry the keyboard focus across. The recent versions take another path: loadRecentVersions lists
 * them on a worker, applyVersions keeps them, and measure fetches their sizes on a worker as well.
 * Both jobs share one stop source, and their answers are dropped when the base folder has changed
 * meanwhile.
 */
#include "backup/ui/BackupCardPanel.h"

#include "backup/BackupRepository.h"
#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardHeader.h"
#include "backup/ui/BackupCardWidgets.h"
#include "backup/ui/BackupConfirmation.h"
#include "backup/ui/BackupOptions.h"
#include "backup/ui/BackupProgressSection.h"
#include "backup/ui/NewCardBanner.h"
#include "backup/ui/NextBackupBox.h"
#include "backup/ui/OutcomeBanner.h"
#include "backup/ui/RecentBackups.h"
#include "cards/CardRegistry.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/ScrollArea.h"
#include "design/components/SymbolView.h"
#include "design/windows/LogView.h"
#include "platform/FileManager.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

namespace {

// The URLs in list order stand for a version list when two are compared in applyVersions and
// measure. The order counts, and a change to another field of a version goes unnoticed.
QStringList urls(const QList<BackupVersion> &versions)
{
    QStringList list;
    for (const BackupVersion &version : versions)
        list << version.url;
    return list;
}

} // namespace

// The view model and the registry are held by reference and must outlive the panel, while the card
// and the hooks are kept by value.
BackupCardPanel::BackupCardPanel(const SDCard &card, BackupViewModel &vm, CardRegistry &cards,
                                 BackupCardHooks hooks, QWidget *parent)
    : QWidget(parent), m_card(card), m_vm(vm), m_cards(cards), m_hooks(std::move(hooks))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    holdControlsOnly(*scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    // The style sheet below selects the widget by this name; with another one it would lose its
    // transparent background.
    content->setObjectName(QStringLiteral("backupPanelContent"));
    // The panel paints the theme's background; the scroll area shows it through.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#backupPanelContent "
                       "{ background: transparent; }"));
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // Source line.
    auto *source = new QVBoxLayout;
    source->setSpacing(4);
    source->addWidget(new M8Label(QStringLiteral("Source"), true));
    auto *sourceRow = new QHBoxLayout;
    sourceRow->setSpacing(12);
    sourceRow->addWidget(
        new LineText(QStringLiteral("Backup from SD Card"),
                     {[] { return Theme::current().m8Typography().displayFont(); }, ink0()}));
    sourceRow->addStretch(1);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    if (vm.formerM8CardIDs().contains(cardID())) {
        auto *former =
            new M8Badge(QStringLiteral("WAS AN M8 CARD — M8 FILES MISSING"), M8Tone::warn);
        former->setToolTip(QStringLiteral(
            "The latest backup of this card is an M8 card. Older backups are kept."));
        badges->addWidget(former);
    }
    badges->addWidget(card.kind == SDCard::Kind::m8
                          ? new M8Badge(QStringLiteral("M8 TRACKER"), M8Tone::accent)
                          : new M8Badge(QStringLiteral("OTHER CARD"), M8Tone::neutral));
    badges->addWidget(new M8Badge(QStringLiteral("BACKUP SD"), M8Tone::neutral));
    sourceRow->addLayout(badges);
    source->addLayout(sourceRow);
    column->addLayout(source);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    m_main = new QVBoxLayout;
    m_main->setSpacing(16);
    columns->addLayout(m_main, 1);

    // Pending-edits note.
    auto *note = new LinkText(QString(), {[] {
                                              QFont font = mono(10, QFont::Bold, 1.2);
                                              font.setUnderline(true);
                                              return font;
                                          },
                                          [] { return Theme::current().m8AccentText(); }});
    note->setToolTip(QStringLiteral("Apply them on the Restore tab"));
    note->setCursor(Qt::PointingHandCursor);
    connect(note, &LinkText::clicked, this,
            [this] { m_vm.settings().setMainTab(MainTab::restore); });
    m_pendingNote = note;
    m_main->addWidget(note);

    m_header = new BackupCardHeader(*this);
    m_main->addWidget(m_header);
    if (m_hooks.firmwareBanner)
        m_main->addWidget(
            m_hooks.firmwareBanner(m_card, [this] { m_vm.run().requestBackup(m_card); }));
    // The area holds the current step with the helper line below it. The line goes in first and
    // stays, because refreshState finds the place for a new step by the line's index.
    m_stateArea = new QWidget(this);
    m_stateLayout = new QVBoxLayout(m_stateArea);
    m_stateLayout->setContentsMargins(0, 0, 0, 0);
    // Under the steps: the notice of a missing desktop helper.
    m_helperLine = new M8AnnouncedLine<WrappedText>(bodyText(QString(), ink(Texts::Colour::warn)));
    m_stateLayout->addWidget(m_helperLine);
    m_main->addWidget(m_stateArea);
    m_banner = new NewCardBanner(*this);
    m_main->addWidget(m_banner);
    // Outside the layout: it takes no room.
    m_namedLine = new M8AnnouncedLine<LineText>(monoLine(QString(), 9, ink0()), this);
    m_namedLine->setDrawn(false);
    m_options = new BackupOptions(*this);
    m_main->addWidget(m_options);

    m_ejectLine = new QWidget(this);
    auto *ejectRow = new QHBoxLayout(m_ejectLine);
    ejectRow->setContentsMargins(0, 0, 0, 0);
    ejectRow->setSpacing(6);
    ejectRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 10,
                                       ink(Texts::Colour::warn)));
    auto *ejectText =
        new M8AnnouncedLine<LineText>(monoLine(QString(), 9, ink(Texts::Colour::warn)));
    ejectRow->addWidget(ejectText, 1);
    m_ejectLine->setVisible(false);
    m_main->addWidget(m_ejectLine);
    connect(this, &BackupCardPanel::ejectErrorChanged, ejectText, [this, ejectText] {
        ejectText->showText(m_ejectError);
        m_ejectLine->setVisible(m_ejectError.has_value());
    });
    m_main->addStretch(1);

    auto *side = new QWidget(this);
    side->setFixedWidth(320);
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(12);
    sideColumn->addWidget(new M8Label(QStringLiteral("Next Backup"), true));
    m_nextBackup = new NextBackupBox(*this);
    sideColumn->addWidget(m_nextBackup);
    sideColumn->addWidget(new M8Label(QStringLiteral("Recent"), true));
    m_recent = new RecentBackups(*this);
    sideColumn->addWidget(m_recent);
    sideColumn->addStretch(1);
    columns->addWidget(side, 0, Qt::AlignTop);
    column->addLayout(columns, 1);

    // Both signals lead to the same refresh, because the idle button's title depends on the card's
    // backup info and not just on its state.
    connect(&vm, &BackupViewModel::cardStatesChanged, this, &BackupCardPanel::refreshState);
    connect(&vm, &BackupViewModel::cardBackupInfoChanged, this, &BackupCardPanel::refreshState);
    connect(&vm, &BackupViewModel::pendingEditsChanged, this,
            &BackupCardPanel::refreshPendingEdits);
    connect(&vm.settings(), &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupBaseDirPathKey)
            loadRecentVersions();
    });
    connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this,
            &BackupCardPanel::loadRecentVersions);
    // The signals tell of later changes, so the first state is fetched here. This has to come
    // after the layout is built: refreshState uses the options, the helper line and the state
    // layout without checking them.
    refreshPendingEdits();
    refreshState();
    loadRecentVersions();
}

void BackupCardPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
}

BackupCardPanel::~BackupCardPanel()
{
    // This runs before the members are destroyed, so a measurement under way is asked to stop
    // before m_workers, the first member to go, is torn down.
    m_loadStop.request_stop();
}

QString BackupCardPanel::setFolder() const
{
    return QDir(m_vm.settings().backupBaseURL()).filePath(m_card.setFolderName());
}

void BackupCardPanel::setEjectError(const std::optional<QString> &error)
{
    m_ejectError = error;
    Q_EMIT ejectErrorChanged();
}

void BackupCardPanel::eject()
{
    // Each try ends in its own outcome: a failure shows anew.
    setEjectError(std::nullopt);
    // The answer may arrive after another card was selected and this panel deleted. The watcher
    // therefore belongs to the view model, and the guarded pointer turns null with the panel,
    // which drops the message while the watcher still cleans itself up.
    QPointer<BackupCardPanel> self(this);
    auto *watcher = new QFutureWatcher<std::optional<QString>>(&m_vm);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, &m_vm, [self, watcher] {
        watcher->deleteLater();
        // A future can finish without a result, for instance when it was cancelled. Asking it for
        // one would be an error, so this counts as no message.
        const std::optional<QString> message =
            watcher->future().isValid() && watcher->future().resultCount() > 0
                ? watcher->future().result()
                : std::nullopt;
        if (self && message)
            self->setEjectError(message);
    });
    watcher->setFuture(m_cards.ejectCard(m_card));
}

void BackupCardPanel::refreshPendingEdits()
{
    const qsizetype count = m_vm.pendingEdits().value(cardID()).size();
    static_cast<LinkText *>(m_pendingNote)->setText(Texts::pendingEditsText(count));
    m_pendingNote->setVisible(count > 0);
}

void BackupCardPanel::showHelperNotice(const QString &text)
{
    // refreshState does the showing and also the clearing: a notice that arrives when the card is
    // no longer idle is wiped there before it is seen.
    m_helperNotice = text;
    refreshState();
}

void BackupCardPanel::tellCardNamed(const QString &name)
{
    // Emptied first, so that giving the same name twice still changes the line and does not look
    // like a repeat of what it already holds.
    m_namedLine->showText(std::nullopt);
    m_namedLine->showText(Texts::cardNamedText(name));
}

// The options and the helper line are brought up to date on every call; the step is rebuilt if
// what it shows has changed. The order matters there: facts about the old step and its focus are
// read first, the new step is built and shown beside it, the focus moves, and the old step is
// retired last.
void BackupCardPanel::refreshState()
{
    const CardState state = m_vm.cardState(cardID());
    m_options->setVisible(state.kind == CardState::Kind::idle);
    if (state.kind != CardState::Kind::idle)
        m_helperNotice.clear();
    // This comes before the comparison below, because a notice can appear while the step itself
    // stays the same and the function then returns early.
    m_helperLine->showText(m_helperNotice.isEmpty() ? std::nullopt
                                                    : std::optional<QString>(m_helperNotice));
    // What the step shows: the same is not built again, so a focus in it stays where it is.
    QStringList shown{QString::number(static_cast<int>(state.kind))};
    // Whatever a step shows from the state has to be listed here, or a change to it leaves the old
    // widget standing. Confirming and running add nothing: their widget stays for as long as the
    // kind does.
    switch (state.kind) {
    case CardState::Kind::idle:
        shown << Texts::backupButtonTitle(m_vm.cardBackupInfo().contains(cardID()));
        break;
    case CardState::Kind::autoBackupCountdown:
        shown << QString::number(state.start.time_since_epoch().count())
              << QString::number(state.end.time_since_epoch().count());
        break;
    case CardState::Kind::success:
    case CardState::Kind::failed:
    case CardState::Kind::cancelled:
        shown << state.message << m_vm.cardLogs().value(cardID());
        break;
    case CardState::Kind::confirming:
    case CardState::Kind::running:
        break;
    }
    if (shown == m_shownState)
        return;
    const bool made = m_shownState.isEmpty();
    // The first entry is the kind. A failed backup whose log grows from 3 to 4 lines differs as a
    // whole but not in this entry, so it is rebuilt as the same step, without being told again.
    const bool newStep = made || shown.first() != m_shownState.first();
    const bool afterConfirmation =
        !made &&
        m_shownState.first() == QString::number(static_cast<int>(CardState::Kind::confirming));
    m_shownState = shown;
    const KeyboardFocus::Place place = KeyboardFocus::placeIn(*m_stateArea);
    // A step that left the focus nowhere hands it on to the next one.
    const bool parked = m_focusParked && window()->focusWidget() == nullptr;
    // An outcome is told once, as it is reached: by its own appearance, or by the focus landing
    // on it (which reads it with its button); not again as its panel is made anew or its log grows.
    const bool told = newStep && !made && place.index < 0 && !parked;
    m_focusParked = false;
    QWidget *const old = m_step;
    m_step = new QWidget(m_stateArea);
    auto *stepLayout = new QVBoxLayout(m_step);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    BackupConfirmation *confirmation = nullptr;
    QWidget *target = nullptr;
    switch (state.kind) {
    case CardState::Kind::idle: {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *backup =
            new M8PrimaryButton(Texts::backupButtonTitle(m_vm.cardBackupInfo().contains(cardID())),
                                QStringLiteral("play.fill"), M8ButtonSize::lg);
        backup->setObjectName(QStringLiteral("backupButton"));
        connect(backup, &M8PrimaryButton::clicked, this,
                [this] { m_vm.run().requestBackup(m_card); });
        auto *history = new M8GhostButton(QStringLiteral("History"), QStringLiteral("folder"),
                                          M8ButtonSize::lg);
        history->setObjectName(QStringLiteral("historyButton"));
        connect(history, &M8GhostButton::clicked, this, [this] {
            // Worked out at the click, so it follows the current base folder. The callback keeps a
            // copy of it and a guarded pointer, because it may be called when the panel is gone.
            const QString folder = setFolder();
            auto unavailable = [panel = QPointer<BackupCardPanel>(this), folder] {
                if (panel)
                    panel->showHelperNotice(noFileManagerText(folder));
            };
            if (m_hooks.showFolder)
                m_hooks.showFolder(folder, unavailable);
            else
                showFolder(folder, unavailable);
        });
        auto *eject = new M8GhostButton(QStringLiteral("Eject"), QStringLiteral("eject.fill"),
                                        M8ButtonSize::lg);
        eject->setObjectName(QStringLiteral("ejectButton"));
        connect(eject, &M8GhostButton::clicked, this, &BackupCardPanel::eject);
        row->addWidget(backup);
        row->addWidget(history);
        row->addWidget(eject);
        row->addStretch(1);
        stepLayout->addLayout(row);
        break;
    }
    case CardState::Kind::confirming: {
        auto *content = new QVBoxLayout;
        confirmation = new BackupConfirmation(*this);
        content->addWidget(confirmation);
        stepLayout->addWidget(stateBox(content, 12));
        break;
    }
    case CardState::Kind::running: {
        auto *content = new QVBoxLayout;
        auto *progress = new BackupProgressSection(*this);
        // Confirmed by keys, the focus lands on the run's title, which reads it: the key that
        // confirmed, pressed again, cancels nothing, and Cancel is a deliberate Tab away. After
        // a countdown the focus put on its Cancel goes on to the run's.
        const bool titleReads = afterConfirmation && (place.index >= 0 || parked);
        // The start is told as the run is reached, unless the focus landing on the title reads
        // it; not again as the panel is made anew.
        if (newStep && !made && !titleReads)
            progress->tellStart();
        // Chosen by how the run was reached, whether or not there is a focus to move;
        // moveFocusInto decides that.
        target = afterConfirmation ? static_cast<QWidget *>(progress->titleStop())
                                   : progress->cancelButton();
        content->addWidget(progress);
        stepLayout->addWidget(stateBox(content, 16));
        break;
    }
    case CardState::Kind::autoBackupCountdown: {
        auto *content = new QVBoxLayout;
        auto *countdown = new BackupCountdownSection(*this, state.start, state.end);
        target = countdown->cancelButton();
        content->addWidget(countdown);
        stepLayout->addWidget(stateBox(content, 12));
        break;
    }
    case CardState::Kind::success:
    case CardState::Kind::failed:
    case CardState::Kind::cancelled: {
        auto *content = new QVBoxLayout;
        content->setSpacing(16);
        auto *banner = new OutcomeBanner(*this, state.message, state.kind);
        banner->setAnnounced(told);
        content->addWidget(banner);
        const QStringList log = m_vm.cardLogs().value(cardID());
        if (!log.isEmpty()) {
            auto *view = new LogView(log);
            view->setLogName(QStringLiteral("Backup log"));
            view->setMinimumHeight(100);
            content->addWidget(view, 1);
        }
        stepLayout->addWidget(stateBox(content, 16));
        break;
    }
    }
    // The new step shows beside the old one first, so that the focus goes straight from the
    // one to the other and never through the widgets around them as the old one hides.
    m_stateLayout->insertWidget(m_stateLayout->indexOf(m_helperLine), m_step);
    // Needed although the layout would show the widget too: the layout does so later, from the
    // event loop, while the next call already looks for controls that can take the focus.
    m_step->show();
    moveFocusInto(state.kind, newStep, place, parked, confirmation, target);
    // Comes after the focus has moved, as hiding a widget that has the focus makes Qt pass it on
    // by itself. At the first build there is no old step and old is null.
    KeyboardFocus::retire(m_retiredStep, old);
}

// Decides by where the focus was. A rebuilt step gets it back at the same place; a new one takes
// it if the old step had it or had parked it; a focus elsewhere on the page is left alone. If the
// new step has nothing able to take it, it is cleared and m_focusParked is set, so the next step
// can pick it up.
void BackupCardPanel::moveFocusInto(CardState::Kind step, bool newStep,
                                    const KeyboardFocus::Place &place, bool parked,
                                    BackupConfirmation *confirmation, QWidget *target)
{
    if (!newStep) {
        m_focusParked = parked;
        KeyboardFocus::restore({m_step, place.index, place.name});
        return;
    }
    if (step == CardState::Kind::autoBackupCountdown) {
        // A backup that starts by itself takes no focus: its countdown is told with how to stop
        // it. A focus in the step it replaces goes to its Cancel; a panel made for the countdown
        // shows it only once it is laid out.
        if (place.index < 0 && !parked)
            return;
        if (KeyboardFocus::moveInto(*m_step, target))
            return;
        // Tried once more when the event loop is reached again. The target is the timer's context,
        // so the call is dropped if the widget is deleted first; the checks skip a hidden target
        // and one that already has the focus.
        QTimer::singleShot(0, target, [target] {
            if (target->isVisible() && QApplication::focusWidget() != target)
                KeyboardFocus::focus(*target, Qt::OtherFocusReason);
        });
        return;
    }
    if (place.index < 0 && !parked)
        return;
    switch (step) {
    case CardState::Kind::confirming:
        // On Confirm, once it may be pressed.
        if (confirmation->takeFocus())
            return;
        break;
    case CardState::Kind::running:
        // On the run's title, or on its Cancel after a countdown.
        if (KeyboardFocus::moveInto(*m_step, target))
            return;
        break;
    default: {
        // A new step takes the focus to its main action, else to its first control.
        QWidget *main = nullptr;
        for (QWidget *stop : KeyboardFocus::tabStops(*m_step))
            if (!main && qobject_cast<M8PrimaryButton *>(stop))
                main = stop;
        if (KeyboardFocus::moveInto(*m_step, main))
            return;
    }
    }
    // Nowhere for now, rather than through the controls around the step as it goes.
    if (QWidget *focused = window()->focusWidget(); focused && m_stateArea->isAncestorOf(focused))
        focused->clearFocus();
    // The next refreshState reads this together with the window's focus widget: a user who has
    // since focused something else keeps that focus.
    m_focusParked = true;
}

void BackupCardPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel) && m_step) {
        if (auto *confirmation = m_step->findChild<BackupConfirmation *>();
            confirmation && confirmation->isVisible()) {
            // sendEvent delivers at once, and the key ends here. The confirmation has to accept
            // it, because Qt hands an ignored key press on to the parent widgets, which would
            // bring it back to this method.
            QCoreApplication::sendEvent(confirmation, event);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void BackupCardPanel::loadRecentVersions()
{
    // A stop source cannot be reset, so a new load needs a new one. The old one asks the earlier
    // listing or measurement, which shares it, to stop.
    m_loadStop.request_stop();
    m_loadStop = std::stop_source();
    const QString base = m_vm.settings().backupBaseURL();
    const QString setFolder = QDir::cleanPath(this->setFolder());
    m_workers.run(
        m_loadStop,
        [base, setFolder](std::stop_token) {
            QList<BackupVersion> versions;
            try {
                BackupRepository repository(base);
                for (const BackupSet &set : repository.listBackupSets())
                    if (QDir::cleanPath(set.rootURL) == setFolder) {
                        versions = set.versions;
                        break;
                    }
            } catch (...) {
                // An unreadable base folder lists no versions.
            }
            return versions;
        },
        [this, base](const QList<BackupVersion> &versions) { applyVersions(base, versions); });
}

void BackupCardPanel::applyVersions(const QString &base, const QList<BackupVersion> &versions)
{
    // The base folder was changed while the worker was listing, and these versions belong to the
    // old one. The change of the setting has started its own load.
    if (m_vm.settings().backupBaseURL() != base)
        return;
    // Same list as before: with sizes known nothing is left to do. Without them, for instance
    // because this load stopped the measurement of the last one, control goes on to measure again,
    // and no signal is sent for the unchanged list.
    if (urls(versions) == urls(m_recentVersions)) {
        if (!m_versionSizes.isEmpty())
            return;
    } else {
        // List and sizes change together before either signal goes out, so a listener does not see
        // new versions with the sizes of the old ones.
        m_recentVersions = versions;
        m_versionSizes.clear();
        Q_EMIT recentVersionsChanged();
        Q_EMIT versionSizesChanged();
    }
    if (!versions.isEmpty())
        measure(base, versions);
}

void BackupCardPanel::measure(const QString &base, const QList<BackupVersion> &versions)
{
    // A shorter list is taken whole. Of 14 versions, the first 10 are handed to the measurer.
    const QList<BackupVersion> newest = versions.mid(0, kMeasuredVersions);
    const auto measurer = m_hooks.measureSizes
                              ? m_hooks.measureSizes
                              : [](const QList<BackupVersion> &list, std::stop_token stop) {
                                    return BackupRepository::measureSizes(list, stop);
                                };
    m_workers.run(
        m_loadStop, [measurer, newest](std::stop_token stop) { return measurer(newest, stop); },
        [this, base, versions](const QHash<QString, qint64> &sizes) {
            // The check covers the whole list, not just the measured part: if even the oldest
            // version has gone meanwhile, the sizes are dropped, and the newer list starts its own
            // measurement.
            if (m_vm.settings().backupBaseURL() != base || urls(m_recentVersions) != urls(versions))
                return;
            m_versionSizes = sizes;
            Q_EMIT versionSizesChanged();
        });
}

} // namespace quillo
