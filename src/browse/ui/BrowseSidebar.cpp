#include "browse/ui/BrowseSidebar.h"

#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseSidebarRow.h"
#include "cards/CardRegistry.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/AnimatedValue.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/ListSelectionMirror.h"
#include "design/components/M8PressableButton.h"
#include "design/components/RowHoverFade.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillo {

namespace {
using SidebarEntryKind = BrowseSidebarEntry::Kind;

// A backup set's disclosure mark turns a little quicker than the other eased looks.
constexpr int kTreeTurnMs = 120;

// What assistive technology reads for a row: its text, badge, mark (in words) and trailing text.
QString rowAccessibleText(const BrowseSidebarEntry &entry)
{
    QStringList parts{entry.text};
    // "New Set…" is a button of its own (RowButton).
    const QString trailing =
        entry.kind == SidebarEntryKind::setsHeader ? QString() : entry.trailing;
    for (const QString &part : {entry.badge, entry.markSpoken, trailing}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    if (entry.latestDot)
        parts.append(QStringLiteral("Latest"));
    if (entry.isTarget)
        parts.append(QStringLiteral("TARGET"));
    return parts.join(QLatin1Char(' '));
}
} // namespace

// The rows as a list model; the sidebar replaces them whole.
class BrowseSidebar::Model : public QAbstractListModel
{
public:
    explicit Model(QObject *parent) : QAbstractListModel(parent) {}

    void reset(const QList<BrowseSidebarEntry> *entries)
    {
        beginResetModel();
        m_entries = entries;
        endResetModel();
    }

    // The rows' contents changed, each still the same row.
    void changed()
    {
        if (const int rows = rowCount({}); rows > 0)
            Q_EMIT dataChanged(index(0), index(rows - 1));
    }

    const BrowseSidebarEntry *entry(const QModelIndex &index) const
    {
        if (!m_entries || !index.isValid() || index.row() >= m_entries->size())
            return nullptr;
        return &m_entries->at(index.row());
    }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() || !m_entries ? 0 : static_cast<int>(m_entries->size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const BrowseSidebarEntry *shown = entry(index);
        if (!shown)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return shown->text;
        case Qt::AccessibleTextRole:
            return rowAccessibleText(*shown);
        case Qt::AccessibleDescriptionRole:
            return shown->tooltip;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const BrowseSidebarEntry *shown = entry(index);
        if (!shown)
            return Qt::NoItemFlags;
        // Rows are chosen (a selection by assistive technology presses the row); the rest are
        // headings and notes.
        return shown->isRow ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
    }

private:
    const QList<BrowseSidebarEntry> *m_entries = nullptr;
};

// The list: its clicks, keys and focus go to the sidebar, never to the view's own selection,
// which shows the selected rows (selectedRows()).
class BrowseSidebar::List : public QListView
{
public:
    explicit List(BrowseSidebar &sidebar) : QListView(&sidebar), m_sidebar(sidebar)
    {
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Only the rows that select something take the keyboard on a click (activate()).
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_Hover);
        viewport()->setAutoFillBackground(false);
    }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &,
                                                         const QEvent *) const override
    {
        return QItemSelectionModel::NoUpdate;
    }

    // After every layout, resize and scroll the row buttons follow their rows.
    void updateGeometries() override
    {
        QListView::updateGeometries();
        m_sidebar.placeRowButtons();
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QListView::scrollContentsBy(dx, dy);
        m_sidebar.placeRowButtons();
    }

    bool event(QEvent *event) override
    {
        // The sidebar's keys come to it before any shortcut of the window.
        if (event->type() == QEvent::ShortcutOverride &&
            m_sidebar.handleKey(*static_cast<QKeyEvent *>(event), false)) {
            event->accept();
            return true;
        }
        return QListView::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (KeyboardFocus::opensMenu(*event)) {
            openMenu(currentIndex());
            event->accept();
            return;
        }
        if (m_sidebar.handleKey(*event, true))
            event->accept();
        else
            event->ignore();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The entry, not its index: the rows may be rebuilt before the button comes up.
        const BrowseSidebarEntry *entry =
            event->button() == Qt::LeftButton
                ? m_sidebar.m_model->entry(indexAt(event->position().toPoint()))
                : nullptr;
        m_pressed = entry ? std::optional<QString>(entry->id) : std::nullopt;
        event->accept();
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // The second click of a double click is one more click.
        mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Hover only: no drag selection.
        event->accept();
    }

    bool viewportEvent(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            m_sidebar.hoverAt(static_cast<QHoverEvent *>(event)->position().toPoint());
            break;
        case QEvent::HoverLeave:
            m_sidebar.hoverAt(std::nullopt);
            break;
        default:
            break;
        }
        return QListView::viewportEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const std::optional<QString> pressedID = std::exchange(m_pressed, std::nullopt);
        event->accept();
        if (event->button() != Qt::LeftButton || !pressedID)
            return;
        const QPoint at = event->position().toPoint();
        const QModelIndex pressed = indexAt(at);
        const BrowseSidebarEntry *entry = m_sidebar.m_model->entry(pressed);
        if (!entry || entry->id != *pressedID)
            return;
        if (m_sidebar.m_delegate->hitsRow(visualRect(pressed), *entry, at))
            m_sidebar.activate(pressed);
        else if (m_sidebar.m_delegate->hitsNewSet(visualRect(pressed), *entry, at))
            m_sidebar.requestNewSet();
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // The menu key (which X sends as this event before its press): the keys' row.
        if (event->reason() == QContextMenuEvent::Keyboard) {
            openMenu(currentIndex());
            event->accept();
            return;
        }
        QMenu *menu = m_sidebar.makeMenu(indexAt(event->pos()));
        if (!menu) {
            event->ignore();
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        event->accept();
    }

    // The menu of the row the keys are on, under it.
    void openMenu(const QModelIndex &index)
    {
        QMenu *menu = m_sidebar.makeMenu(index);
        if (!menu)
            return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        scrollTo(index);
        KeyboardFocus::popUpByKey(*menu, viewport()->mapToGlobal(visualRect(index).bottomLeft()));
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QListView::focusInEvent(event);
        // A menu of the sidebar's own leaves the keys where they are.
        if (event->reason() != Qt::PopupFocusReason)
            m_sidebar.focusChanged(true);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QListView::focusOutEvent(event);
        if (event->reason() != Qt::PopupFocusReason)
            m_sidebar.focusChanged(false);
    }

private:
    BrowseSidebar &m_sidebar;
    std::optional<QString> m_pressed; // the id of the entry the left button went down on
};

// A button that the list draws inside a row ("New Set…", "ADD FOLDER…", a backup set's header),
// made a control of its own: it lies over its part of the row, so Tab reaches it, Return or Space
// press it and assistive technology reads and presses it, while the pointer passes through to
// the list, which draws it and takes its clicks. A set's header reads as expandable, expanded or
// collapsed. It draws only its focus ring. A row scrolled out of view leaves its button outside
// the sidebar, unseen; the focus brings the row back into view.
class BrowseSidebar::RowButton : public M8PressableButton
{
public:
    RowButton(BrowseSidebar &sidebar, const QString &entryID)
        : M8PressableButton(&sidebar), m_sidebar(sidebar), m_entryID(entryID)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(this, &M8PressableButton::clicked, this,
                [this] { m_sidebar.pressRowButton(m_entryID); });
    }

    // `expanded`: the open state of a set's header; none for a plain button.
    void setContent(const QString &text, const QString &description, bool enabled,
                    std::optional<bool> expanded = std::nullopt)
    {
        setAccessibleName(text);
        setAccessibleDescription(description);
        setEnabled(enabled);
        // The first content is how the header is made, not a change to tell.
        const std::optional<bool> was = std::exchange(m_expanded, expanded);
        if (was && was != expanded) {
            accessibleStateChanged();
            accessibleValueChanged();
        }
    }

    void addAccessibleStates(QAccessible::State &state) const override
    {
        if (!m_expanded)
            return;
        state.expandable = true;
        state.expanded = *m_expanded;
        state.collapsed = !*m_expanded;
    }

    QString accessibleValueText() const override
    {
        if (!m_expanded)
            return {};
        return *m_expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed");
    }

protected:
    QSize boundsSizeHint() const override { return size(); }

    void paintLabel(QPainter &painter) override
    {
        constexpr double kRing = 2;
        if (KeyboardFocus::showsRing(*this))
            drawFocusRing(painter, bounds().adjusted(kRing, kRing, -kRing, -kRing),
                          BrowseSidebarRowDelegate::kRadius - kRing, kRing);
    }

    bool event(QEvent *event) override
    {
        // The arrows step from the row, before any shortcut of the window.
        if (event->type() == QEvent::ShortcutOverride && isRow() &&
            m_sidebar.stepFromRowButton(m_entryID, *static_cast<QKeyEvent *>(event), false)) {
            event->accept();
            return true;
        }
        return M8PressableButton::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (isRow() && m_sidebar.stepFromRowButton(m_entryID, *event, true)) {
            event->accept();
            return;
        }
        M8PressableButton::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        M8PressableButton::focusInEvent(event);
        const QModelIndex index = m_sidebar.indexOf(m_entryID);
        if (index.isValid())
            m_sidebar.m_list->scrollTo(index);
        update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        M8PressableButton::focusOutEvent(event);
        update();
    }

private:
    // A set's header or ADD FOLDER…, not "New Set…" over the sets' heading.
    bool isRow() const
    {
        const BrowseSidebarEntry *entry = m_sidebar.m_model->entry(m_sidebar.indexOf(m_entryID));
        return entry && entry->isRow;
    }

    BrowseSidebar &m_sidebar;
    QString m_entryID;
    std::optional<bool> m_expanded;
};

BrowseSidebar::BrowseSidebar(AppSettings &settings, BrowseSessionViewModel &session,
                             OperationLock &operationLock,
                             std::shared_ptr<EditManifestStore> editStore, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_session(session), m_operationLock(operationLock),
      m_editStore(std::move(editStore)), m_seenFocusRequests(session.focusRequestCount())
{
    m_model = new Model(this);
    m_delegate = new BrowseSidebarRowDelegate(
        [this](const QModelIndex &index) { return m_model->entry(index); }, this);
    m_list = new List(*this);
    m_list->setAccessibleName(QStringLiteral("Sets, backups and folders"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // A selection the sidebar did not make is assistive technology choosing a row: a click.
    m_mirror = new ListSelectionMirror(
        *m_list, [this] { return selectedRows(); },
        ListSelectionMirror::firstRow([this](const QModelIndex &index) { activate(index); }));
    m_mirror->setCurrentFollowsFocus(true);
    connect(&session.sidebar(), &BrowseSidebarModel::restingRowChanged, this,
            &BrowseSidebar::scheduleRefresh);
    m_delegate->setLeadTurn([this](const BrowseSidebarEntry &entry) { return leadTurn(entry); });
    m_hover = new RowHoverFade(this);
    m_delegate->setHoverLevel(
        [this](const BrowseSidebarEntry &entry) { return m_hover->level(entry.id); });
    connect(m_hover, &RowHoverFade::rowChanged, this, [this](const QString &id) {
        if (const QModelIndex index = indexOf(id); index.isValid())
            m_list->viewport()->update(m_list->visualRect(index));
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list);

    // Everything the key is taken from; the rest of the session leaves the rows alone.
    using Session = BrowseSessionViewModel;
    for (auto change : {&Session::availableSetsChanged, &Session::otherCardSetNamesChanged,
                        &Session::selectedVersionIDChanged, &Session::isLoadingSetsChanged,
                        &Session::loadErrorChanged, &Session::selectionChanged})
        connect(&session, change, this, &BrowseSidebar::scheduleRefresh);
    for (auto change :
         {&BrowsePendingEdits::pendingCountsChanged, &BrowsePendingEdits::pendingEditsChanged})
        connect(&session.pendingEdits(), change, this, &BrowseSidebar::scheduleRefresh);
    for (auto change :
         {&BrowseSetsModel::selectedSetIDChanged, &BrowseSetsModel::openSetNodesChanged})
        connect(&session.sets(), change, this, &BrowseSidebar::scheduleRefresh);
    for (auto change :
         {&BrowseSidebarModel::openSetIDsChanged, &BrowseSidebarModel::resolvedMacFoldersChanged})
        connect(&session.sidebar(), change, this, &BrowseSidebar::scheduleRefresh);
    connect(&session.macFolders(), &MacFolderStore::foldersChanged, this,
            &BrowseSidebar::scheduleRefresh);
    SampleSetStore &sampleSets = session.sets().sampleSets();
    for (auto change : {&SampleSetStore::setsChanged, &SampleSetStore::targetIDChanged,
                        &SampleSetStore::saveErrorChanged})
        connect(&sampleSets, change, this, &BrowseSidebar::scheduleRefresh);
    connect(&settings, &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupSetLabelsKey)
            scheduleRefresh();
    });
    connect(&operationLock, &OperationLock::activeVolumeUUIDsChanged, this,
            &BrowseSidebar::scheduleRefresh);
    connect(&session, &Session::focusRequestChanged, this, &BrowseSidebar::focusRequested);
    connect(&session, &Session::keysInChanged, this, &BrowseSidebar::paneActivityChanged);
    connect(&Theme::current(), &Theme::changed, this, [this] {
        m_list->doItemsLayout();
        update();
    });

    paneActivityChanged();
    refreshRows();
}

BrowseSidebar::~BrowseSidebar()
{
    // Closing the window hands the focus on after this destructor has run: let go of the keys
    // now, and let the focus change that follows reach nothing of the sidebar.
    m_closing = true;
    m_mirror->setCurrentFollowsFocus(false);
    disconnect(&m_session, nullptr, this, nullptr);
    m_session.setKeysIn(BrowseSessionViewModel::FocusRequest::sidebar, false);
}

QListView *BrowseSidebar::listView() const
{
    return m_list;
}

void BrowseSidebar::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    if (m_hasKey)
        rebuild();
}

void BrowseSidebar::setCards(CardRegistry *cards)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_cardConnections))
        disconnect(connection);
    m_cardConnections.clear();
    m_cards = cards;
    if (cards) {
        m_cardConnections << connect(cards, &CardRegistry::detectedCardsChanged, this,
                                     &BrowseSidebar::scheduleRefresh)
                          << connect(cards, &CardRegistry::cardStateChanged, this,
                                     &BrowseSidebar::scheduleRefresh);
    }
    scheduleRefresh();
}

void BrowseSidebar::setKeyLookup(KeyLookup lookup)
{
    m_keyLookup = std::move(lookup);
}

bool BrowseSidebar::isSetBusy(const QString &setFolderName) const
{
    if (m_cards)
        return m_cards->isSetBusy(setFolderName);
    return !m_operationLock.activeVolumeUUIDs().isEmpty();
}

std::optional<VersionTrashRefusal> BrowseSidebar::trashRefusal(const BackupSet &set,
                                                               const BackupVersion &version) const
{
    const int pending = m_session.pendingEdits()
                            .pendingEditPerVersion()
                            .value(set.folderName)
                            .value(version.folderName, 0);
    return versionTrashRefusal(set.versions.size(), pending, isSetBusy(set.folderName));
}

void BrowseSidebar::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshQueued = false;
            refreshRows();
        },
        Qt::QueuedConnection);
}

void BrowseSidebar::refreshRows()
{
    BrowseSidebarKey key = browseSidebarKey(
        m_session, m_settings, [this](const QString &name) { return isSetBusy(name); });
    if (m_hasKey && key == m_key)
        return;
    m_key = std::move(key);
    m_hasKey = true;
    rebuild();
}

void BrowseSidebar::rebuild()
{
    ++m_rebuildCount;
    QList<BrowseSidebarEntry> entries = browseSidebarEntries(m_key, m_compact);
    const auto sameRows = [&] {
        return std::equal(entries.cbegin(), entries.cend(), m_entries.cbegin(), m_entries.cend(),
                          [](const auto &a, const auto &b) { return a.id == b.id; });
    };
    // The same rows, their contents changed or not, keep the list's elements: a reset drops
    // them and the current row, which a reader then hears the list without, or meets gone,
    // and hears again as it comes back.
    if (m_model->rowCount({}) > 0 && sameRows()) {
        if (entries != m_entries) {
            m_entries = std::move(entries);
            m_model->changed();
            m_mirror->mirror();
        }
        m_list->viewport()->update();
    } else {
        // A reset keeps the scroll position.
        m_entries = std::move(entries);
        // The list's mirror shows the selected rows again after the reset.
        m_model->reset(&m_entries);
    }
    followSetTurns();
    syncRowButtons();
}

M8PressableButton *BrowseSidebar::rowButton(const QString &entryID) const
{
    return m_rowButtons.value(entryID);
}

void BrowseSidebar::syncRowButtons()
{
    QHash<QString, RowButton *> kept;
    QWidget *previous = m_list;
    for (const BrowseSidebarEntry &entry : std::as_const(m_entries)) {
        const bool newSet = entry.kind == SidebarEntryKind::setsHeader && !entry.trailing.isEmpty();
        const bool setHeader = entry.kind == SidebarEntryKind::treeHeader;
        if (!newSet && !setHeader && entry.kind != SidebarEntryKind::macAdd)
            continue;
        RowButton *button = m_rowButtons.take(entry.id);
        if (!button)
            button = new RowButton(*this, entry.id);
        if (newSet)
            button->setContent(entry.trailing, entry.trailingTooltip, entry.trailingEnabled);
        else if (setHeader)
            button->setContent(rowAccessibleText(entry), entry.tooltip, true, entry.isOpen);
        else
            button->setContent(entry.text, entry.tooltip, entry.reachable);
        // Above the list, and reached after it in the order of the rows.
        button->raise();
        button->setVisible(true);
        setTabOrder(previous, button);
        previous = button;
        kept.insert(entry.id, button);
    }
    // The buttons of rows no longer shown.
    for (RowButton *gone : std::as_const(m_rowButtons))
        delete gone;
    m_rowButtons = std::move(kept);
    placeRowButtons();
}

void BrowseSidebar::placeRowButtons()
{
    if (m_closing || m_rowButtons.isEmpty())
        return;
    const QWidget *viewport = m_list->viewport();
    const QRect shown(viewport->mapTo(this, QPoint()), viewport->size());
    for (auto it = m_rowButtons.cbegin(); it != m_rowButtons.cend(); ++it) {
        const QModelIndex index = indexOf(it.key());
        const BrowseSidebarEntry *entry = m_model->entry(index);
        if (!entry)
            continue;
        const BrowseSidebarRowDelegate::Layout parts =
            m_delegate->layout(m_list->visualRect(index), *entry);
        // "New Set…" with room for the ring around its text; the add row whole.
        const QRectF part = entry->kind == SidebarEntryKind::setsHeader
                                ? parts.trailing.adjusted(-4, -4, 4, 4)
                                : parts.button;
        QRect placed = part.toAlignedRect().translated(shown.topLeft());
        placed.setLeft(std::max(placed.left(), shown.left()));
        placed.setRight(std::min(placed.right(), shown.right()));
        it.value()->setGeometry(placed);
    }
}

void BrowseSidebar::pressRowButton(const QString &entryID)
{
    const QModelIndex index = indexOf(entryID);
    const BrowseSidebarEntry *entry = m_model->entry(index);
    if (!entry)
        return;
    if (entry->kind == SidebarEntryKind::setsHeader) {
        if (entry->trailingEnabled)
            requestNewSet();
        return;
    }
    activate(index);
}

ListSelectionMirror::Marks BrowseSidebar::selectedRows() const
{
    QItemSelection selected;
    QModelIndex current;
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        if (!m_entries[row].isSelected)
            continue;
        const QModelIndex index = m_model->index(static_cast<int>(row));
        selected.select(index, index);
        if (!current.isValid())
            current = index;
    }
    if (!current.isValid())
        current = headerOfChoice();
    return {selected, current};
}

QModelIndex BrowseSidebar::headerOfChoice() const
{
    // A list that holds the keys reads a current row: the shown folder's, drawn unselected while
    // it is not found; with the chosen row in a closed set (or none chosen), the header of the
    // set that holds the choice.
    if (const std::optional<BrowseMacSelection> &mac = m_session.macSelection()) {
        const BrowseSidebarRow shown{BrowseSidebarRow::Mac{mac->backupSet, mac->folder}};
        if (const QModelIndex index = indexOf(sidebarEntryID(shown)); index.isValid())
            return index;
    }
    if (const std::optional<QString> set = m_session.sidebar().headerOfChoice())
        if (const QModelIndex index = indexOf(*set); index.isValid())
            return index;
    return m_entries.isEmpty() ? QModelIndex() : m_model->index(0);
}

QModelIndex BrowseSidebar::restingIndex() const
{
    const std::optional<QString> &resting = m_session.sidebar().restingRowID();
    return resting ? indexOf(*resting) : QModelIndex();
}

QModelIndex BrowseSidebar::indexOf(const QString &entryID) const
{
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].id == entryID)
            return m_model->index(static_cast<int>(row));
    }
    return {};
}

std::optional<BackupSet> BrowseSidebar::backupSet(const QString &setID) const
{
    for (const BackupSet &set : m_session.availableSets()) {
        if (set.id == setID)
            return set;
    }
    return std::nullopt;
}

void BrowseSidebar::activate(const QModelIndex &index, bool byKeys)
{
    const BrowseSidebarEntry *shown = m_model->entry(index);
    if (!shown || !shown->isRow)
        return;
    // A copy: the session's answer may rebuild the rows.
    const BrowseSidebarEntry entry = *shown;
    if (entry.kind == SidebarEntryKind::sampleSet && entry.sampleSetID) {
        activateSampleSet(entry);
        return;
    }
    const std::optional<BackupSet> set = backupSet(entry.setID);
    if (!set)
        return;
    switch (entry.kind) {
    case SidebarEntryKind::treeHeader:
        m_session.sidebar().toggleSetExpanded(!entry.isOpen, set->id);
        break;
    case SidebarEntryKind::pendingEdits: {
        std::function<void()> read;
        if (byKeys) {
            read = [session = &m_session] {
                session->requestFocus(BrowseSessionViewModel::FocusRequest::list);
            };
        }
        m_session.pendingEdits().showPendingEdits(*set, m_editStore, std::move(read));
        break;
    }
    case SidebarEntryKind::version:
        if (entry.version) {
            m_session.selectVersion(*entry.version, *set);
            m_list->setFocus(Qt::MouseFocusReason);
        }
        break;
    case SidebarEntryKind::macFolder:
        if (entry.folder && entry.reachable) {
            m_session.openMacFolder(*entry.folder, *set);
            m_list->setFocus(Qt::MouseFocusReason);
        } else if (entry.folder) {
            // Told again, and looked for again: a folder back in place becomes reachable.
            m_session.sidebar().refreshResolvedMacFolders();
            Q_EMIT macFolderFailed(MacFolderStore::notFoundText(entry.folder->path),
                                   entry.folder->id);
        }
        break;
    case SidebarEntryKind::macAdd: {
        const QPointer<BrowseSidebar> self(this);
        m_session.sidebar().addMacFolder([self](std::optional<QString> error) {
            if (self && error)
                Q_EMIT self->macFolderFailed(*error);
        });
        break;
    }
    default:
        break;
    }
}

QMenu *BrowseSidebar::makeMenu(const QModelIndex &index)
{
    const BrowseSidebarEntry *shown = m_model->entry(index);
    if (!shown)
        return nullptr;
    const BrowseSidebarEntry entry = *shown;
    if (entry.kind == SidebarEntryKind::sampleSet && entry.sampleSetID)
        return makeSampleSetMenu(entry);
    const std::optional<BackupSet> set = backupSet(entry.setID);
    if (!set)
        return nullptr;

    if (entry.kind == SidebarEntryKind::version && entry.version) {
        auto *menu = new QMenu(this);
        const BackupVersion version = *entry.version;
        const std::optional<VersionTrashRefusal> refusal = trashRefusal(*set, version);
        QAction *trash = menu->addAction(QStringLiteral("MOVE TO TRASH…"));
        trash->setEnabled(!refusal);
        connect(trash, &QAction::triggered, this, [this, version, set = *set] {
            Q_EMIT trashRequested(VersionTrashRequest{version, set});
        });
        if (refusal)
            menu->addAction(refusal->description())->setEnabled(false);
        return menu;
    }
    if (entry.kind == SidebarEntryKind::macFolder && entry.folder) {
        auto *menu = new QMenu(this);
        const QUuid id = entry.folder->id;
        connect(menu->addAction(QStringLiteral("REMOVE FOLDER")), &QAction::triggered, this,
                [this, id] { m_session.sidebar().removeMacFolder(id); });
        menu->addAction(QStringLiteral("The folder and its files stay on this computer"))
            ->setEnabled(false);
        return menu;
    }
    return nullptr;
}

void BrowseSidebar::requestNewSet()
{
    Q_EMIT setRequested(SetSheetRequest::newSet());
}

void BrowseSidebar::activateSampleSet(const BrowseSidebarEntry &entry)
{
    const QUuid id = *entry.sampleSetID;
    // A second click on the selected set opens or closes its subsets; any other click selects.
    if (entry.isSelected && entry.hasSubsets) {
        m_session.sets().setSampleSetNodeOpen(id, !m_session.sets().openSetNodes().contains(id));
        return;
    }
    m_session.selectSampleSet(id);
    m_list->setFocus(Qt::MouseFocusReason);
}

QMenu *BrowseSidebar::makeSampleSetMenu(const BrowseSidebarEntry &entry)
{
    auto *menu = new QMenu(this);
    const QUuid id = *entry.sampleSetID;
    if (entry.isTarget) {
        menu->addAction(QStringLiteral("TARGET ✓"))->setEnabled(false);
    } else {
        connect(menu->addAction(QStringLiteral("MAKE TARGET")), &QAction::triggered, this,
                [this, id] { m_session.sets().sampleSets().setTarget(id); });
    }
    const auto request = [this, menu](const QString &text, const SetSheetRequest &asked) {
        connect(menu->addAction(text), &QAction::triggered, this,
                [this, asked] { Q_EMIT setRequested(asked); });
    };
    request(QStringLiteral("STAGE SET FOR CARD…"), SetSheetRequest::stage(id));
    menu->addSeparator();
    // Sets nest three levels deep.
    if (entry.depth + 1 <= kDeepestSetDepth)
        request(QStringLiteral("NEW SUBSET…"), SetSheetRequest::newSet(id));
    request(QStringLiteral("RENAME…"), SetSheetRequest::rename(id));
    request(QStringLiteral("DELETE SET…"), SetSheetRequest::remove(id));
    return menu;
}

double BrowseSidebar::disclosureTurn(const QString &entryID) const
{
    const QModelIndex index = indexOf(entryID);
    return index.isValid() ? leadTurn(m_entries.at(index.row())) : 0;
}

double BrowseSidebar::leadTurn(const BrowseSidebarEntry &entry) const
{
    if (const AnimatedValue *turn = m_setTurns.value(entry.id))
        return turn->value();
    return entry.isOpen ? 90 : 0;
}

double BrowseSidebar::hoverLevel(const QString &entryID) const
{
    return m_hover->level(entryID);
}

void BrowseSidebar::hoverAt(std::optional<QPoint> point)
{
    const BrowseSidebarEntry *entry = point ? m_model->entry(m_list->indexAt(*point)) : nullptr;
    m_hover->setHovered(entry && entry->isRow ? entry->id : QString());
}

void BrowseSidebar::followSetTurns()
{
    QSet<QString> shown;
    for (const BrowseSidebarEntry &entry : std::as_const(m_entries)) {
        const bool sampleSet = entry.kind == SidebarEntryKind::sampleSet && entry.sampleSetID;
        if (!sampleSet && entry.kind != SidebarEntryKind::treeHeader)
            continue;
        shown.insert(entry.id);
        const double target = entry.isOpen ? 90 : 0;
        AnimatedValue *turn = m_setTurns.value(entry.id);
        if (!turn) {
            turn = new AnimatedValue(target, this);
            connect(turn, &AnimatedValue::valueChanged, m_list->viewport(),
                    qOverload<>(&QWidget::update));
            m_setTurns.insert(entry.id, turn);
        } else if (turn->target() != target) {
            turn->easeTo(target, sampleSet ? AnimatedValue::kEaseOutMs : kTreeTurnMs);
        }
    }
    // A node no longer drawn forgets its turn and starts at rest when it shows again.
    for (auto it = m_setTurns.begin(); it != m_setTurns.end();) {
        if (shown.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_setTurns.erase(it);
        }
    }
}

std::optional<BrowseSidebar::KeyAction> BrowseSidebar::keyAction(const QKeyEvent &event) const
{
    if (event.modifiers() == Qt::NoModifier) {
        switch (event.key()) {
        case Qt::Key_Home:
            return KeyAction::first;
        case Qt::Key_End:
            return KeyAction::last;
        case Qt::Key_PageUp:
            return KeyAction::pageUp;
        case Qt::Key_PageDown:
            return KeyAction::pageDown;
        default:
            break;
        }
    }
    if (m_keyLookup)
        return m_keyLookup(event);
    switch (event.key()) {
    case Qt::Key_Up:
        return KeyAction::up;
    case Qt::Key_Down:
        return KeyAction::down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        return KeyAction::enter;
    default:
        return std::nullopt;
    }
}

int BrowseSidebar::pageRows() const
{
    const QRect shown = m_list->viewport()->rect();
    int whole = 0;
    for (int row = 0; row < m_model->rowCount({}); ++row) {
        if (shown.contains(m_list->visualRect(m_model->index(row))))
            ++whole;
    }
    return std::max(whole - 1, 1);
}

std::optional<int> BrowseSidebar::stepRows(KeyAction action) const
{
    // Every row at most: past the first or the last row the step stops there. A step is the
    // list's also where no row is left to step to: the key goes to no other control.
    const int all = std::max(int(m_entries.size()), 1);
    switch (action) {
    case KeyAction::up:
        return -1;
    case KeyAction::down:
        return 1;
    case KeyAction::first:
        return -all;
    case KeyAction::last:
        return all;
    case KeyAction::pageUp:
        return -pageRows();
    case KeyAction::pageDown:
        return pageRows();
    case KeyAction::enter:
        break;
    }
    return std::nullopt;
}

bool BrowseSidebar::stepFromRowButton(const QString &entryID, const QKeyEvent &event, bool perform)
{
    const std::optional<KeyAction> action = keyAction(event);
    const std::optional<int> rows = action ? stepRows(*action) : std::nullopt;
    if (!rows)
        return false;
    if (!perform)
        return true;
    m_session.sidebar().moveSidebarSelectionRows(*rows, entryID);
    // The rows show the step before the list takes the keys: one focus change, onto that row.
    refreshRows();
    m_list->setFocus(Qt::OtherFocusReason);
    return true;
}

bool BrowseSidebar::handleKey(const QKeyEvent &event, bool perform)
{
    // The row the keys rest on is pressed with Return or Space: a set's header opens or closes,
    // a pending row opens.
    if (const QModelIndex resting = restingIndex();
        resting.isValid() && KeyboardFocus::isPress(event)) {
        // Return goes on into the pending edits, as on a version; Space opens them as a click.
        if (perform)
            activate(resting, event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
        return true;
    }
    const std::optional<KeyAction> action = keyAction(event);
    if (!action)
        return false;
    if (!perform)
        return true;
    if (const std::optional<int> rows = stepRows(*action)) {
        m_session.sidebar().moveSidebarSelectionRows(*rows);
        return true;
    }
    // Enter: the folder of this computer shown is read again, as a click on its row does.
    if (const std::optional<BrowseMacSelection> &mac = m_session.macSelection();
        mac && !m_session.pendingEdits().pendingSetName())
        m_session.openMacFolder(mac->folder, mac->backupSet);
    if (!m_session.hasListContent())
        return false;
    m_session.requestFocus(BrowseSessionViewModel::FocusRequest::list);
    return true;
}

void BrowseSidebar::focusChanged(bool focused)
{
    if (m_closing)
        return;
    m_session.setKeysIn(BrowseSessionViewModel::FocusRequest::sidebar, focused);
    Q_EMIT sidebarFocusChanged(focused);
}

void BrowseSidebar::focusRequested()
{
    const int count = m_session.focusRequestCount();
    if (count == m_seenFocusRequests)
        return;
    m_seenFocusRequests = count;
    if (m_session.focusRequest() == BrowseSessionViewModel::FocusRequest::sidebar)
        m_list->setFocus(Qt::OtherFocusReason);
}

void BrowseSidebar::paneActivityChanged()
{
    // The selection glows while the keys are here and the window is the active one.
    const bool active =
        m_session.keysIn() != BrowseSessionViewModel::FocusRequest::list && isActiveWindow();
    if (active == m_delegate->paneActive())
        return;
    m_delegate->setPaneActive(active);
    m_list->viewport()->update();
}

bool BrowseSidebar::event(QEvent *event)
{
    // A window's activation reaches its children as these two events.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        paneActivityChanged();
    return QWidget::event(event);
}

void BrowseSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg1);
}

} // namespace quillo
