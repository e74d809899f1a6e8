/*
 * Shows the pending edits of one backup set as a list beside a detail pane, and carries out the
 * actions chosen there. The selection belongs to BrowsePendingEdits: clicks, keys and actions set
 * it there, and sync() and syncDetail() draw the panel from it. Disk lookups go to m_workers, and
 * their results, like the answers of checkMacSource(), come back through callbacks. The answers
 * about sources are kept in m_backupSources and m_macSourceGone, which decide the warning and the
 * actions offered. Edits are passed around by id and looked up again before use, since one may go
 * while a menu or a check is pending.
 */
#include "browse/ui/PendingEditsPanel.h"

#include "browse/BrowseSessionViewModel.h"
#include "browse/MacAddService.h"
#include "browse/ui/ChangeTargetSheet.h"
#include "browse/ui/PendingEditPreview.h"
#include "browse/ui/PendingEditRowView.h"
#include "browse/ui/PendingEditRowsModel.h"
#include "core/AppSettings.h"
#include "core/CountText.h"
#include "design/AccessibleBridge.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/ListSelectionMirror.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8Label.h"
#include "design/components/M8Rule.h"
#include "design/components/PaletteBand.h"
#include "design/components/WrappedText.h"
#include "edits/PendingEditRow.h"
#include "edits/staging/StagingFolders.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>

#include <algorithm>
#include <utility>

namespace quillo {

namespace {

constexpr int kEditsPadding = 18;

// Gives a function instead of a colour, so the palette is read at each call and a changed theme is
// picked up.
std::function<QColor()> panelInk(QColor M8Theme::Palette::*colour)
{
    return [colour] { return Theme::current().m8Palette().*colour; };
}

std::function<QFont()> panelMono(double base, QFont::Weight weight)
{
    return [base, weight] { return Theme::current().m8Typography().monoFont(base, weight); };
}

// A box padded on every side around one widget.
QWidget *padded(QWidget *content, int left, int top, int right, int bottom)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(content);
    return box;
}

// The focusable list: the arrow keys, Home and End move the session's selection; every other key,
// and the arrows of an empty list, pass on to the views around it. Entered, it tells its current
// line as focused. Its selection model only shows the
// session's selection (PendingEditsPanel::sync).
class PendingEditList : public QListView
{
public:
    explicit PendingEditList(PendingEditsPanel &panel) : m_panel(panel)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the view measure one line and use that height for all. This holds because
        // PendingEditRowView::sizeHint() does not look at the index.
        setUniformItemSizes(true);
        setContextMenuPolicy(Qt::CustomContextMenu);
        viewport()->setAutoFillBackground(false);
        tellFocusOnChild(*this,
                         [this] { return currentIndex().isValid() ? currentIndex().row() : -1; });
    }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &,
                                                         const QEvent *) const override
    {
        // Keeps the view from changing its selection model on clicks and keys. A click reaches the
        // session through rowClicked instead, and the mirror then shows the result.
        return QItemSelectionModel::NoUpdate;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // The step is -1 for Up, 1 for Down and 0 for other keys, so moveSelection() is called for
        // the two arrows only.
        const int step = event->key() == Qt::Key_Up ? -1 : (event->key() == Qt::Key_Down ? 1 : 0);
        const bool edge = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
        if (event->modifiers() == Qt::NoModifier &&
            ((step != 0 && m_panel.moveSelection(step)) ||
             (edge && m_panel.selectEnd(event->key() == Qt::Key_End)))) {
            event->accept();
            return;
        }
        // An ignored key event goes on to the parent widget. QListView's own key handling is not
        // called, so typing letters does not search the list.
        event->ignore();
    }

private:
    PendingEditsPanel &m_panel;
};

} // namespace

// Builds the list column and the detail, connects them and fills them with a first sync(). The
// count of focus requests is taken over as already seen, so a request made before the panel
// existed is not answered late.
PendingEditsPanel::PendingEditsPanel(BrowsePendingEdits &edits, BackupSet set,
                                     std::shared_ptr<EditManifestStore> editStore,
                                     AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_edits(edits), m_session(edits.session()), m_set(std::move(set)),
      m_editStore(std::move(editStore)), m_settings(settings),
      m_seenFocusRequests(m_session.focusRequestCount())
{
    // Decided once, here. When the session cannot open the editor, m_openInEditor stays empty, and
    // actions() passes that on when it asks for the list of actions.
    if (m_session.canOpenSampleEditor()) {
        m_openInEditor = [this](const PendingEditOpening &opening) {
            m_session.openSampleEditor(PendingEditOpenings::editorRequest(
                opening, m_set, m_editStore,
                PendingEditOpenings::editorBrowser(opening, m_session)));
        };
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *listColumn = new QWidget;
    auto *column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_listColumn = column;
    // This stretch at index 0 and the one added last are switched on and off by sync(). Whatever
    // is added to the column has to go between them.
    column->addStretch(0);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kEditsPadding, 10, kEditsPadding, 10);
    headerRow->setSpacing(8);
    headerRow->addWidget(new M8Label(QStringLiteral("Pending Edits"), true));
    m_count =
        new LineText(QString(), {panelMono(11, QFont::Normal), panelInk(&M8Theme::Palette::ink2)});
    headerRow->addWidget(m_count);
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(PaletteBand::rule());
    // Nothing to see: the header shows what it tells.
    m_opened = new M8Announcement;
    m_opened->setFixedHeight(0);
    m_opened->hide();
    column->addWidget(m_opened);

    // An error's text is the session's, shown whole as it is.
    m_error = new WrappedText(QString(), {[] {
                                              return Theme::current().m8Typography().font(
                                                  M8Theme::TextRole::caption, QFont::Normal);
                                          },
                                          panelInk(&M8Theme::Palette::err)});
    // The box is what gets hidden, not the text in it, so the padding disappears together with the
    // message.
    m_errorBox = padded(m_error, kEditsPadding, kEditsPadding, kEditsPadding, kEditsPadding);
    column->addWidget(m_errorBox);

    auto *nothing = new LineText(kNothingStaged,
                                 {panelMono(10, QFont::Normal), panelInk(&M8Theme::Palette::ink3)});
    m_nothingBox = padded(nothing, kEditsPadding, kEditsPadding, kEditsPadding, kEditsPadding);
    column->addWidget(m_nothingBox);

    m_list = new PendingEditList(*this);
    m_list->setAccessibleName(QStringLiteral("Pending edits"));
    // Has to be made before the panel connects itself to pendingEditsChanged and
    // playingURLChanged. Qt calls receivers in the order they were connected, so the model has its
    // new rows by the time the panel's own sync() looks for one.
    m_rowsModel = new PendingEditRowsModel(m_edits, this);
    m_list->setModel(m_rowsModel);
    m_rowView = new PendingEditRowView(m_list, m_rowsModel);
    column->addWidget(m_list, 1);
    // Without rows the column is only as tall as its texts, centred beside the detail.
    column->addStretch(0);
    row->addWidget(listColumn, 1);

    row->addWidget(new M8Rule(Qt::Vertical));

    m_detail = new QStackedWidget;
    m_detail->setFixedWidth(kDetailWidth);
    auto *placeholderText = new LineText(
        kSelectAnEdit, {panelMono(10, QFont::Normal), panelInk(&M8Theme::Palette::ink3)});
    m_placeholder = new QWidget;
    m_placeholder->setAutoFillBackground(true);
    auto *placeholderColumn = new QVBoxLayout(m_placeholder);
    placeholderColumn->addStretch(1);
    placeholderColumn->addWidget(placeholderText, 0, Qt::AlignHCenter);
    placeholderColumn->addStretch(1);
    m_preview = new PendingEditPreview;
    m_detail->addWidget(m_placeholder);
    m_detail->addWidget(m_preview);
    row->addWidget(m_detail);

    // The widget's palette holds a copy of the colour, so it is set once now and again whenever
    // the theme changes.
    const auto colour = [this] {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        QPalette pane = m_placeholder->palette();
        pane.setColor(QPalette::Window, p.bg1);
        m_placeholder->setPalette(pane);
    };
    colour();
    connect(&Theme::current(), &Theme::changed, this, colour);

    connect(m_rowView, &PendingEditRowView::rowClicked, this, [this](const QModelIndex &index) {
        if (const PendingEditRowsModel::Item *item = m_rowsModel->item(index))
            selectRow(item->row.id);
    });
    connect(m_rowView, &PendingEditRowView::playClicked, this, [this](const QModelIndex &index) {
        if (const PendingEditRowsModel::Item *item = m_rowsModel->item(index))
            playRow(item->row.id);
    });
    // A selection the panel did not make is assistive technology choosing a line: a click.
    // The list's selection model shows the selected edit, current too, so assistive technology
    // reads the line as selected and hears the selection move.
    m_mirror = new ListSelectionMirror(
        *m_list,
        [this] {
            const std::optional<QUuid> &id = m_edits.selectedPendingID();
            // Without a selected edit, or with one that has no row, the mirror is given an invalid
            // index.
            return ListSelectionMirror::row(id ? m_rowsModel->indexOf(*id) : QModelIndex());
        },
        ListSelectionMirror::firstRow([this](const QModelIndex &index) {
            if (const PendingEditRowsModel::Item *item = m_rowsModel->item(index))
                selectRow(item->row.id);
        }));
    m_mirror->setCurrentFollowsFocus(true);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A click below the last line gives an invalid index, for which item() returns null, and
        // no menu opens.
        const PendingEditRowsModel::Item *item = m_rowsModel->item(m_list->indexAt(at));
        if (!item)
            return;
        QMenu *menu = contextMenu(item->row.id, this);
        // The menu's parent is the panel. Without this attribute each closed menu would live on
        // until the panel goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // popup() returns at once, so the edits may change while the menu is open; runAction()
        // checks the edit again for that reason. The point is in the coordinates of the viewport,
        // not of the list.
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_preview, &PendingEditPreview::playRequested, this, &PendingEditsPanel::playSelected);
    connect(m_preview, &PendingEditPreview::actionTriggered, this,
            [this](PendingEditAction::Kind kind) {
                // Acts on the edit the preview is showing, whatever the selection is by then.
                if (m_preview->shown())
                    runAction(m_preview->shown()->entry.id, kind);
            });
    connect(&m_edits, &BrowsePendingEdits::pendingEditsChanged, this, &PendingEditsPanel::sync);
    connect(&m_session, &BrowseSessionViewModel::focusRequestChanged, this,
            &PendingEditsPanel::focusRequested);
    connect(&m_session.audition(), &BrowseAudition::playingURLChanged, this,
            &PendingEditsPanel::syncDetail);
    // The signals report later changes only, so the state at the start is read here.
    sync();
}

PendingEditsPanel::~PendingEditsPanel()
{
    // The focus change of a closing window reaches nothing of the panel.
    m_mirror->setCurrentFollowsFocus(false);
    // The jobs started by this class work on copies of the set and the entries and do not touch
    // the panel's members from their thread. New jobs must keep to that.
    m_workers.requestStop();
}

void PendingEditsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The set's edits are read again each time a panel for it takes its place.
    if (!m_reloaded) {
        m_reloaded = true;
        // The pane took the sidebar's place without the focus: it is told, with what it lists,
        // once the newest reload has published the edits (sync).
        m_tellOnRead = true;
        // Called after m_tellOnRead is set, since the sync() that follows the reload looks at that
        // flag.
        m_edits.reloadPendingEdits(m_editStore);
    }
}

void PendingEditsPanel::tellOpened()
{
    // Its reload overtook the one that would have chosen the first edit.
    const QList<PendingEditRow> &rows = m_edits.pendingRows();
    // An empty list has no first row, so it is left without a selection.
    if (!m_edits.selectedPendingID() && !rows.isEmpty())
        m_edits.setSelectedPendingID(rows.first().id);
    const std::optional<QString> &error = m_edits.pendingError();
    // An error takes the place of the count. The namespace is written out because the member
    // countText() would otherwise hide the function.
    m_opened->setText(QStringLiteral("Pending Edits, ") +
                      (error ? *error : quillo::countText(rows.size(), QStringLiteral("edit"))));
    m_opened->show();
}

void PendingEditsPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Told once: showing the pane again does not tell it again.
    m_tellOnRead = false;
    m_opened->hide();
}

QString PendingEditsPanel::countText() const
{
    return m_count->text();
}

QString PendingEditsPanel::errorText() const
{
    // isHidden() tells whether the box itself was hidden, so the answer is the same before the
    // panel has appeared on screen; isVisible() would be false until then.
    return m_errorBox->isHidden() ? QString() : m_error->text();
}

QWidget *PendingEditsPanel::errorLine() const
{
    return m_error;
}

QStringList PendingEditsPanel::lineTexts() const
{
    QStringList lines;
    // Gives one text for each line in the order of the list, such as "TRIM /Samples/kick.wav".
    for (const PendingEditRowsModel::Item &item : m_rowsModel->items())
        lines.append(rawValue(item.row.kind) + u' ' + item.row.target);
    return lines;
}

ChangeTargetSheet *PendingEditsPanel::changeTargetSheet() const
{
    // Null while no sheet is open, because beginRetarget() clears the pointer when the sheet
    // finishes.
    return m_changeTarget.data();
}

M8ConfirmDialog *PendingEditsPanel::discardDialog() const
{
    return m_discardDialog.data();
}

bool PendingEditsPanel::showsNothingStaged() const
{
    return !m_nothingBox->isHidden();
}

bool PendingEditsPanel::showsSelectAnEdit() const
{
    return m_detail->currentWidget() == m_placeholder;
}

// Draws everything from the current edits: texts and boxes first, then the checks of the sources,
// the selection in the list and the detail. It can run as often as the edits change, so whatever
// is added here must bear being repeated.
void PendingEditsPanel::sync()
{
    const QList<PendingEditRow> &rows = m_edits.pendingRows();
    m_count->setText(QString::number(rows.size()));
    const std::optional<QString> &error = m_edits.pendingError();
    m_error->setText(error.value_or(QString()));
    m_errorBox->setHidden(!error);
    m_nothingBox->setHidden(!rows.isEmpty());
    m_list->setHidden(rows.isEmpty());
    // With no rows both outer stretches get 1 and centre the texts. With rows they get 0 and the
    // list, which has a stretch of 1 itself, takes the free height.
    const int around = rows.isEmpty() ? 1 : 0;
    m_listColumn->setStretch(0, around);
    m_listColumn->setStretch(m_listColumn->count() - 1, around);
    // Versions rotate and files go: the sources are looked at again with every change.
    refreshBackupSources();
    // The check runs again only when the selection changes.
    if (!m_checkedSelection || *m_checkedSelection != m_edits.selectedPendingID()) {
        // Noted before the check starts, so another sync() with the same selection does not ask
        // again.
        m_checkedSelection = m_edits.selectedPendingID();
        checkSelectedMacSource();
    }
    // Looks up the row of the selected edit in m_rowsModel, so the model must have taken in the
    // change already.
    m_mirror->mirror();
    syncDetail();
    // All three must hold: an opening still to be told, a panel that can be seen, and no reading
    // under way. While one fails the flag stays set, and a later sync() tries again.
    if (m_tellOnRead && isVisible() && !m_edits.isReadingPendingEdits()) {
        // Cleared first, because tellOpened() may set the selection; a sync() caused by that must
        // not tell the opening a second time.
        m_tellOnRead = false;
        tellOpened();
    }
}

void PendingEditsPanel::focusRequested()
{
    const int count = m_session.focusRequestCount();
    if (count == m_seenFocusRequests)
        return;
    // Stored before the request is looked at. One for another place, or one that finds no rows, is
    // used up as well and does not pull the focus over when rows arrive later.
    m_seenFocusRequests = count;
    if (m_session.focusRequest() != BrowseFocusRequest::list || m_edits.pendingRows().isEmpty())
        return;
    if (!m_edits.selectedPendingID())
        m_edits.setSelectedPendingID(m_edits.pendingRows().first().id);
    // The focus on its edit tells the pane; the opening's line would say it twice.
    m_tellOnRead = false;
    m_list->setFocus(Qt::OtherFocusReason);
}

// Needs both the selected entry and its row, and shows the placeholder if either is absent. It
// also runs alone when the player changes or a check of the sources brings news, because the play
// button, the warning and the actions depend on those.
void PendingEditsPanel::syncDetail()
{
    const std::optional<EditEntry> entry = m_edits.selectedPendingEntry();
    const QList<PendingEditRow> &rows = m_edits.pendingRows();
    const auto row = entry
                         ? std::find_if(rows.cbegin(), rows.cend(),
                                        [&](const PendingEditRow &r) { return r.id == entry->id; })
                         : rows.cend();
    if (!entry || row == rows.cend()) {
        m_detail->setCurrentWidget(m_placeholder);
        return;
    }
    PendingEditPreview::Shown shown;
    shown.row = *row;
    shown.entry = *entry;
    shown.stagedURL = m_edits.stagedURL(entry->id);
    shown.sourceExists = sourceExists(*entry);
    // Tests for a staged file first: two empty optionals compare equal, and an edit without a file
    // would count as playing when nothing plays.
    shown.isPlaying = shown.stagedURL && m_session.audition().playingURL() == shown.stagedURL;
    shown.actions = actions(entry->id);
    m_preview->show(shown);
    m_detail->setCurrentWidget(m_preview);
}

// Returns a copy, which stays usable when the list of entries changes afterwards. Empty when the
// edit is no longer pending.
std::optional<EditEntry> PendingEditsPanel::entryFor(const QUuid &id) const
{
    for (const EditEntry &entry : m_edits.pendingEntries()) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

bool PendingEditsPanel::sourceExists(const EditEntry &entry) const
{
    if (entry.sourceOrigin)
        return !m_macSourceGone.contains(entry.id);
    // Not looked at yet: counts as there until the check says otherwise.
    return m_backupSources.value(entry.id, QString()).has_value();
}

QList<PendingEditAction> PendingEditsPanel::actions(const QUuid &id) const
{
    const std::optional<EditEntry> entry = entryFor(id);
    std::optional<QString> backupSource;
    // Uses the same default as sourceExists(), so actions and warning agree while the first check
    // is still running. For an entry with a sourceOrigin the value stays empty, and
    // m_macSourceGone carries the answer.
    if (entry && !entry->sourceOrigin)
        backupSource = m_backupSources.value(id, QString());
    return PendingEditActions::actions(entry, m_macSourceGone.contains(id), backupSource,
                                       static_cast<bool>(m_openInEditor));
}

QMenu *PendingEditsPanel::contextMenu(const QUuid &id, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const PendingEditAction &action : actions(id)) {
        if (action.kind == PendingEditAction::Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(action.label);
        item->setEnabled(action.enabled);
        // Captures the id and the kind, not the entry, so that runAction() looks up the edit as it
        // is when the item is chosen.
        connect(item, &QAction::triggered, this,
                [this, id, kind = action.kind] { runAction(id, kind); });
    }
    return menu;
}

// Returns false only when there are no rows. At either end the selection stays put but the result
// is still true, so the key is used up and does not reach the views around the list.
bool PendingEditsPanel::moveSelection(int step)
{
    const QList<PendingEditRow> &rows = m_edits.pendingRows();
    if (rows.isEmpty())
        return false;
    const std::optional<QUuid> &selected = m_edits.selectedPendingID();
    const auto at = selected
                        ? std::find_if(rows.cbegin(), rows.cend(),
                                       [&](const PendingEditRow &r) { return r.id == *selected; })
                        : rows.cend();
    qsizetype target = 0;
    // Without a selected row Up starts at the last line and Down at the first.
    if (at == rows.cend())
        target = step < 0 ? rows.size() - 1 : 0;
    else
        target = std::clamp<qsizetype>((at - rows.cbegin()) + step, 0, rows.size() - 1);
    m_edits.setSelectedPendingID(rows.at(target).id);
    return true;
}

bool PendingEditsPanel::selectEnd(bool last)
{
    const QList<PendingEditRow> &rows = m_edits.pendingRows();
    if (rows.isEmpty())
        return false;
    m_edits.setSelectedPendingID(last ? rows.last().id : rows.first().id);
    return true;
}

void PendingEditsPanel::selectRow(const QUuid &id)
{
    m_list->setFocus(Qt::MouseFocusReason);
    m_edits.setSelectedPendingID(id);
}

void PendingEditsPanel::playRow(const QUuid &id)
{
    // A press on the button does not send rowClicked, so the line is selected here. Without a
    // staged file that is all that happens.
    selectRow(id);
    if (const std::optional<QString> staged = m_edits.stagedURL(id))
        m_session.audition().toggleAudition(*staged);
}

void PendingEditsPanel::playSelected()
{
    // Reads the selection when the button is pressed, and does nothing if no edit is selected any
    // more.
    const std::optional<EditEntry> entry = m_edits.selectedPendingEntry();
    if (!entry)
        return;
    if (const std::optional<QString> staged = m_edits.stagedURL(entry->id))
        m_session.audition().toggleAudition(*staged);
}

// Carries out an action from the context menu or the detail pane. The edit may have gone, or its
// source been found missing, since the action was offered, so both the entry and the action's
// enabled state are looked at again first.
void PendingEditsPanel::runAction(const QUuid &id, PendingEditAction::Kind kind)
{
    const std::optional<EditEntry> entry = entryFor(id);
    if (!entry)
        return;
    const bool enabled = std::ranges::any_of(
        actions(id), [kind](const PendingEditAction &a) { return a.kind == kind && a.enabled; });
    if (!enabled)
        return;
    // An action from the context menu can concern a line that is not selected. Selecting it makes
    // the detail show the edit being worked on.
    m_edits.setSelectedPendingID(id);
    switch (kind) {
    case PendingEditAction::Kind::changeTarget:
        beginRetarget(*entry);
        break;
    case PendingEditAction::Kind::openInEditor:
        openInEditor(*entry);
        break;
    case PendingEditAction::Kind::discard:
        beginDiscard(*entry);
        break;
    // These kinds start nothing; they are listed so that the switch names them openly.
    case PendingEditAction::Kind::macFileMissing:
    case PendingEditAction::Kind::sourceVersionGone:
    case PendingEditAction::Kind::divider:
        break;
    }
}

void PendingEditsPanel::beginRetarget(const EditEntry &entry)
{
    // One sheet at a time: a second request is dropped while the first is open.
    if (m_changeTarget)
        return;
    m_retargeting = entry;
    const ChangeTargetInputs inputs = PendingEditActions::changeTargetInputs(
        m_set, m_edits.appliedTargets(), m_edits.otherPendingTargets(entry.id));
    QPointer<PendingEditsPanel> self(this);
    // The sheet keeps this function after beginRetarget() has returned, so the entry is captured
    // as a copy and the panel through a QPointer. If the panel is gone, done(false) still gives
    // the caller its answer.
    auto apply = [self, entry](const QString &target, std::function<void(bool)> done) {
        if (!self) {
            done(false);
            return;
        }
        self->m_edits.renamePendingTarget(entry.id, target, self->m_editStore, std::move(done));
    };
    m_changeTarget = new ChangeTargetSheet(entry, inputs, apply, this);
    // The raw pointer is captured because m_changeTarget is cleared before the sheet is put away.
    // deleteLater() is needed since this runs inside a signal of the sheet itself.
    connect(m_changeTarget, &QDialog::finished, this, [this, sheet = m_changeTarget.data()] {
        m_retargeting.reset();
        m_changeTarget = nullptr;
        sheet->hide();
        sheet->deleteLater();
    });
    // The folders of the set's newest version come from disk.
    if (inputs.newestVersion) {
        // The sheet may be closed before the folders have been read. The QPointer is null once it
        // is deleted, and the result is dropped.
        QPointer<ChangeTargetSheet> sheet = m_changeTarget;
        m_workers.run([version = *inputs.newestVersion](
                          std::stop_token) { return StagingFolders::cardFolders(version); },
                      [sheet](const QStringList &folders) {
                          if (sheet)
                              sheet->setBackupFolders(folders);
                      });
    }
    // open() does not wait for the user, so the folders can still be filled in while the sheet is
    // showing.
    m_changeTarget->open();
}

void PendingEditsPanel::beginDiscard(const EditEntry &entry)
{
    if (m_discardDialog)
        return;
    m_discarding = entry;
    m_discardDialog = new M8ConfirmDialog(
        PendingEditActions::kDiscardTitle, PendingEditActions::discardMessage(entry),
        PendingEditActions::kDiscard, QStringLiteral("CANCEL"), this);
    // A copy of the pointer for the closures, because closing clears the member while the dialog
    // still has to be hidden and deleted.
    M8ConfirmDialog *dialog = m_discardDialog;
    const auto close = [this, dialog] {
        m_discarding.reset();
        m_discardDialog = nullptr;
        dialog->hide();
        dialog->deleteLater();
    };
    connect(dialog, &M8ConfirmDialog::cancelled, this, close);
    // Takes the id by value, since `entry` is a reference that need not last until the user
    // answers. The discard itself happens only on this signal; cancelling just closes the dialog.
    connect(dialog, &M8ConfirmDialog::confirmed, this, [this, close, id = entry.id] {
        close();
        m_edits.discardPendingEdit(id, m_editStore);
    });
    dialog->open();
}

// Works out the opening on a worker and hands it over in `hand`, which both kinds of source share.
// An edit made from the backup has its source looked up within the job; one with a sourceOrigin is
// checked through checkMacSource() first, and its job starts only if a file was found.
void PendingEditsPanel::openInEditor(const EditEntry &entry)
{
    // Read here, so the jobs get a plain string and do not go to the settings from another thread.
    const QString base = m_settings.backupBaseURL();
    QPointer<PendingEditsPanel> self(this);
    const auto hand = [self](const std::optional<PendingEditOpening> &opening) {
        if (!self)
            return;
        if (opening && self->m_openInEditor) {
            // The preview player stops as soon as the editor is about to open.
            self->m_session.audition().player().stop();
            self->m_openInEditor(*opening);
        }
        // Sent whether or not there is an opening, so a listener also learns that nothing will
        // open.
        Q_EMIT self->openingDecided(opening);
    };
    if (!entry.sourceOrigin) {
        // The source is looked for again: the version may have gone since the last look.
        m_workers.run(
            [entry, set = m_set, base](std::stop_token) -> std::optional<PendingEditOpening> {
                const std::optional<QString> source =
                    PendingEditActions::backupSourceURL(entry, set);
                // An empty result still passes through `hand`, which then leaves the player
                // running and reports that there is no opening.
                if (!source)
                    return std::nullopt;
                return PendingEditOpenings::backupSourced(entry, set, *source, base);
            },
            hand);
        return;
    }
    m_edits.checkMacSource(entry, [self, entry, base, hand](std::optional<QString> file) {
        if (!self)
            return;
        if (!file) {
            // Remembers the missing file, so the detail shows it and the actions change, before
            // the decision is reported.
            self->markMacSource(entry.id, true);
            Q_EMIT self->openingDecided(std::nullopt);
            return;
        }
        self->m_workers.run(
            [entry, set = self->m_set, url = *file, base](std::stop_token) {
                return PendingEditOpenings::macSourced(entry, set, url, base);
            },
            hand);
    });
}

// Records the answer of a check in both directions: a file that is back is taken off the list
// again. The detail is redrawn only if the answer differs from the one known.
void PendingEditsPanel::markMacSource(const QUuid &id, bool gone)
{
    const bool changed = gone ? !m_macSourceGone.contains(id) : m_macSourceGone.contains(id);
    if (!changed)
        return;
    if (gone)
        m_macSourceGone.insert(id);
    else
        m_macSourceGone.remove(id);
    syncDetail();
}

void PendingEditsPanel::checkSelectedMacSource()
{
    const std::optional<EditEntry> entry = m_edits.selectedPendingEntry();
    // Edits made from the backup are left out, as refreshBackupSources() looks after those.
    if (!entry || !entry->sourceOrigin)
        return;
    QPointer<PendingEditsPanel> self(this);
    m_edits.checkMacSource(*entry, [self, id = entry->id](std::optional<QString> file) {
        // A late answer still belongs to the edit it checked.
        if (self)
            self->markMacSource(id, !file);
    });
}

// Looks for the sources of all backup-made edits in one job. Each call takes a new number, so only
// the latest answer counts: if calls 4 and 5 are both under way and 4 finishes last, it no longer
// matches and is dropped instead of overwriting newer results.
void PendingEditsPanel::refreshBackupSources()
{
    const quint64 generation = ++m_sourcesGeneration;
    m_workers.run(
        [entries = m_edits.pendingEntries(), set = m_set](std::stop_token) {
            QHash<QUuid, std::optional<QString>> found;
            for (const EditEntry &entry : entries) {
                // Entries with a sourceOrigin get no key here; sourceExists() answers for them
                // from m_macSourceGone.
                if (!entry.sourceOrigin)
                    found.insert(entry.id, PendingEditActions::backupSourceURL(entry, set));
            }
            return found;
        },
        [this, generation](const QHash<QUuid, std::optional<QString>> &found) {
            if (generation != m_sourcesGeneration)
                return;
            // Replaces the whole map, so edits that are no longer pending drop out of it. The
            // detail is redrawn because its warning and actions may have changed.
            m_backupSources = found;
            syncDetail();
        });
}

} // namespace quillo
