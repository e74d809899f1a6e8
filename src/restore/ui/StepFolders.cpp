/*
 * Builds the wizard page on which the user restores the full backup or picks folders, subpaths and
 * single songs. What is chosen lives in the view model's selection: switches and buttons write to
 * it, its change signals run sync(), and sync() sets the fixed parts and hands the list to
 * updateList(). The want functions turn the selection into keyed row descriptions, and the row
 * functions build the widgets and return a closure that refreshes them. updateList() matches the
 * keys against the rows already made, so a row that stays keeps its widgets. The page itself holds
 * which rows are open, and changing that also ends in sync().
 */
#include "restore/ui/StepFolders.h"

#include "core/CountText.h"
#include "core/FileSizeText.h"
#include "design/Glyphs.h"
#include "design/M8Accessible.h"
#include "design/components/BusyIndicator.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Prompt.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8Toggle.h"
#include "design/components/ScrollArea.h"
#include "design/components/SymbolView.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/RestoreUiParts.h"
#include "restore/ui/StepStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace quillo {

using namespace StepStyle;
using Palette = M8Theme::Palette;

namespace {

// The chevron that opens a row: points right, down while open; ink1 while it may open, ink3
// (and disabled) otherwise. A stop for Tab; Space and Return press it. Assistive technology reads
// an expandable button, expanded while the row is open (never checked: what it names may hold
// nothing chosen); its press opens or shuts the row.
class ExpandChevron : public QAbstractButton, public M8Accessible
{
    // Its own class name lets the design controls' accessibility serve it before Qt's button.
    Q_OBJECT

public:
    // The button's checked flag stores the open state. As nextCheckState() does nothing, a click
    // leaves the flag alone and it changes through setExpanded().
    ExpandChevron(bool expanded, bool canExpand, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setFixedSize(16, 14);
        setEnabled(canExpand);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setCheckable(true);
        setChecked(expanded);
    }

    bool isExpanded() const { return isChecked(); }
    void setExpanded(bool expanded)
    {
        setChecked(expanded);
        accessibleStateChanged();
        update();
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    void addAccessibleStates(QAccessible::State &state) const override
    {
        state.expandable = true;
        state.expanded = isChecked();
    }
    // Goes through click(), so a press by assistive technology emits the same clicked signal as
    // the mouse, and does nothing while the button is disabled.
    void accessiblePress() override { click(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        // Turning about the box's centre takes three steps: move there, rotate, move back. In the
        // 16 by 14 box the centre is (8, 7), so a point at (12, 7), right of it, lands at (8, 11),
        // below it.
        painter.translate(box.center());
        if (isChecked())
            painter.rotate(90);
        painter.translate(-box.center());
        Glyphs::draw(painter, u"chevron.right", box, 13, QFont::Bold,
                     ink(isEnabled() ? &Palette::ink1 : &Palette::ink3));
        if (KeyboardFocus::showsRing(*this)) {
            // Drops the rotation first: turned by 90 degrees with the glyph, the ring of an open
            // chevron would be drawn 14 wide and 16 high and miss the widget's edges. The inset of
            // 1 keeps the pen of width 2 inside the widget.
            painter.resetTransform();
            painter.setPen(QPen(Theme::current().m8Accent(), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return is tried first; what it does not take goes to the base class, which presses on
        // Space.
        if (!KeyboardFocus::clickOnReturn(*this, *event))
            QAbstractButton::keyPressEvent(event);
    }
    // The row opens and shuts by what the step shows, not by the click itself.
    void nextCheckState() override {}
};

// A row that reacts to a click anywhere on it.
class ClickRow : public QWidget
{
public:
    // May stay empty: the release handler checks it before the call.
    std::function<void()> clicked;

protected:
    // A press dragged off the row and let go outside does nothing. A left click on a button inside
    // the row is taken by that button and does not arrive here, so the group's chevron does not
    // flip the list twice.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }
};

// "All", "None" and, when `count` is given, a count line it is set to. The buttons are named by
// the list they choose in or clear ("None of the songs"); each press is then told through
// `told`.
QWidget *countHeader(QObject *owner, const QString &list, std::function<void()> all,
                     std::function<void()> none, std::function<void()> told,
                     LineText **count = nullptr)
{
    auto *header = new QWidget;
    QHBoxLayout *layout = row(12);
    header->setLayout(layout);
    layout->setContentsMargins(0, 4, 0, 0);
    auto *allButton = new M8GhostButton(QStringLiteral("All"), {}, M8ButtonSize::md);
    allButton->setAccessibleName(QStringLiteral("All ") + list);
    // The choice is made before it is told, so the text built by `told` reads the counts as they
    // are after the press. `owner` is the connection's context: the closures use it and are not
    // called once it is gone.
    QObject::connect(allButton, &M8GhostButton::clicked, owner, [all, told] {
        all();
        told();
    });
    auto *noneButton = new M8GhostButton(QStringLiteral("None"), {}, M8ButtonSize::md);
    noneButton->setAccessibleName(QStringLiteral("None ") + list);
    QObject::connect(noneButton, &M8GhostButton::clicked, owner, [none, told] {
        none();
        told();
    });
    layout->addWidget(allButton);
    layout->addWidget(noneButton);
    // The label is made empty and handed back through `count`; countRow() fills it in the row's
    // refresh.
    if (count) {
        *count = smallMono({}, &Palette::ink2);
        layout->addWidget(*count);
    }
    layout->addStretch(1);
    return header;
}

// A switch set to `on`; a switch the user just flipped keeps its motion.
void setSwitch(M8Toggle *control, bool on)
{
    if (control->isOn() != on)
        control->setOn(on);
}

// A row of its own for `content`, inset by `left` and `top`.
QWidget *rowWidget(QLayout *content, int left, int top = 0)
{
    auto *widget = new QWidget;
    content->setContentsMargins(left, top, 0, 0);
    // The widget takes over the layout and becomes the parent of what is in it. That is why
    // callers may add their widgets to `content` before or after this call.
    widget->setLayout(content);
    return widget;
}

// The loading row of the listing `key`: a spinner and `text`.
QWidget *loadingRow(const QString &key, const QString &text, int indent)
{
    QHBoxLayout *layout = row(8);
    auto *loading = rowWidget(layout, indent, 4);
    layout->addWidget(new BusyIndicator);
    LineText *label = smallMono(text, &Palette::ink2);
    // The name carries the listing's key, so the loading line of one folder can be told from
    // another's.
    label->setObjectName(QStringLiteral("loading:") + key);
    layout->addWidget(label);
    layout->addStretch(1);
    return loading;
}

// Starts with a space because it follows a count directly: "Songs: " with 3 of 12 songs becomes
// "Songs: 3 of 12 chosen".
const QString kChosen = QStringLiteral(" chosen");

// An overload for two numbers: 3 and 12 give "3 of 12". Calls with a noun as second argument, as
// in summaryText(), go to the other countText().
QString countText(qsizetype chosen, qsizetype total)
{
    return QString::number(chosen) + QStringLiteral(" of ") + QString::number(total);
}

// One cell of the full backup card: with `label` the small bold caption on the left, without it
// the value beside it.
LineText *cardLine(const QString &text, bool label)
{
    if (!label)
        return new LineText(text, textStyle([] { return mono(11); }, &Palette::ink0));
    auto *line = new LineText(text, textStyle(
                                        [] {
                                            QFont font = mono(10, QFont::Bold);
                                            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
                                            return font;
                                        },
                                        &Palette::ink2));
    // The same width for each caption makes the values start at one x on all lines of the card.
    line->setFixedWidth(80);
    return line;
}

} // namespace

// Makes the fixed parts once and leaves to sync() which of them show. sync() uses the loading
// line, the empty text, the mode control, the panel, the card and the group without checking them,
// so it may first run when all of these exist.
StepFolders::StepFolders(RestoreViewModel &vm, QWidget *parent) : StepPage(parent), m_vm(vm)
{
    QVBoxLayout *frame = column(this, 12, 16);
    frame->addWidget(new M8Prompt(QStringLiteral("Choose what to restore.")));

    // Nothing to see: what it tells shows in the rows and the counts.
    m_outcome = new M8Announcement;
    m_outcome->setFixedHeight(0);
    m_outcome->hide();
    frame->addWidget(m_outcome);

    // The page's own loading line, from RestoreUi; the local loadingRow() makes the ones inside
    // the list.
    m_loading = RestoreUi::loadingRow(QStringLiteral("Loading folders\u2026"));
    frame->addWidget(m_loading, 1, Qt::AlignTop);
    m_empty = displayText(QStringLiteral("NO FOLDERS FOUND IN THIS BACKUP"));
    // Where the focus that waited on the loading line goes: no list comes.
    m_empty->setTabStop(true);
    frame->addWidget(m_empty, 1, Qt::AlignCenter);

    m_mode = new M8Segmented;
    // The option ids are the enum's values as integers. The activated handler casts the id back to
    // the enum, and sync() passes the same integer to setSelection(), so all three must agree.
    m_mode->setOptions(
        {{int(RestoreViewModel::RestoreMode::fullBackup), QStringLiteral("Full Backup"), {}, false},
         {int(RestoreViewModel::RestoreMode::folders), QStringLiteral("Folders"), {}, false}});
    m_mode->setAccessibleName(QStringLiteral("Restore mode"));
    connect(m_mode, &M8Segmented::activated, this, [this](const QVariant &value) {
        // Writes to the selection and touches no widget: restoreModeChanged then runs sync(),
        // which swaps the card and the folder group.
        m_vm.selection().setRestoreMode(RestoreViewModel::RestoreMode(value.toInt()));
    });
    frame->addWidget(m_mode, 0, Qt::AlignLeft);

    m_panel = new ScrollArea;
    m_panel->setWidgetResizable(true);
    holdControlsOnly(*m_panel);
    m_panel->setFrameShape(QFrame::NoFrame);
    m_panel->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette ground = m_panel->viewport()->palette();
    // Both roles get the colour, so the ground is the same whichever of them the viewport fills
    // itself with.
    ground.setColor(QPalette::Window, ink(&Palette::bg0));
    ground.setColor(QPalette::Base, ink(&Palette::bg0));
    m_panel->viewport()->setPalette(ground);
    m_panel->viewport()->setAutoFillBackground(true);
    auto *content = new QWidget;
    QVBoxLayout *contentColumn = column(content, 8, 0);
    contentColumn->setContentsMargins(0, 4, 0, 0);

    m_fullBackupCard = new M8LCDPanel;
    m_fullBackupCard->setPadding(18);
    auto *card = new QWidget;
    QVBoxLayout *cardRows = column(card, 8, 0);
    const std::pair<const char *, const char *> rows[] = {
        {"MODE", "FULL BACKUP"},
        {"RESTORE", "All folders and files from this backup version"},
        {"POLICY", "Uses rsync -u, so newer files already on the target stay untouched"},
    };
    for (const auto &[label, value] : rows) {
        QHBoxLayout *line = row(12);
        line->addWidget(cardLine(QString::fromUtf8(label), true));
        line->addWidget(cardLine(QString::fromUtf8(value), false));
        line->addStretch(1);
        cardRows->addLayout(line);
    }
    m_fullBackupCard->setContent(card);
    contentColumn->addWidget(m_fullBackupCard);

    m_group = new QWidget;
    QVBoxLayout *group = column(m_group, 4, 0);
    auto *groupHeader = new ClickRow;
    QHBoxLayout *headerRow = row(8);
    groupHeader->setLayout(headerRow);
    // A click on the header row and one on its chevron do the same: flip the flag through
    // setFoldersExpanded().
    groupHeader->clicked = [this] { setFoldersExpanded(!m_foldersExpanded); };
    // Named by the summary beside it: the count of the chosen folders.
    m_groupChevron = new ExpandChevron(true, true);
    // The click does not turn the chevron itself; sync() does, from m_foldersExpanded, so the
    // arrow and the list cannot disagree.
    connect(m_groupChevron, &QAbstractButton::clicked, this,
            [this] { setFoldersExpanded(!m_foldersExpanded); });
    headerRow->addWidget(m_groupChevron);
    m_summary = bodyText({}, &Palette::ink0);
    headerRow->addWidget(m_summary);
    headerRow->addStretch(1);
    group->addWidget(groupHeader);
    m_list = new QWidget;
    // Holds the list's rows and nothing else: updateList() takes a row's position among the wanted
    // rows as its index in this layout, so an extra item here would shift them.
    m_rowsLayout = column(m_list, 4, 0);
    group->addWidget(m_list);
    contentColumn->addWidget(m_group);
    // Takes up the spare height, so a short list stays at the top of the panel.
    contentColumn->addStretch(1);
    m_panel->setWidget(content);
    // setWidget() turns the fill on: the viewport's ground shows through.
    content->setAutoFillBackground(false);
    frame->addWidget(m_panel, 1);

    // One slot for all the signals works because sync() takes no argument and reads the whole
    // state anew. It does not matter which signal came or in what order, and a repeated run ends
    // in the same page.
    for (auto signal :
         {&RestoreSelection::availableFoldersChanged, &RestoreSelection::folderSizesLoadedChanged,
          &RestoreSelection::restoreModeChanged, &RestoreSelection::songsRestoreModeChanged,
          &RestoreSelection::isM8VersionChanged, &RestoreSelection::folderChildrenChanged,
          &RestoreSelection::loadingFolderChildrenChanged, &RestoreSelection::availableSongsChanged,
          &RestoreSelection::isLoadingSongsChanged})
        connect(&vm.selection(), signal, this, &StepFolders::sync);
    sync();
}

// Picks one of three wordings. With 2 of 5 roots, no subpaths and no songs it gives "Folders (2 of
// 5 root folders)". With subpaths it names the roots and the subpaths and leaves the total out.
// With at least one song it adds the songs and names the subpaths even when there are none. A song
// count of 0 reads like no count at all.
QString StepFolders::summaryText(int roots, int total, int subpaths, std::optional<int> songs)
{
    const QString head = QStringLiteral("Folders (") + QString::number(roots);
    if (songs && *songs >= 1)
        return head + QStringLiteral(" root + ") + countText(subpaths, QStringLiteral("subpath")) +
               QStringLiteral(" + ") + countText(*songs, QStringLiteral("song")) + u')';
    if (subpaths != 0)
        return head + QStringLiteral(" root + ") + countText(subpaths, QStringLiteral("subpath")) +
               u')';
    return head + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(" root folders)");
}

// `count` is the number of samples found, `missing` the number that were not; the wording for the
// missing ones comes from samplesNotFound(). A count of 3 starts the line with "3 referenced
// sample(s) will be auto-included".
QString StepFolders::samplesText(int count, int missing)
{
    return QString::number(count) + QStringLiteral(" referenced sample(s) will be auto-included") +
           RestoreUi::samplesNotFound(missing);
}

// The name is lowered to fit into the sentence: "Samples" becomes "Loading samples" and an
// ellipsis.
QString StepFolders::loadingText(const QString &name)
{
    return QStringLiteral("Loading ") + name.toLower() + QStringLiteral("\u2026");
}

QString StepFolders::summary() const
{
    return m_summary->text();
}

QString StepFolders::samplesLine() const
{
    // m_samples is null while there is no samples row, so it is tested before its text is read. A
    // shut list or a hidden group gives an empty string.
    return m_samples && m_foldersExpanded && !m_group->isHidden() ? m_samples->text() : QString();
}

bool StepFolders::showsEmptyState() const
{
    // isHidden() answers for what sync() set on the text itself; isVisible() would also be false
    // whenever the page is not on screen.
    return !m_empty->isHidden();
}

void StepFolders::setFoldersExpanded(bool expanded)
{
    m_foldersExpanded = expanded;
    sync();
}

// `key` is a root folder's name or a subpath's relative path. Returns null when no such row is in
// the list: updateList() clears the names of rows that wait for their deletion.
QAbstractButton *StepFolders::expandButton(const QString &key) const
{
    return findChild<QAbstractButton *>(QStringLiteral("expand:") + key);
}

void StepFolders::tellOutcome(const QString &text)
{
    // An announcement is told as it appears, so it is hidden, given its text and shown again.
    // Without the hide, a second press on the same button would bring no new appearance.
    m_outcome->hide();
    m_outcome->setText(text);
    m_outcome->show();
}

void StepFolders::toggleExpanded(const QString &key)
{
    // remove() reports whether the key was there: an open row is shut by the test itself, a shut
    // one is added. Selecting a folder leaves its key in the set, so a folder that was open shows
    // its contents again once it is deselected.
    if (!m_expandedPaths.remove(key))
        m_expandedPaths.insert(key);
    sync();
}

void StepFolders::sync()
{
    // The page is in one of three states: loading, empty, or mode control and panel. No folders
    // while loading does not count as empty, or the empty text would show before the listing is
    // there.
    const bool loading = m_vm.selection().isLoadingFolders();
    const bool empty = !loading && m_vm.selection().availableFolders().isEmpty();
    // Must be read before anything is shown or hidden below: it asks whether the loading line is
    // still up from the last run and holds the focus now that loading has ended.
    const bool waited = !loading && !m_loading->isHidden() && KeyboardFocus::isInside(*m_loading);
    // The loading line hides once what loaded holds the focus that waited on it: hidden with the
    // focus, it would hand it to the next control first.
    const auto dropLoading = qScopeGuard([&] {
        // Runs as sync() returns, when updateList() has made its rows, so there is something to
        // move the focus into.
        if (waited)
            KeyboardFocus::moveInto(*this);
        m_loading->setVisible(loading);
    });
    const bool folders = m_vm.selection().restoreMode() == RestoreViewModel::RestoreMode::folders;
    m_empty->setVisible(empty);
    m_mode->setVisible(!empty && !loading);
    m_panel->setVisible(!empty && !loading);
    m_mode->setSelection(int(m_vm.selection().restoreMode()));
    m_fullBackupCard->setVisible(!folders);
    m_group->setVisible(folders);

    // Counts the folders chosen as a whole; subpaths and songs picked inside a deselected folder
    // enter the summary through the other arguments.
    int roots = 0;
    for (const FolderSelection &folder : m_vm.selection().availableFolders())
        roots += folder.selected ? 1 : 0;
    // The song count is passed only while songs are restored one by one; otherwise nullopt keeps
    // songs out of the summary.
    m_summary->setText(summaryText(roots, int(m_vm.selection().availableFolders().size()),
                                   int(m_vm.selection().selectedRestorePaths().size()),
                                   m_vm.selection().restoresIndividualSongs()
                                       ? std::optional(m_vm.selection().selectedSongs())
                                       : std::nullopt));
    // Reads the text set just above, so it has to come after it.
    setAccessibleNameOutsideFocus(*m_groupChevron, m_summary->text());
    // The cast holds because the constructor makes m_groupChevron as an ExpandChevron.
    static_cast<ExpandChevron *>(m_groupChevron)->setExpanded(m_foldersExpanded);
    updateList();
}

// Brings the rows in line with the selection in four steps: list the wanted rows, drop those no
// longer wanted, make, place and refresh the rest, then put the focus back. Opening a folder that
// has been read adds its "subHeader:" and "sub:" keys after its "folder:" key; the rows of the
// other folders are kept and merely move.
void StepFolders::updateList()
{
    const RestoreSelection &selection = m_vm.selection();
    QList<WantedRow> wanted;
    // When this is false nothing is wanted, so all rows are dropped below and made again when the
    // list next opens.
    const bool shown = selection.restoreMode() == RestoreViewModel::RestoreMode::folders &&
                       m_foldersExpanded && !selection.availableFolders().isEmpty();
    if (shown) {
        // This header has no count of its own, as the summary above the list gives it; that
        // summary is also what a press on All or None tells.
        wanted.append({QStringLiteral("header"), [this] {
                           return countRow(
                               0, QStringLiteral("of the folders"), {},
                               [this] { m_vm.selection().setAllFolders(true); },
                               [this] { m_vm.selection().setAllFolders(false); },
                               [this] { return m_summary->text(); });
                       }});
        for (const FolderSelection &folder : selection.availableFolders())
            wantFolder(wanted, folder);
        const ResolvedReferences samples = selection.referencedSamples();
        // Missing samples alone are enough for the row, so the user hears of them even when none
        // was found.
        if (!samples.found.isEmpty() || !samples.missing.isEmpty())
            wanted.append({QStringLiteral("samples"), [this] { return samplesRow(); }});
    }
    m_list->setVisible(shown);

    // The keys must differ from row to row: m_rows holds one widget per key, and two wanted rows
    // with the same key would fight over its place. The prefixes keep a folder, a song and a
    // subpath with the same text apart.
    QSet<QString> keys;
    for (const WantedRow &row : std::as_const(wanted))
        keys.insert(row.key);
    // Rows that leave may be inside the click that led here: they go once it has ended. Until
    // then they stay in the window, hidden and nameless, so no lookup finds them.
    const KeyboardFocus::Place place = KeyboardFocus::placeIn(*m_group);
    // The focus is put back only if a row that left had it; otherwise a sync caused elsewhere
    // would move the focus. The place is noted before the first row goes, as it could not be found
    // afterwards.
    bool focusLeft = false;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // The iterator is advanced here for a row that stays; for one that leaves, erase() returns
        // the next.
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        if (QWidget *old = it->widget) {
            // Has to be asked before hide(), which takes the focus away from the row. The "or"
            // keeps the answer of an earlier row.
            focusLeft = focusLeft || old->isAncestorOf(QApplication::focusWidget());
            m_rowsLayout->removeWidget(old);
            old->hide();
            old->setObjectName(QString());
            for (QObject *child : old->findChildren<QObject *>())
                child->setObjectName(QString());
            old->deleteLater();
        }
        it = m_rows.erase(it);
    }
    // m_samples points into the samples row, which is now on its way to deletion; left as it was,
    // it would dangle. samplesRow() sets it again with the next such row.
    if (!m_rows.contains(QStringLiteral("samples")))
        m_samples = nullptr;

    // Places 0 to i - 1 are already right when row i is handled, so inserting at i is enough. With
    // A, B, C wanted and A, C in the layout, B is made and put at 1, which moves C to 2, where the
    // next round finds it in place.
    for (int i = 0; i < wanted.size(); ++i) {
        auto row = m_rows.find(wanted[i].key);
        const bool made = row == m_rows.end();
        if (made)
            row = m_rows.insert(wanted[i].key, wanted[i].make());
        QWidget *widget = row->widget;
        // indexOf() gives -1 for a row just made, so new rows take this path too; removing a
        // widget the layout does not hold changes nothing.
        if (m_rowsLayout->indexOf(widget) != i) {
            m_rowsLayout->removeWidget(widget);
            m_rowsLayout->insertWidget(i, widget);
        }
        // Tab follows the widget tree: the list holds its rows in their screen order there too
        // (a row made later would come last).
        widget->raise();
        // Runs for new rows as well: the row functions leave counts, sizes and switches unset and
        // rely on this call to fill them. Rows with fixed text have no refresh.
        if (row->refresh)
            row->refresh();
        // A child added to a parent already on screen stays hidden until it is shown. Coming after
        // the refresh, the row appears with its contents filled in.
        if (made)
            widget->show();
    }
    if (focusLeft)
        KeyboardFocus::restore(place);
}

void StepFolders::wantFolder(QList<WantedRow> &rows, const FolderSelection &folder)
{
    // A copy, because the closures in the row outlive this pass, while `folder` refers to an entry
    // of a list that may be replaced.
    const QString name = folder.name;
    rows.append({QStringLiteral("folder:") + name, [this, name] { return folderRow(name); }});
    // A selected folder is restored whole, so there is nothing to pick inside it; its chevron is
    // disabled for the same reason.
    if (folder.selected || !m_expandedPaths.contains(name))
        return;
    // In a backup of this kind the songs folder offers a list of songs; any other open folder, and
    // the songs folder otherwise, shows its subpaths.
    if (name == kSongsFolder && m_vm.selection().isM8Version())
        wantSongs(rows);
    else
        wantChildren(rows, name, name, 20);
}

// The mode row comes first in each case, then one of four contents: the note for the full folder,
// the loading line, the songs, or the note that there are none. The full folder is tested first,
// so a song listing still being read shows no spinner while nobody picks from it.
void StepFolders::wantSongs(QList<WantedRow> &rows)
{
    using SongsMode = RestoreViewModel::SongsRestoreMode;
    const RestoreSelection &selection = m_vm.selection();
    rows.append({QStringLiteral("songsMode"), [this] { return songsModeRow(); }});
    // Returns a maker, not a row: updateList() calls it if the key has no row yet. The text is
    // captured by value, since it is used after this function's argument is gone.
    const auto note = [](const QString &text, int top) {
        return [text, top] {
            QHBoxLayout *layout = row(0);
            layout->addWidget(smallMono(text, &Palette::ink2));
            layout->addStretch(1);
            return Row{rowWidget(layout, 20, top), {}};
        };
    };
    if (selection.songsRestoreMode() == SongsMode::fullFolder) {
        rows.append({QStringLiteral("songsAll"),
                     note(QStringLiteral("All songs in Songs/ will be restored."), 0)});
    } else if (selection.isLoadingSongs()) {
        rows.append({QStringLiteral("songsLoading"), [] {
                         return Row{
                             loadingRow(kSongsFolder, QStringLiteral("Loading songs\u2026"), 20),
                             {}};
                     }});
    } else if (!selection.availableSongs().isEmpty()) {
        rows.append({QStringLiteral("songsHeader"), [this] {
                         // Counts when called, not when made. The label and the text told after a
                         // press share it, so both give the same numbers.
                         const auto count = [this] {
                             return countText(m_vm.selection().selectedSongs(),
                                              m_vm.selection().availableSongs().size());
                         };
                         return countRow(
                             20, QStringLiteral("of the songs"), count,
                             [this] { m_vm.selection().setAllSongs(true); },
                             [this] { m_vm.selection().setAllSongs(false); },
                             [count] { return QStringLiteral("Songs: ") + count() + kChosen; });
                     }});
        for (const SongItem &song : selection.availableSongs()) {
            const QString path = song.relativePath;
            rows.append({QStringLiteral("song:") + path, [this, path] { return songRow(path); }});
        }
    } else {
        rows.append(
            {QStringLiteral("songsNone"), note(QStringLiteral("No songs found in Songs/."), 4)});
    }
}

// `key` finds the listing and the open state: the name for a root folder, the relative path below
// that. `name` is what is shown. The function calls itself for open directories with 20 more
// indent, so the levels sit at 20, 40, 60 and so on.
void StepFolders::wantChildren(QList<WantedRow> &rows, const QString &key, const QString &name,
                               int indent)
{
    const RestoreSelection &selection = m_vm.selection();
    // Tested before the lookup, so a folder that is being read shows the spinner even if an
    // earlier listing is still there.
    if (selection.loadingFolderChildren().contains(key)) {
        rows.append({QStringLiteral("loading:") + key, [key, name, indent] {
                         return Row{loadingRow(key, loadingText(name), indent), {}};
                     }});
        return;
    }
    // Finding no entry and finding an empty one differ: the first means the folder has not been
    // read and leads to a request, the second that it has no contents to show.
    const auto children = selection.folderChildren().constFind(key);
    if (children == selection.folderChildren().constEnd()) {
        // Nothing read yet: the empty row asks for the listing once it is on its way to the
        // screen; gone before then, it asks nothing.
        rows.append({QStringLiteral("wait:") + key, [this, key] {
                         auto *placeholder = new QWidget;
                         placeholder->setFixedHeight(0);
                         // Waiting for the event loop keeps the request out of updateList(): made
                         // at once, the change signals it may cause could run sync() inside the
                         // loop over m_rows. The placeholder is the timer's context, so deleting
                         // it cancels the call. While the key stays wanted the row is kept, and
                         // further syncs do not ask again.
                         QTimer::singleShot(0, placeholder, [this, key] {
                             m_vm.selection().loadFolderChildren(key);
                         });
                         return Row{placeholder, {}};
                     }});
        return;
    }
    rows.append({QStringLiteral("subHeader:") + key, [this, key, name, indent] {
                     const auto count = [this, key] {
                         // value() gives an empty list for a key that is gone, so the count then
                         // reads "0 of 0".
                         const QList<RestoreSubpathSelection> entries =
                             m_vm.selection().folderChildren().value(key);
                         const auto chosen = std::count_if(
                             entries.begin(), entries.end(),
                             [](const RestoreSubpathSelection &e) { return e.selected; });
                         return countText(chosen, entries.size());
                     };
                     return countRow(
                         indent, QStringLiteral("in ") + name, count,
                         [this, key] { m_vm.selection().setFolderAndChildren(key, true); },
                         [this, key] { m_vm.selection().setFolderAndChildren(key, false); },
                         [name, count] { return name + QStringLiteral(": ") + count() + kChosen; });
                 }});
    if (children->isEmpty())
        rows.append({QStringLiteral("subEmpty:") + key, [indent] {
                         QHBoxLayout *layout = row(0);
                         layout->addWidget(
                             smallMono(QStringLiteral("No subfolders found."), &Palette::ink2));
                         layout->addStretch(1);
                         return Row{rowWidget(layout, indent), {}};
                     }});
    for (const RestoreSubpathSelection &entry : *children) {
        const QString path = entry.relativePath;
        const bool directory = entry.isDirectory;
        // The kind is part of the key because subpathRow() decides once, when the row is made,
        // whether it has a chevron. A path that turns from file to directory thus gets a new row
        // instead of a refreshed one.
        rows.append({(directory ? QStringLiteral("sub:d:") : QStringLiteral("sub:f:")) + path,
                     [this, key, path, directory, indent] {
                         return subpathRow(key, path, directory, indent);
                     }});
        // As with root folders, a selected directory goes whole and shows nothing inside.
        if (directory && !entry.selected && m_expandedPaths.contains(path))
            wantChildren(rows, path, entry.name, indent + 20);
    }
}

// `count` may be empty, and the row then has neither a count label nor a refresh. `outcome` is
// called after each press, to tell what is now chosen.
StepFolders::Row StepFolders::countRow(int indent, const QString &list,
                                       std::function<QString()> count, std::function<void()> all,
                                       std::function<void()> none, std::function<QString()> outcome)
{
    LineText *label = nullptr;
    QWidget *header = countHeader(
        this, list, std::move(all), std::move(none),
        [this, outcome = std::move(outcome)] { tellOutcome(outcome()); }, count ? &label : nullptr);
    auto *widget = new QWidget;
    QVBoxLayout *layout = column(widget, 0, 0);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(header);
    if (!count)
        return {widget, {}};
    // The label belongs to the widget, and both are held by the same Row, so the refresh goes when
    // the row does.
    return {widget, [label, count] { label->setText(count()); }};
}

StepFolders::Row StepFolders::folderRow(const QString &name)
{
    QHBoxLayout *line = row(8);
    QWidget *widget = rowWidget(line, 0, 4);
    QAbstractButton *expand = chevron(name);
    line->addWidget(expand);
    auto *onOff = new M8Toggle;
    // The row knows its folder by name and looks the id up at the moment of the flip, so a row
    // kept while the list was read anew does not use an old id.
    connect(onOff, &M8Toggle::toggled, this, [this, name] {
        QUuid id;
        for (const FolderSelection &folder : m_vm.selection().availableFolders())
            if (folder.name == name)
                id = folder.id;
        m_vm.selection().toggleFolder(id);
    });
    line->addWidget(onOff);
    line->addWidget(bodyText(name, &Palette::ink0));
    LineText *single = accentTag(QStringLiteral("single songs"));
    line->addWidget(single);
    line->addStretch(1);
    LineText *size = smallMono({}, &Palette::ink2);
    line->addWidget(size);
    auto *busy = new BusyIndicator;
    line->addWidget(busy);
    LineText *unknown = smallMono(QStringLiteral("\u2014"), &Palette::ink3);
    line->addWidget(unknown);
    return {widget, [this, name, expand, onOff, single, size, busy, unknown] {
                const RestoreSelection &selection = m_vm.selection();
                const auto folder = std::find_if(
                    selection.availableFolders().begin(), selection.availableFolders().end(),
                    [&name](const FolderSelection &f) { return f.name == name; });
                // Without a matching folder there is nothing to read, so the row stays as it was.
                if (folder == selection.availableFolders().end())
                    return;
                syncChevron(expand, name, !folder->selected);
                setSwitch(onOff, folder->selected);
                single->setVisible(name == kSongsFolder && selection.restoresIndividualSongs());
                if (folder->size)
                    size->setText(fileSizeText(*folder->size));
                // One of three things stands at the row's end: the size when it is known, the
                // spinner while sizes are still being read, or the dash when reading has ended
                // without one.
                size->setVisible(folder->size.has_value());
                busy->setVisible(!folder->size && !selection.folderSizesLoaded());
                unknown->setVisible(!folder->size && selection.folderSizesLoaded());
            }};
}

StepFolders::Row StepFolders::songsModeRow()
{
    using SongsMode = RestoreViewModel::SongsRestoreMode;
    auto *modes = new M8Segmented;
    modes->setOptions({{int(SongsMode::fullFolder), QStringLiteral("Full Folder"), {}, false},
                       {int(SongsMode::individual), QStringLiteral("Single Songs"), {}, false}});
    modes->setObjectName(QStringLiteral("songsMode"));
    modes->setAccessibleName(QStringLiteral("Songs restore mode"));
    // The change comes back as songsRestoreModeChanged; sync() then replaces the rows below this
    // one with those of the new mode.
    connect(modes, &M8Segmented::activated, this, [this](const QVariant &value) {
        m_vm.selection().setSongsRestoreMode(SongsMode(value.toInt()));
    });
    QHBoxLayout *modeRow = row(12);
    modeRow->addWidget(modes);
    modeRow->addStretch(1);
    return {rowWidget(modeRow, 0),
            [this, modes] { modes->setSelection(int(m_vm.selection().songsRestoreMode())); }};
}

StepFolders::Row StepFolders::songRow(const QString &path)
{
    QHBoxLayout *line = row(8);
    QWidget *widget = rowWidget(line, 20);
    auto *onOff = new M8Toggle;
    // As in folderRow(), the id is looked up on each flip, here by the song's relative path.
    connect(onOff, &M8Toggle::toggled, this, [this, path] {
        QUuid id;
        for (const SongItem &song : m_vm.selection().availableSongs())
            if (song.relativePath == path)
                id = song.id;
        m_vm.selection().toggleSong(id);
    });
    line->addWidget(onOff);
    LineText *name = smallMono({}, &Palette::ink0);
    line->addWidget(name);
    LineText *samples = accentTag({});
    line->addWidget(samples);
    line->addStretch(1);
    LineText *size = smallMono({}, &Palette::ink2);
    line->addWidget(size);
    return {widget, [this, path, onOff, name, samples, size] {
                const QList<SongItem> &songs = m_vm.selection().availableSongs();
                const auto song = std::find_if(songs.begin(), songs.end(), [&path](const auto &s) {
                    return s.relativePath == path;
                });
                if (song == songs.end())
                    return;
                setSwitch(onOff, song->selected);
                name->setText(song->name);
                samples->setText(QString::number(song->samplePaths.size()) +
                                 QStringLiteral(" samples"));
                // A song without samples shows no tag rather than "0 samples".
                samples->setVisible(!song->samplePaths.isEmpty());
                if (song->size)
                    size->setText(fileSizeText(*song->size));
                // With no known size the label is hidden, so text left from an earlier refresh
                // does not show.
                size->setVisible(song->size.has_value());
            }};
}

StepFolders::Row StepFolders::subpathRow(const QString &parentKey, const QString &path,
                                         bool isDirectory, int indent)
{
    QHBoxLayout *line = row(8);
    QWidget *widget = rowWidget(line, indent);
    // Stays null for a file, and the refresh tests it before it touches the chevron.
    QAbstractButton *expand = nullptr;
    if (isDirectory) {
        expand = chevron(path);
        line->addWidget(expand);
    } else {
        // The chevron's fixed width, left free so that the switches of files and directories line
        // up.
        line->addSpacing(16);
    }
    auto *onOff = new M8Toggle;
    // Finds the entry in the current listing each time. The pointer leads into that list and must
    // not be kept past a change of it; null means that the folder's listing or the entry is gone.
    const auto entry = [this, parentKey, path]() -> const RestoreSubpathSelection * {
        const auto children = m_vm.selection().folderChildren().constFind(parentKey);
        if (children == m_vm.selection().folderChildren().constEnd())
            return nullptr;
        const auto child = std::find_if(children->begin(), children->end(),
                                        [&path](const auto &c) { return c.relativePath == path; });
        return child == children->end() ? nullptr : &*child;
    };
    connect(onOff, &M8Toggle::toggled, this, [this, parentKey, entry] {
        if (const RestoreSubpathSelection *child = entry()) {
            // Copied first, as toggleSubpath() may change the list that `child` points into.
            const QUuid id = child->id;
            m_vm.selection().toggleSubpath(parentKey, id);
        }
    });
    line->addWidget(onOff);
    // Shows the last part of the path: "Drums/Kicks/Deep" gives "Deep", and a path without a slash
    // is shown whole. The indent already tells where it belongs.
    line->addWidget(smallMono(path.section(u'/', -1), &Palette::ink0));
    if (isDirectory)
        line->addWidget(accentTag(QStringLiteral("folder")));
    line->addStretch(1);
    LineText *size = smallMono({}, &Palette::ink2);
    line->addWidget(size);
    return {widget, [this, path, expand, onOff, size, entry] {
                const RestoreSubpathSelection *child = entry();
                if (!child)
                    return;
                if (expand)
                    syncChevron(expand, path, !child->selected);
                setSwitch(onOff, child->selected);
                // A directory shows no size even if its entry has one.
                if (!child->isDirectory && child->size)
                    size->setText(fileSizeText(*child->size));
                size->setVisible(!child->isDirectory && child->size.has_value());
            }};
}

StepFolders::Row StepFolders::samplesRow()
{
    QHBoxLayout *layout = row(6);
    QWidget *line = rowWidget(layout, 0, 4);
    layout->addWidget(
        new SymbolView(QStringLiteral("link"), 11, [] { return Theme::current().m8AccentText(); }));
    // Kept as a member so that samplesLine() can read it. The refresh may use it unchecked: it
    // runs for a row in m_rows, and updateList() clears the pointer only when that row is not
    // there.
    m_samples = accentTag({});
    layout->addWidget(m_samples);
    layout->addStretch(1);
    return {line, [this] {
                const ResolvedReferences samples = m_vm.selection().referencedSamples();
                m_samples->setText(
                    samplesText(int(samples.found.size()), int(samples.missing.size())));
            }};
}

QAbstractButton *StepFolders::chevron(const QString &key)
{
    // Made enabled; the refresh that follows in updateList() disables it through syncChevron() if
    // the folder is selected.
    auto *button = new ExpandChevron(m_expandedPaths.contains(key), true);
    // The name expandButton() searches for, so both must build it alike.
    button->setObjectName(QStringLiteral("expand:") + key);
    button->setAccessibleName(QStringLiteral("Show subfolders of ") + key);
    connect(button, &QAbstractButton::clicked, this, [this, key] { toggleExpanded(key); });
    return button;
}

void StepFolders::syncChevron(QAbstractButton *button, const QString &key, bool canExpand)
{
    // The cast holds for the buttons made by chevron(), which are what the row functions pass in.
    static_cast<ExpandChevron *>(button)->setExpanded(m_expandedPaths.contains(key));
    button->setEnabled(canExpand);
    // The tooltip changes with the state, so a disabled chevron tells what to do to enable it.
    button->setToolTip(canExpand
                           ? QStringLiteral("Show subfolders")
                           : QStringLiteral("Deselect the folder to pick individual subpaths"));
}

} // namespace quillo

#include "StepFolders.moc"
