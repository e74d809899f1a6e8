/*
 * Shows one sample set as a sortable file list with a preview beside it. Rows come from the sets
 * model, while the cursor, the selected file, playback and keyboard focus belong to the session.
 * Clicks and keys therefore change those objects, and their signals bring the change back through
 * the refresh methods. refreshRows() keeps three lists in step (the rows, their nodes and the list
 * model), so a position means the same file in each of them. Everything runs from the
 * constructor's connections, which end with one refresh of each part.
 */
#include "browse/ui/SetPanel.h"

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseLabels.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseSetsModel.h"
#include "browse/SampleSetStore.h"
#include "browse/ui/BrowseFileRowDelegate.h"
#include "browse/ui/FilePreview.h"
#include "browse/ui/SamplePreview.h"
#include "browse/ui/VersionPanelList.h"
#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Rule.h"
#include "design/components/M8Segmented.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QTimeZone>

namespace quillo {

namespace {

// Wraps a layout that was built without a parent. setLayout() hands it to the frame, which also
// becomes the parent of the widgets already added to it, and the caller places the frame in a
// column. Margins set on `row` earlier are overwritten here.
QWidget *paddedRow(QBoxLayout *row, int horizontal, int vertical)
{
    auto *frame = new QWidget;
    row->setParent(nullptr);
    frame->setLayout(row);
    row->setContentsMargins(horizontal, vertical, horizontal, vertical);
    row->setSpacing(8);
    return frame;
}

// Built once and then only shown or hidden by refreshRows(). The object name lets it be found
// among the panel's children.
QWidget *setPanelEmptyState()
{
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("setPanelEmptyState"));
    auto *stack = new QVBoxLayout(empty);
    stack->setContentsMargins(16, 32, 16, 32);
    stack->setSpacing(8);
    stack->addWidget(new LineText(QStringLiteral("NO FILES YET"),
                                  {&EmptyPreview::titleFont, &EmptyPreview::titleInk}),
                     0, Qt::AlignHCenter);
    auto *hint = new WrappedText(
        QStringLiteral("F adds the file under the cursor to the TARGET set; right-click a file: "
                       "ADD TO SET."),
        {[] {
             return Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::Normal);
         },
         [] { return Theme::current().m8Palette().ink2; }});
    stack->addWidget(hint, 0, Qt::AlignHCenter);
    stack->addStretch();
    return empty;
}

} // namespace

// ---- texts ---------------------------------------------------------------------------------

QString SetPanel::countText(qsizetype count)
{
    // 0 gives "0 ITEMS", 1 gives "1 ITEM" and 2 gives "2 ITEMS".
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" ITEM") : QStringLiteral(" ITEMS"));
}

// A set "Kicks" inside "Drums" gives "DRUMS › KICKS". An ID that is not in the tree, such as that
// of a set since deleted, gives an empty title.
QString SetPanel::pathTitle(const QList<SampleSet> &sets, const QUuid &setID)
{
    const std::optional<QStringList> names = SampleSet::namePath(sets, {}, setID);
    return names ? names->join(QStringLiteral(" › ")).toUpper() : QString();
}

// ---- panel ---------------------------------------------------------------------------------

SetPanel::SetPanel(BrowseSetsModel &sets, BrowseSessionViewModel &session, AppSettings &settings,
                   const QUuid &setID, std::shared_ptr<EditManifestStore> editStore,
                   QWidget *parent)
    : QWidget(parent), m_sets(sets), m_session(session), m_settings(settings), m_setID(setID),
      m_editStore(std::move(editStore)),
      m_path(new LineText(QString(),
                          {[] {
                               QFont font = Theme::current().m8Typography().font(
                                   M8Theme::TextRole::body, QFont::Bold);
                               font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
                               return font;
                           },
                           [] { return Theme::current().m8Palette().ink0; }, Qt::ElideLeft})),
      m_count(new LineText(
          QString(), {[] { return Theme::current().m8Typography().monoFont(10, QFont::Normal); },
                      [] { return Theme::current().m8Palette().ink3; }})),
      m_stage(new M8GhostButton(QStringLiteral("Stage Set for Card…"), {}, M8ButtonSize::sm)),
      m_sort(new M8Segmented), m_subsets(new M8LEDToggle(QStringLiteral("Include Subsets"))),
      m_audition(new M8LEDToggle(QStringLiteral("Audition"))),
      m_loop(new M8LEDToggle(QStringLiteral("Loop"))),
      m_columns(new BrowseColumnHeaders(QStringLiteral("ADDED"))), m_empty(setPanelEmptyState()),
      m_model(new BrowseFileListModel(session.rowMarks(), this)), m_view(new BrowseRowListView),
      m_previewColumn(new QWidget), m_seenFocusRequests(session.focusRequestCount())
{
    setObjectName(QStringLiteral("setPanel"));
    // Header row: path, count, spacer, stage.
    auto *header = new QHBoxLayout;
    // The path takes the spare width and is elided on the left, so in a narrow panel the set's own
    // name, at the end, is the last part to be cut.
    header->addWidget(m_path, 1, Qt::AlignVCenter);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    header->addSpacing(12);
    m_stage->setToolTip(QStringLiteral("Every file of the set as a new file in one folder on a "
                                       "card — edited ones with their edit"));
    m_stage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_stage, 0, Qt::AlignVCenter);

    // Options row: sort, subsets, spacer, audition, loop.
    auto *options = new QHBoxLayout;
    // The option values are the enum's integers. The `activated` handler casts them back and
    // refreshControls() selects by the same integers, so all three places must use the same type.
    m_sort->setOptions(
        {{QVariant::fromValue(int(BrowseSetSort::name)), QStringLiteral("NAME"), {}, false},
         {QVariant::fromValue(int(BrowseSetSort::added)), QStringLiteral("ADDED"), {}, false}});
    m_sort->setToolTip(QStringLiteral("Sort by name, or newest first"));
    // One stop; the option chosen is its focused child.
    m_sort->setAccessibleName(QStringLiteral("Sort by"));
    m_sort->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    options->addWidget(m_sort, 0, Qt::AlignVCenter);
    m_subsets->setHelp(QStringLiteral("The files of every set below this one too"));
    m_audition->setHelp(QStringLiteral("Play each sample the arrow keys land on"));
    m_loop->setHelp(
        QStringLiteral("Every sample you hear repeats until you stop it — the next one too"));
    options->addWidget(m_subsets, 0, Qt::AlignVCenter);
    options->addStretch(1);
    options->addWidget(m_audition, 0, Qt::AlignVCenter);
    options->addWidget(m_loop, 0, Qt::AlignVCenter);
    for (M8LEDToggle *toggle : {m_subsets, m_audition, m_loop})
        toggle->setPlateHeight(32);

    m_view->setModel(m_model);
    m_view->setAccessibleName(QStringLiteral("Files in the set"));
    m_delegate = new BrowseFileRowDelegate(m_view);
    // The filter lets the panel see the list's keys and focus changes before the list does;
    // eventFilter() handles both.
    m_view->installEventFilter(this);

    auto *main = new QWidget;
    main->setBackgroundRole(QPalette::Base);
    main->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(paddedRow(header, 18, 10));
    column->addWidget(new M8Rule(Qt::Horizontal));
    column->addWidget(paddedRow(options, 18, 8));
    column->addWidget(new M8Rule(Qt::Horizontal));
    column->addWidget(m_columns);
    column->addWidget(new M8Rule(Qt::Horizontal));
    // The empty state sits above the list and does not replace it: the list stays in the column
    // with no rows and can still take the keyboard.
    column->addWidget(m_empty);
    column->addWidget(m_view, 1);

    m_previewColumn->setFixedWidth(300);
    m_previewColumn->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *previewStack = new QVBoxLayout(m_previewColumn);
    previewStack->setContentsMargins(0, 0, 0, 0);
    previewStack->setSpacing(0);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(main, 1);
    columns->addWidget(new M8Rule(Qt::Vertical));
    columns->addWidget(m_previewColumn);

    // Only asks for the sheet. The request carries the set's ID, so whoever receives the signal
    // looks up the files.
    connect(m_stage, &M8GhostButton::clicked, this,
            [this] { Q_EMIT setRequested(SetSheetRequest::stage(m_setID)); });
    connect(m_sort, &M8Segmented::activated, this,
            [this](const QVariant &value) { m_sets.setSetSort(BrowseSetSort(value.toInt())); });
    // Reading the controls back after the change makes the toggle show what the model holds, even
    // if the model sends no signal for it. The two toggles below do the same.
    connect(m_subsets, &M8LEDToggle::toggled, this, [this](bool on) {
        m_sets.setIncludeSubsets(on);
        refreshControls();
    });
    connect(m_audition, &M8LEDToggle::toggled, this, [this](bool on) {
        m_session.audition().setAuditionOn(on);
        refreshControls();
    });
    connect(m_loop, &M8LEDToggle::toggled, this, [this](bool on) {
        m_session.audition().setLoopOn(on);
        refreshControls();
    });

    connect(m_model, &BrowseFileListModel::marksChanged, this,
            [this](const QModelIndex &index) { m_view->update(index); });
    // Shared by click, double click and assistive technology. An invalid index has row -1, so the
    // range check covers it as well as a row that has gone since. The lambda captures only `this`,
    // so the copies kept by the connections stay usable after the constructor returns.
    const auto moveTo = [this](const QModelIndex &index) {
        if (index.row() < 0 || index.row() >= m_rows.size())
            return;
        focusList();
        m_session.moveCursor(m_rows.at(index.row()).node);
    };
    connect(m_delegate, &BrowseFileRowDelegate::rowClicked, this, moveTo);
    connect(m_delegate, &BrowseFileRowDelegate::rowDoubleClicked, this, moveTo);
    // A row's default action for assistive technology: it selects the row, which clicks it.
    m_view->setRowChosen(moveTo);
    connect(m_delegate, &BrowseFileRowDelegate::auditionClicked, this,
            [this](const QModelIndex &index) {
                if (index.row() < 0 || index.row() >= m_rows.size())
                    return;
                // Held by value, so it stays whole if one of the calls below leads to
                // refreshRows(), which replaces m_rows.
                const BrowseSetRow row = m_rows.at(index.row());
                // A file that is not present has nothing to play, so the click ends here without
                // taking the focus.
                if (row.availability != SampleEditStore::Availability::present)
                    return;
                focusList();
                m_session.playRow(row.node);
            });
    connect(m_view, &QListView::customContextMenuRequested, this, [this](const QPoint &at) {
        // A click below the last row passes -1 as the row. exec() returns once the menu has
        // closed, and the unique_ptr then deletes it, so menus do not pile up under the panel.
        const std::unique_ptr<QMenu> menu(contextMenu(m_view->indexAt(at).row()));
        if (menu)
            menu->exec(m_view->viewport()->mapToGlobal(at));
    });
    connect(m_previewColumn, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const std::unique_ptr<QMenu> menu(previewMenu());
        if (menu)
            menu->exec(m_previewColumn->mapToGlobal(at));
    });

    connect(&sets, &BrowseSetsModel::setRowsChanged, this, &SetPanel::refreshRows);
    connect(&session, &BrowseSessionViewModel::availableSetsChanged, this, [this] {
        // The set of files is unchanged here, so the rows are only described again and not
        // replaced. The time is renewed first, in the same order as in refreshRows().
        m_builtAt = QDateTime::currentDateTime();
        m_model->redescribe();
    });
    // Renaming or moving any set above this one alters the path, so each change to the store
    // rebuilds the title.
    connect(&sets.sampleSets(), &SampleSetStore::setsChanged, this, &SetPanel::refreshPath);
    // The signals in each list share a signature, so one loop can connect them; the panel follows
    // changes made in other views as well as its own.
    for (auto signal : {&BrowseSetsModel::setSortChanged, &BrowseSetsModel::includeSubsetsChanged})
        connect(&sets, signal, this, &SetPanel::refreshControls);
    for (auto signal : {&BrowseAudition::isAuditionOnChanged, &BrowseAudition::isLoopOnChanged})
        connect(&session.audition(), signal, this, &SetPanel::refreshControls);
    connect(&session, &BrowseSessionViewModel::selectedNodeChanged, this,
            &SetPanel::refreshPreview);
    connect(&session, &BrowseSessionViewModel::cursorIDChanged, this, &SetPanel::scrollToCursor);
    connect(&session, &BrowseSessionViewModel::focusRequestChanged, this,
            &SetPanel::focusRequested);
    // The list counts as active wherever the keys are, except in the sidebar. The repaint is
    // needed because the delegate draws this state but the model's data has not changed.
    connect(&session, &BrowseSessionViewModel::keysInChanged, this, [this] {
        m_delegate->setPaneActive(m_session.keysIn() != BrowseFocusRequest::sidebar);
        m_view->viewport()->update();
    });
    // The signal tells only of later changes, so the state at construction is set by hand.
    m_delegate->setPaneActive(session.keysIn() != BrowseFocusRequest::sidebar);

    // The layout is set before the first rows arrive, so they are drawn with the right columns
    // from the start. refreshRows() comes last and also makes the first preview.
    setListLayout(m_layout);
    refreshPath();
    refreshControls();
    refreshRows();
}

SetPanel::~SetPanel() = default;

QListView *SetPanel::listView() const
{
    return m_view;
}

// m_layout keeps the layout as it was given; the version fitted for badges is worked out anew on
// each call, so fitting is not applied on top of fitting.
void SetPanel::setListLayout(const BrowseListLayout &layout)
{
    m_layout = layout;
    // The rows keep room for their badges; headers and rows agree.
    const BrowseListLayout fitted = layout.fittedForBadges();
    m_columns->setList(fitted);
    m_delegate->setListLayout(fitted);
    m_view->viewport()->update();
}

void SetPanel::refreshPath()
{
    m_path->setText(pathTitle(m_sets.sampleSets().sets(), m_setID));
}

void SetPanel::refreshControls()
{
    m_sort->setSelection(int(m_sets.setSort()));
    m_subsets->setOn(m_sets.includeSubsets());
    m_audition->setOn(m_session.audition().isAuditionOn());
    m_loop->setOn(m_session.audition().isLoopOn());
}

// Takes a fresh copy of the model's rows and rebuilds all that depends on them. m_nodes has to be
// filled in the same order as m_rows, because cursor positions found in one are used with the
// other.
void SetPanel::refreshRows()
{
    m_rows = m_sets.setRows();
    m_nodes.clear();
    m_nodes.reserve(m_rows.size());
    for (const BrowseSetRow &row : std::as_const(m_rows))
        m_nodes.append(row.node);
    m_builtAt = QDateTime::currentDateTime();
    // The callback is handed a position in m_nodes, which is also the position in m_rows; that is
    // how the text of a row finds its set item.
    m_model->setNodes(m_nodes, false,
                      [this](const FileNode &, qsizetype position) { return describe(position); });
    m_count->setText(countText(m_rows.size()));
    m_stage->setEnabled(!m_rows.isEmpty());
    m_empty->setVisible(m_rows.isEmpty());
    // A row that has left the set must lose its preview even when the session still has that file
    // selected.
    refreshPreview();
}

// Shows the selected file only if it is among this set's rows; a file selected elsewhere counts as
// no selection.
void SetPanel::refreshPreview()
{
    const std::optional<FileNode> &selected = m_session.selectedNode();
    const std::optional<BrowseSetRow> row = selected ? rowOf(selected->url) : std::nullopt;
    const std::optional<QString> url = row ? std::optional(row->node.url) : std::nullopt;
    // Compares URLs, not rows. A refresh that keeps the same file leaves its preview widget alone,
    // with whatever state it holds, and two empty values keep the empty preview. The m_preview
    // test lets the first call through, when both URLs are still empty.
    if (m_preview && url == m_previewURL)
        return;
    m_previewURL = url;
    if (m_preview) {
        // Later: the old preview may hold the button whose click got here.
        m_previewColumn->layout()->removeWidget(m_preview);
        m_preview->hide();
        m_preview->deleteLater();
    }
    if (!row) {
        m_preview = new EmptyPreview;
    } else {
        SamplePreview::Inputs inputs;
        inputs.node = row->node;
        // The reader from the place the file was added from comes first. Without such a context,
        // or when its reader is gone, the reader for the file's own folder is used.
        const std::optional<BrowseHistoryContext> context =
            m_session.search().historyContext(row->origin);
        inputs.browser =
            context && context->browser
                ? context->browser.data()
                : m_session.search().historyBrowser(QFileInfo(row->node.url).absolutePath(),
                                                    /*isMacFolder=*/true);
        m_preview = new SamplePreview(std::move(inputs), m_session);
    }
    m_previewColumn->layout()->addWidget(m_preview);
}

// Gathers what the editor needs to open a row's file. It chooses the reader as refreshPreview()
// does, so preview and editor read the same history.
SampleEditorRequest SetPanel::editorRequest(const BrowseSetRow &row) const
{
    SampleEditorRequest request;
    request.url = row.node.url;
    request.editStore = m_editStore;
    if (const std::optional<BrowseHistoryContext> context =
            m_session.search().historyContext(row.origin)) {
        request.browser = context->browser;
        request.backupSet = context->backupSet;
        request.selectedVersion = context->version;
        request.macSelection = context->macSelection;
    }
    // Covers both a missing context and a context without a reader. In the second case the backup
    // set, version and selection taken from the context stay in the request.
    if (!request.browser)
        request.browser = m_session.search().historyBrowser(QFileInfo(row.node.url).absolutePath(),
                                                            /*isMacFolder=*/true);
    return request;
}

// The first match wins when the same file is listed more than once. The row is returned as a copy,
// so it outlives a later refresh.
std::optional<BrowseSetRow> SetPanel::rowOf(const QString &url) const
{
    for (const BrowseSetRow &row : m_rows)
        if (row.node.url == url)
            return row;
    return std::nullopt;
}

// Empty when the session's cursor is on none of these nodes, for example in an empty set.
std::optional<BrowseSetRow> SetPanel::cursorRow() const
{
    const std::optional<qsizetype> index = m_session.cursorIndex(m_nodes);
    if (!index)
        return std::nullopt;
    return rowOf(m_nodes.at(*index).url);
}

void SetPanel::scrollToCursor()
{
    m_view->scrollToURL(m_session.cursorID());
}

void SetPanel::focusList()
{
    m_view->setFocus(Qt::OtherFocusReason);
}

void SetPanel::focusRequested()
{
    // The callback moves the cursor only when none of the rows holds it, so coming back to the
    // list keeps the user's place. The counter of seen requests starts at the session's count when
    // the panel was made.
    m_view->takeFocusRequest(m_session, m_seenFocusRequests, [this] {
        if (!cursorRow())
            m_session.stepCursor(+1, m_nodes);
    });
}

// Removes the row and puts the cursor on the one that takes its place. With rows A, B, C, removing
// B leaves A, C and index 1, which is C. Removing C leaves index 2, past the end, so the cursor
// goes to the last row, B. Removing the only row clears the cursor.
void SetPanel::removeCursorRow()
{
    const std::optional<BrowseSetRow> row = cursorRow();
    if (!row)
        return;
    // The sets panel rebuilds its rows off the GUI thread; the rows left are these without the
    // removed one, in the same order, so the next cursor is known now.
    QList<BrowseSetRow> after = m_rows;
    qsizetype index = 0;
    for (qsizetype i = 0; i < after.size(); ++i) {
        // Matched by item ID and not by URL, since two items can point at the same file and only
        // one of them goes.
        if (after.at(i).item.id == row->item.id) {
            index = i;
            after.removeAt(i);
            break;
        }
    }
    m_sets.removeSetRow(*row);
    if (index < after.size())
        m_session.moveCursor(after.at(index).node);
    else if (!after.isEmpty())
        m_session.moveCursor(after.last().node);
    else
        m_session.moveCursor(std::nullopt);
}

// Watches the list only. routeKey() answers with a value when it has decided about a key event,
// and that value is the filter's result: true stops the event, false lets the list have it. An
// empty answer goes on to the focus handling.
bool SetPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return QWidget::eventFilter(watched, event);
    if (const std::optional<bool> taken = BrowseRowListView::routeKey(
            event, [this](const QKeyEvent &key) { return keyAction(key); }))
        return *taken;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // A menu popping up over the list leaves the keys where they are.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            m_session.setKeysIn(BrowseFocusRequest::list, event->type() == QEvent::FocusIn);
        break;
    default:
        break;
    }
    // Focus events are only noted, not consumed, so the list still gets them and can draw its own
    // focus.
    return QWidget::eventFilter(watched, event);
}

} // namespace quillo
