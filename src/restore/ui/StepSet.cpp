/*
 * Shows the backup sets as clickable cards and keeps them in step with the view model, the cards
 * and the staged edits. Model signals and finished recounts lead to sync(), which reduces the
 * current state to one RowFacts per set and rebuilds the rows only when those differ from the ones
 * shown. Pending counts take a slower path: refreshPendingCounts() reads them on a worker, and the
 * result returns through m_pending and another sync(). A click hands the set to the view model,
 * while APPLY opens a sheet whose closing starts a recount.
 */
#include "restore/ui/StepSet.h"

#include "cards/CardRegistry.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/CountText.h"
#include "core/DateText.h"
#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Prompt.h"
#include "design/components/M8SelectCard.h"
#include "design/components/ScrollArea.h"
#include "edits/EditManifestStore.h"
#include "edits/PendingEdits.h"
#include "edits/ui/PendingEditsSheet.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/RestoreUiParts.h"

#include <QBoxLayout>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace quillo {

using RestoreUi::monoText;
using Role = M8Theme::TextRole;

namespace {

// The rising bars at a set row's end; accent when the set is chosen.
class VersionBars : public QWidget
{
public:
    VersionBars(int versions, bool selected)
        : m_bars(StepSet::versionBars(versions)), m_selected(selected)
    {
        setFixedSize(46, 18);
        // The row counts the versions in words.
        markAsDecoration(*this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const qsizetype n = m_bars.size();
        // Right-aligns the bars, each 3 wide with a gap of 2 between neighbours: 3 bars take 3 * 3
        // + 2 * 2 = 13 and start at x = 46 - 13 = 33. The step of 5 below is one bar plus one gap.
        double x = width() - (n * 3.0 + (n - 1) * 2.0);
        for (const StepSet::Bar &bar : m_bars) {
            // Looked up at each paint rather than stored, so a repaint after a theme change uses
            // the new colours.
            QColor fill =
                m_selected ? Theme::current().m8Accent() : Theme::current().m8Palette().ink3;
            if (!m_selected)
                fill.setAlphaF(fill.alphaF() * bar.opacity);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(x, height() - bar.height, 3, bar.height), 1.5, 1.5);
            x += 5;
        }
    }

private:
    QList<StepSet::Bar> m_bars;
    bool m_selected;
};

// The last 8 characters of a disk id, the whole id when shorter.
QString idTail(const QString &id)
{
    return id.right(8);
}

} // namespace

QList<StepSet::Bar> StepSet::versionBars(int versions)
{
    // The lower bound keeps n from being a zero divisor. A set without versions therefore gets the
    // same bars as a set with one: a single bar, 18 high at full opacity.
    const int n = std::min(std::max(versions, 1), 12);
    QList<Bar> bars;
    for (int i = 0; i < n; ++i) {
        // Bar i gets the share (i + 1) / n. Three versions give heights 6, 12 and 18 with
        // opacities of about 0.33, 0.67 and 1. The floors matter for long histories: with 12 bars
        // the first would be 1.5 high at about 0.08 and is raised to 4 and 0.14.
        const double q = double(i + 1) / n;
        bars.append({std::max(18 * q, 4.0), std::max(q, 0.14)});
    }
    return bars;
}

StepSet::StepSet(RestoreViewModel &vm, CardRegistry &cards, PendingEdits &pendingEdits,
                 QWidget *parent)
    : StepPage(parent), m_vm(vm), m_cards(cards), m_pendingEdits(pendingEdits)
{
    // Called on a worker thread, so it captures nothing of the step and makes its own store object
    // from the folder path it is given.
    pendingReader = [](const QString &base, const QString &set) {
        return EditManifestStore(base).pendingEdits(set);
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new M8Prompt(QStringLiteral(
        "Pick the backup set to restore from. Each set groups versions of one source device.")));

    // The pages must go in in the order of State (loading, empty, list): state() casts the page
    // index to the enum and sync() casts the other way.
    m_pages = new QStackedWidget;
    m_pages->addWidget(RestoreUi::loadingRow(QStringLiteral("Loading backup sets…")));
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    // Where the focus goes once the sets load empty; it reads where it looked.
    m_noSets = RestoreUi::displayText(QStringLiteral("NO BACKUPS FOUND"), &M8Theme::Palette::ink0);
    m_noSets->setTabStop(true);
    emptyColumn->addWidget(m_noSets, 0, Qt::AlignHCenter);
    m_emptyPath =
        monoText({}, Role::micro, QFont::Normal, &M8Theme::Palette::ink2, Qt::ElideMiddle);
    emptyColumn->addWidget(m_emptyPath, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_pages->addWidget(empty);

    auto *scroll = new ScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    holdControlsOnly(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    // This stretch stays the last item: sync() inserts rows before it and stops clearing when one
    // item is left.
    m_rows->addStretch(1);
    scroll->setWidget(list);
    // setWidget() turns the fill on: the step's ground shows through the list.
    list->setAutoFillBackground(false);
    m_pages->addWidget(scroll);
    column->addWidget(m_pages, 1);

    connect(&vm, &RestoreViewModel::isLoadingSetsChanged, this, &StepSet::sync);
    for (auto signal :
         {&RestoreSelection::selectedTargetChanged, &RestoreSelection::selectedSetChanged})
        connect(&vm.selection(), signal, this, &StepSet::sync);
    connect(&vm, &RestoreViewModel::availableSetsChanged, this, &StepSet::setsListed);
    connect(&cards, &CardRegistry::cardStateChanged, this, &StepSet::sync);
    connect(&cards, &CardRegistry::detectedCardsChanged, this, &StepSet::sync);
    // Only while the wizard is here: a replaced step lives on until its deferred delete.
    connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this,
            [this](const QString &) {
                if (m_vm.step().kind == RestoreViewModel::Step::Kind::selectSet)
                    m_vm.loadSets();
            });
    sync();
}

StepSet::State StepSet::state() const
{
    return static_cast<State>(m_pages->currentIndex());
}

QString StepSet::emptyText() const
{
    return m_emptyPath->text();
}

void StepSet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The recount below covers the sets listed at that moment; if a later listing brings other
    // names, setsListed() starts another.
    m_vm.loadSets();
    refreshPendingCounts();
}

void StepSet::setsListed()
{
    QStringList names;
    for (const BackupSet &set : m_vm.availableSets())
        names.append(set.folderName);
    // Names are compared in order, so a reordered list is recounted too. A hidden step skips this,
    // because showEvent() recounts anyway.
    if (names != m_countedNames && isVisible())
        refreshPendingCounts();
    sync();
}

void StepSet::refreshPendingCounts()
{
    const QList<BackupSet> sets = m_vm.availableSets();
    m_countedNames.clear();
    for (const BackupSet &set : sets)
        m_countedNames.append(set.folderName);
    // Raised before the early return as well, so a worker still running cannot bring back counts
    // that were just cleared. If recount 4 ends after 5 has started, 4 no longer equals
    // m_countGeneration and its result is dropped.
    const quint64 generation = ++m_countGeneration;
    EditManifestStore *store = m_pendingEdits.store();
    if (sets.isEmpty() || !store) {
        m_pending.clear();
        ++m_appliedCounts;
        sync();
        return;
    }
    // The worker's input is copied into locals here on the GUI thread; the job must not read the
    // step's members, which can change while it runs.
    const QString base = store->baseURL();
    const auto read = pendingReader;
    const QStringList names = m_countedNames;
    m_workers.run(
        [read, base, names](std::stop_token) {
            QHash<QString, int> counts;
            for (const QString &name : names) {
                try {
                    const qsizetype count = read(base, name).size();
                    // Only sets with edits get an entry, as sync() takes a missing name as 0. The
                    // try block is inside the loop, so one failing set leaves the other counts
                    // intact.
                    if (count > 0)
                        counts.insert(name, int(count));
                } catch (...) {
                    // an unreadable manifest counts as none
                }
            }
            return counts;
        },
        [this, generation](const QHash<QString, int> &counts) {
            // An older recount that ends late must not replace fresher counts.
            if (generation != m_countGeneration)
                return;
            m_pending = counts;
            ++m_appliedCounts;
            sync();
        });
}

PendingEditsSheet *StepSet::pendingSheet() const
{
    return m_sheet;
}

void StepSet::openPendingQueue(const BackupSet &set)
{
    const std::optional<SDCard> &target = m_vm.selection().selectedTarget();
    // Needs a target card and allows one sheet at a time. m_sheet is a QPointer, so it becomes
    // null once the sheet is deleted and APPLY works again.
    if (!target || m_sheet)
        return;
    m_sheet =
        PendingEditsSheet::present(m_pendingEdits.store(), set.folderName, *target, m_vm.settings(),
                                   m_cards.identityCheck(), m_cards.operationLock(), nullptr, this);
    // finished is emitted for accept and reject alike, so the badges are recounted whichever way
    // the sheet closes.
    connect(m_sheet, &QDialog::finished, this, [this] { refreshPendingCounts(); });
}

// Works from the models' current state alone, so any signal may call it, repeatedly and in any
// order. Loading wins over empty: while sets load, even an empty list shows the loading line and
// not NO BACKUPS FOUND.
void StepSet::sync()
{
    // Shown once the rows are made: the focus waiting on the loading line goes to the first.
    const State shown = m_vm.isLoadingSets()             ? State::loading
                        : m_vm.availableSets().isEmpty() ? State::empty
                                                         : State::list;
    m_emptyPath->setText(QStringLiteral("No backups found in ") +
                         QDir::toNativeSeparators(m_vm.settings().backupBaseURL()));
    if (m_noSets->accessibleDescription() != m_emptyPath->text())
        m_noSets->setAccessibleDescription(m_emptyPath->text());

    const std::optional<SDCard> &target = m_vm.selection().selectedTarget();
    const std::optional<BackupSet> &chosen = m_vm.selection().selectedSet();
    const QSet<QString> inProgress = m_cards.runningBackupSetNames();
    QList<RowFacts> facts;
    // MATCH is a text test on the folder name: a target id ending in 1A2B3C4D marks each set whose
    // folder name contains these 8 characters. Without a target no set matches.
    for (const BackupSet &set : m_vm.availableSets())
        facts.append({set, m_vm.settings().backupSetLabel(set.folderName),
                      chosen && chosen->id == set.id,
                      target && set.folderName.contains(idTail(target->diskUtilUUID)),
                      inProgress.contains(set.folderName), m_pending.value(set.folderName, 0)});
    // Rows that would show the same stay as they are, and the focus on them.
    if (facts == m_shownFacts) {
        // The page can change although the rows do not, for instance when a reload ends with the
        // same sets.
        RestoreUi::showPage(*m_pages, int(shown));
        return;
    }
    // Must be stored before the rows are built, since the loop below reads m_shownFacts.
    m_shownFacts = std::move(facts);

    // The focused row's place (its card or its APPLY) goes to the same set's new row.
    std::optional<std::pair<qsizetype, bool>> focusedRow;
    const qsizetype rowsBefore = m_rowViews.size();
    for (qsizetype i = 0; i < m_rowViews.size(); ++i) {
        const RowView &view = m_rowViews.at(i);
        if (view.card && view.card->hasFocus())
            focusedRow = {i, false};
        else if (view.apply && view.apply->hasFocus())
            focusedRow = {i, true};
    }
    QList<QWidget *> old;
    // takeAt() hands over the layout item but leaves its widget alive, so the item is deleted here
    // and the widget is kept for dropRows(). The last item is the stretch.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        old.append(item->widget());
        delete item;
    }
    m_rowViews.clear();
    // A pick that moves the wizard on leaves the next step to take the focus, else the same
    // set's new row takes it.
    const auto dropOld = qScopeGuard([&] {
        // The guard fires when sync() returns, after the loop has made the new rows. It holds old,
        // focusedRow and shown by reference, so they must stay declared before it to be still
        // alive then.
        std::function<QWidget *()> successor;
        if (focusedRow)
            successor = [this, place = *focusedRow, rowsBefore]() -> QWidget * {
                // The focus is carried over by index, which is used only while the row count is
                // unchanged. With 4 rows before and 5 now, index 2 could be another set, so no
                // successor is given.
                if (m_rowViews.size() != rowsBefore)
                    return nullptr;
                const RowView &view = m_rowViews.at(place.first);
                // Rows made by a later sync show on a later turn.
                view.card->show();
                // If the set has no pending edits any more, its APPLY button is gone and the card
                // takes the focus instead.
                return place.second && view.apply ? static_cast<QWidget *>(view.apply) : view.card;
            };
        RestoreUi::dropRows(*this, old, std::move(successor));
        RestoreUi::showPage(*m_pages, int(shown));
    });
    int index = 0;
    for (const RowFacts &shows : std::as_const(m_shownFacts)) {
        const BackupSet &set = shows.set;
        const std::optional<QString> &label = shows.label;
        const bool selected = shows.selected;
        const int pending = shows.pending;
        RowView view;
        view.title = label.value_or(set.folderName);
        view.hasVersions = !set.versions.isEmpty();
        if (shows.match)
            view.badges.append(QStringLiteral("MATCH"));
        if (shows.inProgress)
            view.badges.append(QStringLiteral("BACKUP IN PROGRESS"));
        if (pending > 0)
            view.badges.append(QString::number(pending) + QStringLiteral(" PENDING"));

        // The whole card wide: the version bars at its trailing edge.
        auto *content = new RestoreUi::FullWidthContent;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(3);
        auto *title = new QHBoxLayout;
        title->setSpacing(6);
        title->addWidget(RestoreUi::bodyText(view.title, &M8Theme::Palette::ink0));
        for (const QString &badge : view.badges)
            title->addWidget(
                new M8Badge(badge, badge == QLatin1String("MATCH") ? M8Tone::ok : M8Tone::warn));
        title->addStretch(1);
        lines->addLayout(title);
        if (label)
            lines->addWidget(
                monoText(set.folderName, Role::micro, QFont::Normal, &M8Theme::Palette::ink2));
        auto *versionLine = new QHBoxLayout;
        versionLine->setSpacing(8);
        view.versionLine = view.hasVersions
                               ? countText(set.versions.size(), QStringLiteral("version"))
                               : QStringLiteral("NO COMPLETED BACKUP YET");
        versionLine->addWidget(
            monoText(view.versionLine, Role::micro, QFont::Normal, &M8Theme::Palette::ink2));
        // The first version is taken as the latest, so the list has to come newest first.
        // hasVersions is tested before first(), which must not be called on an empty list.
        if (view.hasVersions && set.versions.first().date) {
            const QString latest =
                QStringLiteral("· Latest: ") + abbreviatedDateTimeText(*set.versions.first().date);
            versionLine->addWidget(
                monoText(latest, Role::micro, QFont::Normal, &M8Theme::Palette::ink2));
            view.versionLine += QLatin1Char(' ') + latest;
        }
        versionLine->addStretch(1);
        lines->addLayout(versionLine);
        row->addLayout(lines, 1);
        if (pending > 0) {
            view.apply = new M8GhostButton(QStringLiteral("APPLY ") + QString::number(pending), {},
                                           M8ButtonSize::sm);
            view.apply->setToolTip(QStringLiteral(
                "Apply this backup's staged edits to the selected target card — trims are "
                "non-destructive (saveAsNew default; overwrite still asks for confirmation)"));
            // The set is captured by value: shows refers into m_shownFacts, which the next rebuild
            // replaces.
            connect(view.apply, &M8GhostButton::clicked, this,
                    [this, set] { openPendingQueue(set); });
            row->addWidget(view.apply);
        }
        row->addWidget(new VersionBars(int(set.versions.size()), selected), 0, Qt::AlignBottom);

        view.card = new M8SelectCard(content, 14);
        view.card->setSelected(selected);
        if (!view.hasVersions) {
            view.opacity = 0.55;
            view.toolTip = QStringLiteral("This backup has no completed version yet.");
            auto *dim = new QGraphicsOpacityEffect(view.card);
            dim->setOpacity(view.opacity);
            view.card->setGraphicsEffect(dim);
        }
        view.card->setToolTip(view.toolTip);
        // The dimmed card of a set without versions still receives clicks, so the check here is
        // what keeps such a set from being chosen.
        connect(view.card, &M8SelectCard::clicked, this, [this, set] {
            if (!set.versions.isEmpty())
                m_vm.selectSet(set);
        });
        // Inserting at index keeps the rows in the order of the sets and ahead of the stretch.
        m_rows->insertWidget(index++, view.card);
        m_rowViews.append(view);
    }
}

} // namespace quillo
