/*
 * Runs the dialog in which staged edits are ticked, changed one by one, applied to the card or
 * discarded. The view model holds the queue, the ticks and the run's state; the sheet passes user
 * actions to it and redraws itself in refresh whenever the model or the operation lock signals a
 * change. Ticks go both ways: the mirror shows the model's selection in the list and hands back
 * selections made by assistive technology. While a run is applying, the sheet refuses to close and
 * the row actions do nothing. A sheet made by present owns its model and deletes itself on
 * closing.
 */
#include "edits/ui/PendingEditsSheet.h"

#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/AccessibleBridge.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/ListSelectionMirror.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Rule.h"
#include "edits/EditManifestStore.h"
#include "edits/apply/EditQueueViewModel.h"
#include "edits/ui/EditQueueListModel.h"
#include "edits/ui/EditRowDelegate.h"
#include "edits/ui/PendingEditsSheetStatusLine.h"
#include "edits/ui/PendingEditsSheetTexts.h"
#include "edits/ui/RenameEditSheet.h"
#include "platform/FileManager.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDir>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>

#include <functional>

namespace quillo {

namespace {

namespace SheetTexts = PendingEditsSheetTexts;

// Both halves of the style are closures that read the theme when called, so nothing of the current
// theme is stored. A `tracking` of 0 leaves the font's own letter spacing alone.
LineText::Style monoStyle(M8Theme::TextRole role, QFont::Weight weight,
                          QColor M8Theme::Palette::*colour, double tracking = 0)
{
    return {[role, weight, tracking] {
                QFont font =
                    Theme::current().m8Typography().monoFont(M8Theme::baseSize(role), weight);
                if (tracking > 0)
                    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
                return font;
            },
            [colour] { return Theme::current().m8Palette().*colour; }};
}

// The list of staged edits: its selection model shows the edits ticked to apply (the view makes
// no selection of its own), so assistive technology reads a ticked row as selected and its
// Toggle action ticks; Space ticks the current row and the menu key lists its buttons.
class StagedEditList : public QListView
{
public:
    // Entered, it is told as its current row taking the focus, in one event.
    StagedEditList()
    {
        // -1 stands for "no current row", as the list may take the focus while it is empty.
        tellFocusOnChild(*this,
                         [this] { return currentIndex().isValid() ? currentIndex().row() : -1; });
    }

    // Both callbacks may be left unset; the key then goes on to QListView as usual.
    std::function<void(const QModelIndex &)> onSpace;
    std::function<void(const QModelIndex &)> onMenu;

    void setModel(QAbstractItemModel *model) override
    {
        // The base call comes first: it connects the view's own handlers and installs the
        // selection model. On a reset the view thus drops its old current row before
        // keepCurrentRow looks for one.
        QListView::setModel(model);
        // Rows that arrive while it has the focus: the first becomes current, read as the
        // focus's.
        connect(model, &QAbstractItemModel::modelReset, this, &StagedEditList::keepCurrentRow);
        connect(model, &QAbstractItemModel::rowsInserted, this, &StagedEditList::keepCurrentRow);
    }

protected:
    // Qt makes a row current as a list takes the focus only the first time.
    void focusInEvent(QFocusEvent *event) override
    {
        // The base may choose a current row itself; keepCurrentRow then finds a valid index and
        // changes nothing. Focus by mouse is left out because the click picks its own row.
        QListView::focusInEvent(event);
        if (event->reason() != Qt::MouseFocusReason)
            keepCurrentRow();
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &,
                                                         const QEvent *) const override
    {
        // Clicks and arrow keys still move the current row, but never select. Without this a click
        // would change the selection behind the model's ticks, and the mirror would have to treat
        // it as a tick.
        return QItemSelectionModel::NoUpdate;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Only a bare Space ticks; with a modifier held it falls through to the view. The handled
        // keys return early so that QListView does not act on them a second time.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
            currentIndex().isValid() && onSpace) {
            onSpace(currentIndex());
            return;
        }
        if (KeyboardFocus::opensMenu(*event) && currentIndex().isValid() && onMenu) {
            onMenu(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }

private:
    void keepCurrentRow()
    {
        // Acts only with the focus, so rows arriving in the background move nothing. For example,
        // a focused empty list that gets three rows makes row 0 current; a list with a valid
        // current row keeps it. NoUpdate leaves the ticks untouched.
        if (hasFocus() && !currentIndex().isValid() && model()->rowCount() > 0)
            selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    }
};

// Empties a layout at any depth and deletes the widgets at once, so callers must drop pointers
// they kept to them. Widgets belong to the parent widget rather than to the layout, so deleting
// the layout alone would leave them on screen.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // A nested layout is its own layout item, so this deletes the inner layout too, once the
        // call above has emptied it.
        delete item;
    }
}

} // namespace

// Builds each widget once, including all the footer's buttons; refresh later only changes texts,
// visibility and enabled states, and rebuilds the banner and summary lines. `vm` is held by
// reference and must live as long as the sheet uses it.
PendingEditsSheet::PendingEditsSheet(EditQueueViewModel &vm, const QString &cardName,
                                     BackupNowRequest requestBackup, QWidget *parent)
    : QDialog(parent), m_vm(vm), m_cardName(cardName), m_requestBackup(std::move(requestBackup))
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Pending Edits"));
    setMinimumSize(560, 420);
    resize(680, 520);
    m_revealer = [](const QStringList &files, const QString &fallback) {
        revealItems(QDBusConnection::sessionBus(), files, fallback);
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 12);
    header->setSpacing(8);
    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(2);
    m_title = new M8Label(SheetTexts::headerTitle(cardName), true);
    titleBlock->addWidget(m_title, 0, Qt::AlignLeft);
    m_count = new LineText({}, {[] { return Theme::current().m8Typography().displayFont(); },
                                [] { return Theme::current().m8Palette().ink0; }});
    titleBlock->addWidget(m_count, 0, Qt::AlignLeft);
    header->addLayout(titleBlock, 1);
    m_scanning = new LineText(
        {}, monoStyle(M8Theme::TextRole::caption, QFont::Normal, &M8Theme::Palette::ink2, 0.8));
    header->addWidget(m_scanning);
    m_busy = new BusyIndicator;
    header->addWidget(m_busy);
    m_checkCard = new M8GhostButton(QStringLiteral("CHECK CARD"), {}, M8ButtonSize::md);
    m_checkCard->setToolTip(QStringLiteral(
        "Read every song on the card to see which ones use the samples being replaced"));
    // Goes straight to the model; the sheet shows the scan only when the model's changed signal
    // brings refresh round.
    connect(m_checkCard, &M8GhostButton::clicked, &vm, &EditQueueViewModel::scanCard);
    header->addWidget(m_checkCard);
    column->addLayout(header);
    column->addWidget(new M8Rule(Qt::Horizontal));

    // Result banner and check summary.
    m_banner = new QWidget;
    auto *bannerColumn = new QVBoxLayout(m_banner);
    bannerColumn->setContentsMargins(16, 8, 16, 8);
    bannerColumn->setSpacing(4);
    // The result's first line is told as it appears, and Tab reaches it.
    auto *headline = new PendingEditsSheetStatusLine({}, M8Tone::ok);
    headline->setTabStop(true);
    m_result = new M8AnnouncedLine<PendingEditsSheetStatusLine>(headline);
    bannerColumn->addWidget(m_result);
    // The lines after the headline have a layout of their own, so rebuildBanner can clear them
    // without deleting the headline, which lasts as long as the sheet.
    m_bannerLines = new QVBoxLayout;
    m_bannerLines->setSpacing(4);
    bannerColumn->addLayout(m_bannerLines);
    column->addWidget(m_banner);
    m_summary = new QWidget;
    m_summaryLines = new QVBoxLayout(m_summary);
    m_summaryLines->setContentsMargins(16, 8, 16, 8);
    m_summaryLines->setSpacing(0);
    column->addWidget(m_summary);
    column->addWidget(new M8Rule(Qt::Horizontal));

    // The list of edits, or its empty state.
    m_listArea = new QStackedWidget;
    m_listModel = new EditQueueListModel(vm, this);
    m_delegate = new EditRowDelegate(*m_listModel, this);
    auto *list = new StagedEditList;
    list->onSpace = [this](const QModelIndex &index) {
        // The row is turned into an id and looked up again, as the list model and the queue are
        // separate objects; an id that is no longer staged does nothing.
        if (const EditEntry *edit = entry(index.data(EditQueueListModel::kIdRole).toUuid()))
            toggleSelection(*edit);
    };
    list->onMenu = [this](const QModelIndex &index) { openRowMenu(index); };
    m_list = list;
    m_list->setAccessibleName(QStringLiteral("Staged edits"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Reaches the override in StagedEditList, since setModel is virtual. It also gives the view
    // its selection model, so it has to come before the mirror is made.
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(m_delegate);
    // Several rows must be able to be selected at once to show several ticks; selectionCommand
    // keeps this mode from reacting to clicks.
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setMouseTracking(true);
    m_list->setResizeMode(QListView::Adjust);
    // Lays the rows out 50 at a time, returning to the event loop in between: 120 edits take
    // passes of 50, 50 and 20, so a long queue does not hold up the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(50);
    connect(m_delegate, &EditRowDelegate::triggered, this, &PendingEditsSheet::runRowAction);
    // The list's selection model shows the ticked edits. A selection the sheet did not mirror
    // is assistive technology ticking or unticking rows.
    m_mirror = new ListSelectionMirror(
        *m_list,
        [this] {
            // Goes by the list's rows, not by the ticked ids, so an id without a row marks
            // nothing.
            ListSelectionMirror::Marks ticked;
            for (int row = 0; row < m_listModel->rowCount(); ++row) {
                const QModelIndex index = m_listModel->index(row);
                if (m_vm.selection().contains(index.data(EditQueueListModel::kIdRole).toUuid()))
                    ticked.selected.select(index, index);
            }
            return ticked;
        },
        [this](const QItemSelection &) {
            // The ticks are frozen during a run, just as in toggleSelection.
            if (m_vm.isApplying())
                return;
            // The change passed in is ignored and the whole selection read instead. With A and B
            // ticked and C added from outside, the model is given {A, B, C}, so it cannot drift
            // from what the list shows.
            QSet<QUuid> ticked;
            for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes())
                ticked.insert(index.data(EditQueueListModel::kIdRole).toUuid());
            m_vm.setSelection(ticked);
        });
    m_listArea->addWidget(m_list);
    auto *emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(0, 24, 0, 24);
    m_empty = new LineText(QStringLiteral("NO PENDING EDITS"),
                           {[] {
                                QFont font = Theme::current().m8Typography().font(
                                    M8Theme::TextRole::small, QFont::Normal);
                                font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
                                return font;
                            },
                            [] { return Theme::current().m8Palette().ink3; }});
    emptyColumn->addWidget(m_empty, 0, Qt::AlignHCenter | Qt::AlignTop);
    emptyColumn->addStretch(1);
    // The order of the two pages matters: the list is page 0 and this one page 1, the numbers
    // refresh and showsEmptyState use.
    m_listArea->addWidget(emptyPage);
    column->addWidget(m_listArea, 1);
    column->addWidget(new M8Rule(Qt::Horizontal));

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    footer->setSpacing(12);
    m_discardAll = new M8GhostButton(QStringLiteral("DISCARD ALL"), {}, M8ButtonSize::md);
    connect(m_discardAll, &M8GhostButton::clicked, this, &PendingEditsSheet::showDiscardAllConfirm);
    footer->addWidget(m_discardAll);
    footer->addStretch(1);
    m_selection = new LineText(
        {}, monoStyle(M8Theme::TextRole::caption, QFont::Normal, &M8Theme::Palette::ink2, 0.8));
    footer->addWidget(m_selection);
    footer->addStretch(1);
    m_cancel = new M8GhostButton(QStringLiteral("CANCEL"), {}, M8ButtonSize::md);
    // CANCEL, CLOSE and DONE all end in reject, so its check for a running apply covers each of
    // them.
    connect(m_cancel, &M8GhostButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_cancel);
    m_apply = new M8PrimaryButton(QStringLiteral("APPLY SELECTED"), {}, M8ButtonSize::md);
    connect(m_apply, &M8PrimaryButton::clicked, this, &PendingEditsSheet::showApplyConfirm);
    footer->addWidget(m_apply);
    m_close = new M8GhostButton(QStringLiteral("CLOSE"), {}, M8ButtonSize::md);
    connect(m_close, &M8GhostButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_close);
    m_backupNow = new M8PrimaryButton(QStringLiteral("BACKUP NOW"), {}, M8ButtonSize::md);
    connect(m_backupNow, &M8PrimaryButton::clicked, this, &PendingEditsSheet::backupNow);
    footer->addWidget(m_backupNow);
    m_done = new M8PrimaryButton(QStringLiteral("DONE"), {}, M8ButtonSize::md);
    connect(m_done, &M8PrimaryButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_done);
    column->addLayout(footer);

    connect(&vm, &EditQueueViewModel::changed, this, &PendingEditsSheet::refresh);
    // The lock can change while the queue does not, so its signal has to bring refresh round as
    // well.
    connect(&vm.lock(), &OperationLock::activeVolumeUUIDsChanged, this,
            &PendingEditsSheet::refresh);
    connect(&Theme::current(), &Theme::changed, this, [this] {
        // A theme can change the fonts, so the rows are laid out again and not just repainted;
        // update redraws the background from paintEvent.
        m_list->doItemsLayout();
        update();
    });
    // Has to stay last: refresh touches the widgets, the mirror and the list model made above.
    refresh();
}

PendingEditsSheet::~PendingEditsSheet() = default;

// Makes the model and the sheet, opens the sheet window-modal and returns at once. The sheet is
// deleted when it closes, so a caller that keeps the pointer has to watch for that.
PendingEditsSheet *PendingEditsSheet::present(const EditManifestStore *store,
                                              const QString &setFolderName, const SDCard &card,
                                              AppSettings &settings, const ConfirmIdentity &probe,
                                              OperationLock &lock, BackupNowRequest requestBackup,
                                              QWidget *parent)
{
    EditQueueViewModel::Options options;
    options.lock = &lock;
    options.dependencies = EditApplier::standardDependencies(settings.defaults());
    // An empty `probe` keeps the standard volume check; a given one replaces that check alone.
    if (probe)
        options.dependencies.validateVolume = probe;
    auto *model = new EditQueueViewModel(store, setFolderName, card, card.mountPath,
                                         settings.rsyncPath(), std::move(options));
    auto *sheet =
        new PendingEditsSheet(*model, settings.cardName(card), std::move(requestBackup), parent);
    // The sheet's constructor needs the model, so the model is made first and gets its parent only
    // now. From here on it is deleted together with the sheet.
    model->setParent(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

// Searches the queue by id and returns null if the edit is gone. The pointer leads into the
// model's own list, so use it at once and do not keep it across a change of the queue.
const EditEntry *PendingEditsSheet::entry(const QUuid &id) const
{
    for (const EditEntry &edit : m_vm.edits()) {
        if (edit.id == id)
            return &edit;
    }
    return nullptr;
}

void PendingEditsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loads on the first show only. Later show events, such as after the window was minimised,
    // must not read the queue again.
    if (!m_loaded) {
        m_loaded = true;
        m_vm.reload(true);
    }
}

// Escape and the closing buttons arrive here. During a run the call is dropped, so the sheet and
// the model it may own outlive the run.
void PendingEditsSheet::reject()
{
    if (m_vm.isApplying())
        return;
    QDialog::reject();
}

void PendingEditsSheet::closeEvent(QCloseEvent *event)
{
    // The window's own close button comes this way; ignoring the event keeps the window open until
    // the run has ended.
    if (m_vm.isApplying()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Brings the whole sheet in line with the model. It runs on every change signal and so has to be
// repeatable; only m_wasApplying carries anything from one call to the next. The order counts: the
// list page and the closing buttons are set before the focus moves to them, and APPLY SELECTED is
// hidden after.
void PendingEditsSheet::refresh()
{
    const EditQueueViewModel &vm = m_vm;
    m_count->setText(SheetTexts::stagedCount(vm.edits().size()));
    m_scanning->setText(SheetTexts::scanning(vm.scannedFileCount()));
    m_scanning->setVisible(vm.isScanning());
    m_busy->setVisible(vm.isLoading() || vm.isScanning());
    // Checking the card is offered only if at least one edit overwrites a file; without one there
    // are no replaced samples to look for in songs.
    m_checkCard->setVisible(
        std::any_of(vm.edits().cbegin(), vm.edits().cend(),
                    [](const EditEntry &e) { return e.mode == EditMode::overwrite; }));
    m_checkCard->setEnabled(!vm.isScanning() && !vm.isLoading() && !vm.isApplying());
    rebuildSummary();
    // An empty queue that is still loading stays on the list page, so "NO PENDING EDITS" does not
    // appear before the answer is known.
    m_listArea->setCurrentIndex(vm.edits().isEmpty() && !vm.isLoading() ? 1 : 0);

    const SheetTexts::Footer footer = SheetTexts::footer(vm, bool(m_requestBackup));
    m_discardAll->setEnabled(footer.discardEnabled);
    m_selection->setText(SheetTexts::selectionCount(vm.selection().size(), vm.edits().size()));
    // Copies the model's ticks into the list, whichever way they were changed.
    m_mirror->mirror();
    // The footer shows one of three button groups. `applyRow` is worked out here but used only
    // further down, after the focus has left APPLY SELECTED.
    const bool applyRow = footer.buttons == SheetTexts::Footer::Buttons::cancelAndApply;
    const bool backupRow = footer.buttons == SheetTexts::Footer::Buttons::closeAndBackup;
    m_close->setVisible(backupRow);
    m_backupNow->setVisible(backupRow);
    m_backupNow->setEnabled(footer.backupEnabled);
    m_backupNow->setToolTip(footer.backupTooltip);
    m_done->setVisible(footer.buttons == SheetTexts::Footer::Buttons::done);

    // A run that emptied the list takes the focused APPLY SELECTED away: the focus goes straight
    // to the button that closes the sheet, before the result is told beside it. The question
    // that started the run closes now, handing the keys to that button or back to APPLY SELECTED.
    const bool ended = m_wasApplying && !vm.isApplying();
    // Stored for the next call, so a run's end is seen once: applying before and not now gives
    // `ended`, and the following refresh finds false on both sides.
    m_wasApplying = vm.isApplying();
    if (ended && showsEmptyState() && isVisible()) {
        // DONE or CLOSE, whichever the footer now shows. If it still shows the apply group,
        // neither is visible and the focus stays where it is.
        QWidget *closing = m_done->isVisible() ? static_cast<QWidget *>(m_done) : m_close;
        if (closing->isVisible())
            KeyboardFocus::focus(*closing, Qt::OtherFocusReason);
    }
    if (ended && m_applyConfirm)
        m_applyConfirm->close();
    m_cancel->setVisible(applyRow);
    m_cancel->setEnabled(footer.cancelEnabled);
    m_apply->setVisible(applyRow);
    // The fallback keeps the button from losing its title when the footer gives none.
    m_apply->setTitle(footer.applyTitle.isEmpty() ? QStringLiteral("APPLY SELECTED")
                                                  : footer.applyTitle);
    // On while applying, so that it keeps the focus it has: off, it would pass it on to a row
    // the run takes away. Its press does nothing meanwhile.
    m_apply->setEnabled(footer.applyEnabled || vm.isApplying());
    m_apply->setToolTip(footer.applyTooltip);
    rebuildBanner();
}

// Shows the last run's result: the first line in the lasting headline widget, the others in lines
// made anew at each call. Without a result the banner is hidden and its old lines are gone.
void PendingEditsSheet::rebuildBanner()
{
    clearLayout(m_bannerLines);
    // The button was among the lines just deleted, so the pointer must not outlast them.
    m_reveal = nullptr;
    const std::optional<EditQueueViewModel::ApplyResult> &result = m_vm.lastApplyResult();
    QList<SheetTexts::BannerLine> lines;
    if (result)
        lines = SheetTexts::resultBanner(*result, m_cardName);
    m_banner->setVisible(result.has_value());
    // The same result again is not told again.
    if (!lines.isEmpty() && !lines.constFirst().keptCopies) {
        const SheetTexts::BannerLine headline = lines.takeFirst();
        m_result->line()->setTone(headline.line.tone);
        m_result->showText(SheetTexts::spokenLine(headline.line.text));
        // Drawn with its mark; told and read without it.
        m_result->line()->setText(headline.line.text);
    } else {
        m_result->showText(std::nullopt);
    }
    if (!result)
        return;
    for (const SheetTexts::BannerLine &line : std::as_const(lines)) {
        auto *status = new PendingEditsSheetStatusLine(line.line.text, line.line.tone);
        if (!line.keptCopies) {
            m_bannerLines->addWidget(status);
            continue;
        }
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(status, 1);
        m_reveal =
            new M8GhostButton(QStringLiteral("REVEAL IN FILE MANAGER"), {}, M8ButtonSize::sm);
        const QStringList kept = result->keptCopies;
        // cleanPath drops a trailing slash, so the parts join with a single one: base
        // "/data/sets/" and root name "Mine" give "/data/sets/Mine/Replaced". Without a store the
        // fallback folder is empty.
        const QString folder = m_vm.store()
                                   ? QDir::cleanPath(m_vm.store()->baseURL()) + u'/' +
                                         m_vm.backupRootName() + QStringLiteral("/Replaced")
                                   : QString();
        // Kept in members because the button's slot takes no arguments; they always match the
        // button made last.
        m_revealFiles = kept;
        m_revealFolder = folder;
        connect(m_reveal, &M8GhostButton::clicked, this, &PendingEditsSheet::revealKeptCopies);
        row->addWidget(m_reveal);
        // Adds a nested layout, which is why clearLayout has to go down into inner layouts.
        m_bannerLines->addLayout(row);
    }
}

void PendingEditsSheet::revealKeptCopies()
{
    // Without kept files nothing opens, not even the fallback folder.
    if (!m_revealFiles.isEmpty())
        m_revealer(m_revealFiles, m_revealFolder);
}

// Rebuilds the summary from the model's state. An access problem takes precedence over the
// ordinary line, so at most one line is shown, and with neither the whole area is hidden.
void PendingEditsSheet::rebuildSummary()
{
    clearLayout(m_summaryLines);
    const SheetTexts::Summary summary = SheetTexts::checkSummary(m_vm);
    m_summary->setVisible(summary.access || summary.line);
    if (summary.access) {
        // No settings pane to open here: the box keeps its title and the remedy.
        m_summaryLines->addWidget(
            new PendingEditsSheetStatusLine(SheetTexts::accessBox(*summary.access), M8Tone::err));
    } else if (summary.line) {
        auto *line = new PendingEditsSheetStatusLine(summary.line->text, summary.line->tone);
        line->setToolTip(summary.line->tooltip);
        m_summaryLines->addWidget(line);
    }
}

QString PendingEditsSheet::titleText() const
{
    return m_title->caption();
}

QString PendingEditsSheet::countText() const
{
    return m_count->text();
}

QString PendingEditsSheet::selectionText() const
{
    return m_selection->text();
}

QString PendingEditsSheet::scanningText() const
{
    // isVisibleTo asks whether the text would show if the sheet did, so the answer is also right
    // before the sheet is opened.
    return m_scanning->isVisibleTo(this) ? m_scanning->text() : QString();
}

QStringList PendingEditsSheet::bannerTexts() const
{
    QStringList texts;
    // The search goes through all depths and so also finds lines inside the kept-copies row. The
    // headline widget outlives its result, so it counts only while its wrapper is not hidden.
    for (const auto *line : m_banner->findChildren<PendingEditsSheetStatusLine *>())
        if (line != m_result->line() || !m_result->isHidden())
            texts.append(line->text());
    return m_banner->isVisibleTo(this) ? texts : QStringList();
}

QStringList PendingEditsSheet::summaryTexts() const
{
    QStringList texts;
    // Needs no check for visibility: rebuildSummary deletes the old lines, so an empty summary has
    // none to find.
    for (const auto *line : m_summary->findChildren<PendingEditsSheetStatusLine *>())
        texts.append(line->text());
    return texts;
}

bool PendingEditsSheet::showsEmptyState() const
{
    // Reads the page refresh chose, so within refresh it is valid only after that step.
    return m_listArea->currentIndex() == 1;
}

// The one way in for both the buttons drawn in a row and the entries of its menu. The id is looked
// up at this moment, so an action on an edit that has meanwhile left the queue does nothing.
void PendingEditsSheet::runRowAction(EditRowDelegate::Action action, const QUuid &id)
{
    const EditEntry *edit = entry(id);
    if (!edit)
        return;
    switch (action) {
    case EditRowDelegate::Action::toggleSelection:
        toggleSelection(*edit);
        break;
    case EditRowDelegate::Action::keepCopy:
        keepCopyAndReplace(*edit);
        break;
    case EditRowDelegate::Action::saveAsNew:
        saveEditAsNew(*edit);
        break;
    case EditRowDelegate::Action::rename:
        beginRename(*edit);
        break;
    case EditRowDelegate::Action::retry:
        retryEdit(*edit);
        break;
    // Changes nothing in the queue, so the sheet has nothing to do.
    case EditRowDelegate::Action::moreSongs:
        break;
    }
}

QMenu *PendingEditsSheet::rowMenu() const
{
    return m_rowMenu;
}

// Builds the menu from the buttons the delegate lays out for this row, so the keyboard gets the
// same titles and enabled states as the mouse.
void PendingEditsSheet::openRowMenu(const QModelIndex &index)
{
    if (m_rowMenu)
        m_rowMenu->close();
    // The entries capture the id, not the index: rows can move or go while the menu is open.
    const QUuid id = index.data(EditQueueListModel::kIdRole).toUuid();
    const QRect rect = m_list->visualRect(index);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The box is the row's Space; the songs' list is read in the row.
    for (const EditRowDelegate::Button &button : m_delegate->geometry(index.row(), rect).buttons) {
        if (button.action == EditRowDelegate::Action::toggleSelection ||
            button.action == EditRowDelegate::Action::moreSongs)
            continue;
        QAction *item = menu->addAction(button.title);
        item->setEnabled(button.enabled);
        item->setToolTip(button.tooltip);
        connect(item, &QAction::triggered, this,
                [this, id, action = button.action] { runRowAction(action, id); });
    }
    if (menu->isEmpty()) {
        // Deleted by hand, because a menu that was never shown is never closed, and so
        // WA_DeleteOnClose would not take effect.
        delete menu;
        return;
    }
    m_rowMenu = menu;
    m_list->scrollTo(index);
    KeyboardFocus::popUpByKey(*menu, m_list->viewport()->mapToGlobal(rect.bottomLeft()));
}

void PendingEditsSheet::toggleSelection(const EditEntry &edit)
{
    if (m_vm.isApplying())
        return;
    // Works on a copy and hands the whole set back. remove returns false for an id that was not
    // there: from {A, B}, toggling B gives {A}, toggling C gives {A, B, C}.
    QSet<QUuid> selection = m_vm.selection();
    if (!selection.remove(edit.id))
        selection.insert(edit.id);
    m_vm.setSelection(selection);
}

void PendingEditsSheet::keepCopyAndReplace(const EditEntry &edit)
{
    // The check stands in the action itself, so it holds whether the call came from a row's button
    // or from a menu entry.
    if (!m_vm.isApplying())
        m_vm.keepCopyAndReplace(edit);
}

void PendingEditsSheet::saveEditAsNew(const EditEntry &edit)
{
    if (!m_vm.isApplying())
        m_vm.saveAsNew(edit.id);
}

void PendingEditsSheet::beginRename(const EditEntry &edit)
{
    // Only one rename sheet at a time: a second request leaves the open one as it is.
    if (m_vm.isApplying() || m_rename)
        return;
    m_rename = new RenameEditSheet(m_vm, edit.id, edit.targetRelativePath, this);
    m_rename->setAttribute(Qt::WA_DeleteOnClose);
    m_rename->open();
}

void PendingEditsSheet::retryEdit(const EditEntry &edit)
{
    // Only this edit goes again; the selection stays as the user left it.
    if (!m_vm.isApplying())
        m_vm.retry(edit.id);
}

// Asks before applying, with a message made from the queue and the ticks as they are on opening. A
// second press while the question is open does nothing.
void PendingEditsSheet::showApplyConfirm()
{
    if (m_applyConfirm || m_vm.isApplying())
        return;
    // The member lets refresh close the dialog when the run ends; the local pointer below is what
    // the dialog's own handlers capture.
    m_applyConfirm =
        new M8ConfirmDialog(QStringLiteral("Apply pending edits?"),
                            SheetTexts::applyConfirmMessage(m_vm.edits(), m_vm.selection()),
                            QStringLiteral("Apply"), QStringLiteral("Cancel"), this);
    M8ConfirmDialog *dialog = m_applyConfirm;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The question stays while the run it started goes on, its Apply keeping the focus as
    // "APPLYING…" (pressed again, it does nothing), and closes as the run ends: the keys go
    // straight to where the run leaves them, not through APPLY SELECTED first.
    connect(dialog, &M8ConfirmDialog::cancelled, dialog, [this, dialog] {
        // Cancelling closes the question only while nothing runs; once the run has begun, refresh
        // closes it.
        if (!m_vm.isApplying())
            dialog->close();
    });
    connect(dialog, &M8ConfirmDialog::confirmed, this, [this, dialog] {
        if (m_vm.isApplying())
            return;
        m_vm.apply();
        // If no run is under way after apply, there may be no end of a run for refresh to notice,
        // so the dialog is closed here instead of being left open.
        if (!m_vm.isApplying()) {
            dialog->close();
            return;
        }
        dialog->confirmButton()->setTitle(QStringLiteral("APPLYING\u2026"));
        dialog->cancelButton()->setEnabled(false);
    });
    dialog->open();
}

void PendingEditsSheet::showDiscardAllConfirm()
{
    // One question at a time, as with applying; the number of edits in its text is the one at
    // opening.
    if (m_discardConfirm)
        return;
    m_discardConfirm = new M8ConfirmDialog(
        QStringLiteral("Discard all edits?"), SheetTexts::discardAllMessage(m_vm.edits().size()),
        QStringLiteral("Discard All"), QStringLiteral("Cancel"), this);
    M8ConfirmDialog *dialog = m_discardConfirm;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &M8ConfirmDialog::cancelled, dialog, &QWidget::close);
    // The model finishes the discarding even when the sheet has closed by then.
    connect(dialog, &M8ConfirmDialog::confirmed, this, [this, dialog] {
        // Closing first is fine although the dialog deletes itself: Qt puts that deletion off
        // until control is back in the event loop, so this handler can finish.
        dialog->close();
        m_vm.discardAll();
    });
    dialog->open();
}

void PendingEditsSheet::backupNow()
{
    // The card and the callback are copied before reject, which may close the sheet for good; the
    // request below then reads nothing from the sheet.
    const SDCard card = m_vm.card();
    const BackupNowRequest requestBackup = m_requestBackup;
    reject();
    if (requestBackup)
        requestBackup(card);
}

void PendingEditsSheet::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // The background is read from the theme at each paint, so the update after a theme change is
    // enough to recolour it.
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
