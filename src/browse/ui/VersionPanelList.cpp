#include "browse/ui/VersionPanelList.h"

#include "browse/AddToCardViewModel.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseRowMarks.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseEmptyState.h"
#include "browse/ui/BrowseFileRowDelegate.h"
#include "browse/ui/ReadingBackupState.h"
#include "core/CountText.h"
#include "design/AccessibleBridge.h"
#include "design/Theme.h"
#include "design/components/ListSelectionMirror.h"
#include "design/components/M8Announcement.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QResizeEvent>

#include <utility>

namespace quillo {

namespace {

// A text of the folder list in its padding: the notice.
QWidget *paddedText(WrappedText *text, int horizontal, int vertical)
{
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->addWidget(text);
    frame->hide();
    return frame;
}

// The rows the marks of a BrowseFileListModel name: the cursor's and the selected one, the
// cursor's current; the ".." row current instead while `upRowCurrent`.
ListSelectionMirror::Marks markedRows(const QAbstractItemModel *model, bool upRowCurrent)
{
    ListSelectionMirror::Marks marked;
    const auto *rows = qobject_cast<const BrowseFileListModel *>(model);
    if (!rows)
        return marked;
    const BrowseRowMarks &marks = rows->marks();
    const auto indexOf = [rows](const std::optional<QString> &url) {
        const std::optional<int> row = url ? rows->rowOf(*url) : std::nullopt;
        return row ? rows->index(*row) : QModelIndex();
    };
    for (const QModelIndex &index : {indexOf(marks.cursorID()), indexOf(marks.selectedID())})
        if (index.isValid() && !marked.selected.contains(index))
            marked.selected.select(index, index);
    marked.current = upRowCurrent && rows->showsUp() ? rows->index(0) : indexOf(marks.cursorID());
    return marked;
}

} // namespace

BrowseRowListView::BrowseRowListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    tellFocusOnChild(*this,
                     [this] { return currentIndex().isValid() ? currentIndex().row() : -1; });
}

QItemSelectionModel::SelectionFlags BrowseRowListView::selectionCommand(const QModelIndex &,
                                                                        const QEvent *) const
{
    return QItemSelectionModel::NoUpdate;
}

void BrowseRowListView::setModel(QAbstractItemModel *model)
{
    delete std::exchange(m_mirror, nullptr);
    QListView::setModel(model);
    const auto *rows = qobject_cast<const BrowseFileListModel *>(model);
    if (!rows)
        return;
    m_mirror = new ListSelectionMirror(
        *this, [this] { return markedRows(this->model(), m_upRowCurrent); },
        ListSelectionMirror::firstRow([this](const QModelIndex &index) {
            if (m_rowChosen)
                m_rowChosen(index);
        }));
    m_mirror->setCurrentFollowsFocus(true);
    connect(&rows->marks(), &BrowseRowMarks::cursorIDChanged, m_mirror,
            &ListSelectionMirror::mirror);
    connect(&rows->marks(), &BrowseRowMarks::selectedIDChanged, m_mirror,
            &ListSelectionMirror::mirror);
    m_mirror->mirror();
}

void BrowseRowListView::setUpRowCurrent(bool current)
{
    if (std::exchange(m_upRowCurrent, current) != current && m_mirror)
        m_mirror->mirror();
}

void BrowseRowListView::reset()
{
    // A reset empties the selection model (a new model's rows).
    QListView::reset();
    if (m_mirror)
        m_mirror->mirror();
}

void BrowseRowListView::focusInEvent(QFocusEvent *event)
{
    // The cursor's row is current again before the view takes the focus in: else it makes its
    // first row current, which a reader hears as focused on the way.
    if (m_mirror)
        m_mirror->mirror();
    QListView::focusInEvent(event);
}

void BrowseRowListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The uniform row size is kept until the rows are laid out again: rows follow the
    // viewport's width, which a scroll bar coming or going changes too. Not a reset, which
    // would make the rows' elements anew and a reader hear the current row again.
    if (viewport()->width() != m_rowWidth) {
        m_rowWidth = viewport()->width();
        scheduleDelayedItemsLayout();
    }
}

std::optional<bool> BrowseRowListView::routeKey(QEvent *event, const KeyAction &keyAction)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The list's keys come to it before any shortcut; the rest go on to the shortcuts.
        if (keyAction(*static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        return std::nullopt;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return std::nullopt;
        if (const std::function<void()> action = keyAction(*key)) {
            action();
            key->accept();
        } else {
            // Not the view's to take either: it travels on to the enclosing widgets.
            key->ignore();
        }
        return true;
    }
    default:
        return std::nullopt;
    }
}

void BrowseRowListView::scrollToURL(const std::optional<QString> &url)
{
    const auto *rows = qobject_cast<const BrowseFileListModel *>(model());
    if (!url || !rows)
        return;
    if (const std::optional<int> row = rows->rowOf(*url))
        scrollTo(rows->index(*row), QAbstractItemView::EnsureVisible);
}

void BrowseRowListView::takeFocusRequest(const BrowseSessionViewModel &session, int &seen,
                                         const std::function<void()> &placeCursor)
{
    const int count = session.focusRequestCount();
    if (count == seen)
        return;
    seen = count;
    if (session.focusRequest() != BrowseFocusRequest::list)
        return;
    placeCursor();
    setFocus(Qt::OtherFocusReason);
    // A window not active takes no focus in yet: its cursor's row is current now all the same.
    if (m_mirror)
        m_mirror->mirror();
}

VersionPanelList::VersionPanelList(BrowseSessionViewModel &session, AppSettings &settings,
                                   BackupBrowserViewModel &browser, Place place,
                                   std::shared_ptr<EditManifestStore> editStore, QWidget *parent)
    : QWidget(parent), m_session(session), m_settings(settings),
      m_place(std::make_unique<Place>(std::move(place))), m_editStore(std::move(editStore)),
      m_layout(BrowseListLayout::defaultLayout()),
      m_model(new BrowseFileListModel(session.rowMarks(), this)), m_view(new BrowseRowListView),
      m_reading(new ReadingBackupState(readingTitle())), m_referenceCheck(new ReferenceCheckBlock),
      m_noResult(new NoResultBlock),
      m_openErrorText(
          new WrappedText(QString(), {[] {
                                          return Theme::current().m8Typography().font(
                                              M8Theme::TextRole::small, QFont::Normal);
                                      },
                                      [] { return Theme::current().m8Palette().err; }})),
      m_openNoticeText(
          new WrappedText(QString(), {[] {
                                          return Theme::current().m8Typography().font(
                                              M8Theme::TextRole::caption, QFont::Normal);
                                      },
                                      [] { return Theme::current().m8Palette().ink2; }})),
      m_folderOpened(new M8Announcement), m_resultsTold(new M8Announcement),
      m_seenFocusRequests(session.focusRequestCount()), m_shownDepth(session.path().size())
{
    m_openError = new M8AnnouncedLine<WrappedText>(m_openErrorText);
    m_openError->layout()->setContentsMargins(16, 16, 16, 16);
    m_openNotice = paddedText(m_openNoticeText, 16, 8);

    m_view->setModel(m_model);
    m_view->setAccessibleName(QStringLiteral("Files"));
    m_delegate = new BrowseFileRowDelegate(m_view);
    m_delegate->setListLayout(m_layout);
    m_view->installEventFilter(this);

    // The blocks and texts stand on the list's ground.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    m_reading->hide();
    m_referenceCheck->hide();
    m_noResult->hide();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Nothing to see: what it tells shows in the path bar above.
    m_folderOpened->setFixedHeight(0);
    m_folderOpened->hide();
    column->addWidget(m_folderOpened);
    m_resultsTold->setFixedHeight(0);
    m_resultsTold->hide();
    column->addWidget(m_resultsTold);
    column->addWidget(m_reading);
    column->addWidget(m_referenceCheck);
    column->addWidget(m_noResult);
    column->addWidget(m_openError);
    column->addWidget(m_openNotice);
    column->addWidget(m_view, 1);

    connect(m_model, &BrowseFileListModel::marksChanged, this,
            [this](const QModelIndex &index) { m_view->update(index); });
    connect(m_delegate, &BrowseFileRowDelegate::rowClicked, this,
            [this](const QModelIndex &index) { clickRow(index.row(), 1); });
    connect(m_delegate, &BrowseFileRowDelegate::rowDoubleClicked, this,
            [this](const QModelIndex &index) { clickRow(index.row(), 2); });
    connect(m_delegate, &BrowseFileRowDelegate::auditionClicked, this,
            [this](const QModelIndex &index) {
                if (const FileNode *node = m_model->node(index.row()))
                    if (const std::function<void()> action = auditionAction(*node))
                        action();
            });
    // A row's default action for assistive technology: it selects the row, which clicks it.
    m_view->setRowChosen([this](const QModelIndex &index) { clickRow(index.row(), 1); });
    connect(m_view, &QListView::customContextMenuRequested, this, [this](const QPoint &at) {
        const std::unique_ptr<QMenu> menu(contextMenu(m_view->indexAt(at).row()));
        if (menu)
            menu->exec(m_view->viewport()->mapToGlobal(at));
    });

    const auto refreshed = [this] { refresh(); };
    connect(&session, &BrowseSessionViewModel::pathChanged, this, &VersionPanelList::changeFolder);
    connect(&session.search(), &BrowseSearchModel::searchQueryChanged, this, refreshed);
    connect(&session.search(), &BrowseSearchModel::searchFilterChanged, this, refreshed);
    connect(&session.search(), &BrowseSearchModel::searchResultsChanged, this, [this] {
        refresh();
        tellResults();
    });
    connect(&session, &BrowseSessionViewModel::openStateChanged, this, refreshed);
    connect(&session, &BrowseSessionViewModel::browserChanged, this, [this] {
        if (m_session.browser())
            bindBrowser(m_session.browser());
    });
    // History badges name the sets as they are listed and labelled now.
    connect(&session, &BrowseSessionViewModel::availableSetsChanged, this, [this] {
        if (m_showingHistory)
            m_model->redescribe();
    });
    connect(&session, &BrowseSessionViewModel::cursorIDChanged, this,
            &VersionPanelList::scrollToCursor);
    connect(&session, &BrowseSessionViewModel::focusRequestChanged, this,
            &VersionPanelList::focusRequested);
    connect(&session, &BrowseSessionViewModel::keysInChanged, this, [this] {
        m_delegate->setPaneActive(m_session.keysIn() != BrowseFocusRequest::sidebar);
        m_view->viewport()->update();
    });
    m_delegate->setPaneActive(session.keysIn() != BrowseFocusRequest::sidebar);
    bindBrowser(&browser);
}

VersionPanelList::~VersionPanelList() = default;

void VersionPanelList::bindBrowser(BackupBrowserViewModel *browser)
{
    if (m_browser == browser)
        return;
    if (m_browser)
        disconnect(m_browser, nullptr, this, nullptr);
    m_browser = browser;
    m_shownLevel.reset();
    const auto refreshed = [this] { refresh(); };
    connect(browser, &BackupBrowserViewModel::rootNodesChanged, this, refreshed);
    connect(browser, &BackupBrowserViewModel::readingChanged, this, refreshed);
    // Only hits carry reference badges, and only once the index is built.
    connect(browser, &BackupBrowserViewModel::sampleIndexChanged, this, [this] {
        if (m_browser->sampleIndexBuilt() != m_describedWithIndex) {
            m_describedWithIndex = m_browser->sampleIndexBuilt();
            if (m_session.search().isSearching())
                m_model->redescribe();
        }
        refresh();
    });
    m_describedWithIndex = browser->sampleIndexBuilt();
    m_model->redescribe();
    refresh();
}

void VersionPanelList::setListLayout(const BrowseListLayout &layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    m_delegate->setListLayout(layout);
    m_view->viewport()->update();
}

QString VersionPanelList::openErrorText() const
{
    return m_openError->isVisibleTo(this) ? m_openError->text() : QString();
}

QString VersionPanelList::openNoticeText() const
{
    return m_openNotice->isVisibleTo(this) ? m_openNoticeText->text() : QString();
}

QString VersionPanelList::readingTitle() const
{
    return m_place->macSelection ? QStringLiteral("READING FOLDER…")
                                 : QStringLiteral("READING BACKUP…");
}

QString VersionPanelList::scopeNoun() const
{
    return m_place->macSelection ? QStringLiteral("folder") : QStringLiteral("backup");
}

QList<FileNode> VersionPanelList::visibleRows() const
{
    return m_model->nodes();
}

void VersionPanelList::refresh()
{
    if (!m_browser)
        return;
    if (m_session.search().isSearching()) {
        m_view->setUpRowCurrent(false);
        refreshSearch();
    } else
        refreshFolder();
}

void VersionPanelList::refreshSearch()
{
    m_openError->showText(std::nullopt);
    m_openNotice->hide();
    m_showingHistory = m_session.search().searchFilter() == BrowseSearchFilter::history;
    if (m_showingHistory) {
        // Only hits with a history entry make a row; the filtered list is kept while the
        // session's hits are the same, so the rows are not made anew.
        const QList<BrowseSearchHit> &hits = m_session.search().searchHits();
        if (hits.constData() != m_historySource.constData() ||
            hits.size() != m_historySource.size()) {
            m_historySource = hits;
            m_historyHits.clear();
            for (const BrowseSearchHit &hit : hits)
                if (m_session.search().historyEntry(hit.node.url))
                    m_historyHits.append(hit);
        }
        m_shownLevel.reset();
        m_model->setHits(m_historyHits,
                         [this](const FileNode &node, qsizetype) { return describeHistory(node); });
        showBlock(m_historyHits.isEmpty() ? Block::noResult : Block::none);
        return;
    }
    m_historySource.clear();
    m_historyHits.clear();
    m_shownLevel.reset();
    Block block = Block::none;
    if (!m_browser->isTreeComplete())
        block = Block::reading;
    else if (m_session.search().isIndexing())
        block = Block::referenceCheck;
    else if (m_session.search().searchHits().isEmpty())
        block = Block::noResult;
    if (block == Block::none)
        m_model->setHits(m_session.search().searchHits(),
                         [this](const FileNode &node, qsizetype position) {
                             return describeHit(node, position);
                         });
    else
        m_model->setNodes({}, false, {});
    showBlock(block);
}

void VersionPanelList::refreshFolder()
{
    m_showingHistory = false;
    m_historySource.clear();
    m_historyHits.clear();
    const bool reading = m_session.isReadingFolder();
    const QList<FileNode> nodes = m_session.currentNodes();
    const QList<FileNode> &path = m_session.path();
    // The folder shown read again keeps its rows, so a reader is not told the current one anew.
    const QString level = path.isEmpty() ? QString() : path.last().url;
    const bool sameLevel = m_shownLevel == level;
    m_shownLevel = level;
    const bool showsUp = !path.isEmpty() && !reading;
    const auto describe = [this](const FileNode &node, qsizetype) { return describeNode(node); };
    if (sameLevel)
        m_model->updateNodes(nodes, showsUp, describe);
    else
        m_model->setNodes(nodes, showsUp, describe);
    showBlock(reading ? Block::reading : Block::none);
    const std::optional<QString> failure = m_session.currentOpenFailure();
    m_openError->showText(failure && nodes.isEmpty() && !reading ? failure : std::nullopt);
    const std::optional<QString> notice = m_session.currentOpenNotice();
    m_openNoticeText->setText(notice.value_or(QString()));
    m_openNotice->setVisible(notice && !reading);
    if (m_view->hasFocus() && !reading)
        restOnUpRowWhenAlone();
    if (m_openingTold && !reading) {
        if (!failure && !path.isEmpty() && path.last().url == *m_openingTold)
            tellFolderOpened();
        m_openingTold.reset();
    }
}

void VersionPanelList::restOnUpRowWhenAlone()
{
    // A level with no rows but ".." (an empty folder, an archive that failed to open) has it
    // current, so the list holding the keys reads a row.
    if (m_model->showsUp() && !cursorNode() && visibleRows().isEmpty() &&
        !m_session.search().isSearching())
        m_view->setUpRowCurrent(true);
}

void VersionPanelList::tellFolderOpened()
{
    const QList<FileNode> &path = m_session.path();
    QString told = QStringLiteral("Opened ") + path.last().name;
    if (!m_session.isReadingFolder())
        told += QStringLiteral(", ") +
                countText(m_session.currentNodes().size(), QStringLiteral("item"));
    m_folderOpened->hide();
    m_folderOpened->setText(told);
    m_folderOpened->show();
}

void VersionPanelList::changeFolder()
{
    // A folder opened is told before its first row is read: a reader hears the rows change
    // under the focus, not which folder they are.
    const QList<FileNode> &path = m_session.path();
    m_folderOpened->hide();
    // The path is made anew as the opened file's rows come: its telling waits on.
    if (m_openingTold && (path.isEmpty() || path.last().url != *m_openingTold))
        m_openingTold.reset();
    if (path.size() > m_shownDepth && isVisible()) {
        // A file opened as a folder may yet fail: it is told once it is read, as opened or by
        // its failure, never as opened before.
        if (!path.last().isDirectory && m_session.isReadingFolder())
            m_openingTold = path.last().url;
        else if (!m_session.currentOpenFailure())
            tellFolderOpened();
    }
    m_shownDepth = path.size();
    m_view->setUpRowCurrent(false);
    refresh();
}

void VersionPanelList::tellResults()
{
    // The search runs once the typing has paused: its count is told as its rows settle, where
    // the focus is in the field. A search still waiting on the tree or the index tells nothing.
    const BrowseSearchModel &search = m_session.search();
    const bool settled =
        search.isSearching() && (m_block == Block::none || m_block == Block::noResult);
    if (!settled) {
        m_resultsTold->hide();
        m_toldSearch.clear();
        return;
    }
    const qsizetype count = m_block == Block::noResult ? 0 : m_model->nodes().size();
    const QString told =
        count == 0 ? QStringLiteral("No results") : countText(count, QStringLiteral("result"));
    const QString key = search.searchQuery() + u'|' + QString::number(int(search.searchFilter())) +
                        u'|' + QString::number(int(search.searchScope())) + u'|' + told;
    if (key == m_toldSearch || !isVisible())
        return;
    m_toldSearch = key;
    m_resultsTold->hide();
    m_resultsTold->setText(told);
    m_resultsTold->show();
}

void VersionPanelList::showBlock(Block block)
{
    m_block = block;
    m_reading->setVisible(block == Block::reading);
    if (block == Block::reading)
        m_reading->setCounts(m_browser->foldersRead(), m_browser->folderCount());
    m_referenceCheck->setVisible(block == Block::referenceCheck);
    if (block == Block::referenceCheck)
        m_referenceCheck->setError(m_browser->sampleIndexError());
    m_noResult->setVisible(block == Block::noResult);
    if (block == Block::noResult)
        m_noResult->setSentence(BrowseEmptyState::noResultSentence(
            m_session.search().searchFilter(), m_session.search().searchQuery(), scopeNoun()));
}

void VersionPanelList::scrollToCursor()
{
    if (m_session.cursorID())
        m_view->setUpRowCurrent(false);
    m_view->scrollToURL(m_session.cursorID());
}

void VersionPanelList::focusList()
{
    m_view->setFocus(Qt::OtherFocusReason);
}

void VersionPanelList::focusRequested()
{
    m_view->takeFocusRequest(m_session, m_seenFocusRequests, [this] {
        if (!cursorNode() && !m_view->isUpRowCurrent())
            m_session.stepCursor(+1, visibleRows());
        restOnUpRowWhenAlone();
    });
}

bool VersionPanelList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return QWidget::eventFilter(watched, event);
    if (const std::optional<bool> taken = BrowseRowListView::routeKey(
            event, [this](const QKeyEvent &key) { return keyAction(key); }))
        return *taken;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // A menu popping up over the list leaves the keys where they are.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
            break;
        const bool in = event->type() == QEvent::FocusIn;
        m_session.setKeysIn(BrowseFocusRequest::list, in);
        Q_EMIT listFocusChanged(in);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillo
