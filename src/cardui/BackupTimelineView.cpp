/*
 * Shows backup versions as a scrolling column of rows, each with a text block that selects the
 * version and buttons that act on it. New inputs arrive through setInputs, which compares the
 * shape of the rows they need with the shape on screen: equal shapes are refilled in place by
 * fillRow, others go through rebuild, which makes fresh rows with makeRow and carries the keyboard
 * focus over. Clicks look up their callback in the shared m_inputs when they happen, so a refilled
 * row uses the newest ones. A theme change also rebuilds, because rows keep some colours and
 * measures from the time they were built.
 */
#include "cardui/BackupTimelineView.h"

#include "core/CountText.h"
#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "design/M8Accessible.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/SymbolView.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

const QString kMoveToTrash = QStringLiteral("Move to Trash");

QFont microMono()
{
    return Theme::current().m8Typography().monoFont(M8Theme::baseSize(M8Theme::TextRole::micro),
                                                    QFont::Normal);
}

LineText::Style factStyle()
{
    // Font and colour are passed as functions, so the theme is read when they are called and not
    // when the style is made.
    return {microMono, [] { return m8Palette().ink2; }};
}

// The row's text block: a plain button over its whole rectangle, one stop for Tab. Space and
// Return press it; Up and Down take the focus to the row above or below. Its row draws the ring.
// Assistive technology reads it as a button named by its texts, selected with its row.
class TextBlock : public QWidget, public M8Accessible
{
public:
    explicit TextBlock(std::function<void()> onClick) : m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Tab reaches the block but a click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleFallbackName() const override { return accessibleWordsIn(this); }
    void addAccessibleStates(QAccessible::State &state) const override
    {
        // The selection is read from the row on each query, so there is no second copy here to
        // keep in step with setSelected.
        auto *row = qobject_cast<const BackupTimelineRow *>(parentWidget());
        state.selectable = true;
        state.selected = row && row->isSelected();
    }
    void accessiblePress() override { press(); }

protected:
    // The press is taken here, so it does not pass on to the row and the list behind it.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the block cancels the click, as with an ordinary button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            press();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (KeyboardFocus::isPress(*event)) {
            // A held key presses once; its repeats are swallowed here and do not reach the base
            // class.
            if (!event->isAutoRepeat())
                press();
            return;
        }
        const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
        auto *row = qobject_cast<BackupTimelineRow *>(parentWidget());
        QWidget *column = row ? row->parentWidget() : nullptr;
        // Arrow keys can carry the keypad modifier, on macOS for example, so that one is let
        // through. With any other modifier, or without a row in a column, the key is left to the
        // base class.
        if (step == 0 || !column || event->modifiers() & ~Qt::KeypadModifier) {
            QWidget::keyPressEvent(event);
            return;
        }
        const QList<BackupTimelineRow *> rows =
            column->findChildren<BackupTimelineRow *>(QString(), Qt::FindDirectChildrenOnly);
        // Walks in the direction of `step` to the nearest visible row. Rows that rebuild has
        // replaced stay children of the column, hidden, until they are deleted, so the visibility
        // test skips them. Past the first or last row the loop ends without a move, and the key is
        // still consumed.
        for (qsizetype at = rows.indexOf(row) + step; at >= 0 && at < rows.size(); at += step) {
            if (rows.at(at)->isVisible()) {
                KeyboardFocus::focus(*rows.at(at)->textBlock(), Qt::TabFocusReason);
                return;
            }
        }
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // The ring is painted by the row around the whole of itself, so repainting the block alone
        // would not bring it up.
        parentWidget()->update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        parentWidget()->update();
    }

private:
    void press()
    {
        if (m_onClick)
            m_onClick();
    }

    std::function<void()> m_onClick;
};

} // namespace

BackupTimelineRow::BackupTimelineRow(const BackupVersion &version, bool selected, QWidget *parent)
    : QWidget(parent), m_version(version), m_selected(selected)
{
    // With no offset the shadow spreads evenly around the row and reads as a glow. It has to exist
    // before setSelected, which sets its colour without a null check.
    m_glow = new QGraphicsDropShadowEffect(this);
    m_glow->setOffset(0, 0);
    m_glow->setBlurRadius(10);
    setGraphicsEffect(m_glow);
    setSelected(selected);
}

// The glow effect stays installed in both states; at alpha 0 it is simply invisible. Its accent
// colour is stored here, not looked up while painting, so a new theme reaches it only through
// another call or a new row.
void BackupTimelineRow::setSelected(bool selected)
{
    m_selected = selected;
    QColor colour = Theme::current().m8Accent();
    colour.setAlphaF(selected ? 0.15f : 0.0f);
    m_glow->setColor(colour);
    update();
}

void BackupTimelineRow::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const M8Theme::Palette &palette = m8Palette();
    QPainterPath shape;
    // The half-pixel inset centres the 1-wide border on the outermost pixels: in a row 100 wide
    // the path runs from 0.5 to 99.5 and the pen covers 0 to 1 and 99 to 100. Without it half the
    // line would fall outside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, m_selected ? palette.bg2 : palette.bg1);
    painter.setPen(QPen(m_selected ? Theme::current().m8Accent() : palette.border0, 1));
    painter.drawPath(shape);
    if (m_textBlock && KeyboardFocus::showsRing(*m_textBlock)) {
        QPainterPath ring;
        // A pen of 2 on a path inset by 1 covers the outer two pixels, so the ring lies over the
        // border and is not cut off at the edge.
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        painter.strokePath(ring, QPen(Theme::current().m8Accent(), 2));
    }
}

BackupTimelineView::BackupTimelineView(Inputs inputs, QWidget *parent)
    : ScrollArea(parent), m_inputs(std::move(inputs))
{
    setFrameShape(QFrame::NoFrame);
    holdControlsOnly(*this);
    // A bar that is always there keeps the row width the same whether or not the versions fill the
    // view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    const auto paintBackground = [this] {
        // Only the window colour changes in the copied palette. The colour is stored as a value,
        // so this must run again after each theme change.
        QPalette colours = viewport()->palette();
        colours.setColor(QPalette::Window, m8Palette().bg0);
        viewport()->setPalette(colours);
        viewport()->setAutoFillBackground(true);
    };
    paintBackground();
    rebuild();
    connect(&Theme::current(), &Theme::changed, this, [this, paintBackground] {
        paintBackground();
        // Refilling would not be enough here: the trash button's tint, the glow and the note's
        // height limit are worked out when a row is built.
        rebuild();
    });
}

void BackupTimelineView::setInputs(Inputs inputs)
{
    // Stored first, because rowShape and fillRow both read m_inputs.
    m_inputs = std::move(inputs);
    QList<RowShape> shapes;
    for (const BackupVersion &version : std::as_const(m_inputs.versions))
        shapes.append(rowShape(version));
    // Pending edits going from 1 to 3 leave the shape equal and only change texts, while 1 to 0
    // removes the badge and the apply button and so needs new rows. A version added, removed or
    // moved also changes the list of shapes.
    if (shapes != m_shapes) {
        rebuild();
        return;
    }
    for (BackupTimelineRow *row : std::as_const(m_rows))
        fillRow(*row);
}

// Lists what decides which widgets makeRow creates. An optional widget added there needs its
// condition here too, or setInputs would refill rows that lack it or still show it. Callbacks
// count only as present or absent, since clicks read the current one from m_inputs. Size and
// spinner are left out because fillSize adds and removes them within a living row.
BackupTimelineView::RowShape BackupTimelineView::rowShape(const BackupVersion &version) const
{
    const Inputs &in = m_inputs;
    return {version,
            in.pendingEditCounts.value(version.folderName, 0) >= 1,
            in.versionNotes.contains(version.url),
            bool(in.onApplyPending),
            bool(in.onEditNote),
            bool(in.onBrowse),
            bool(in.onTrash)};
}

// Brings an existing row up to date without replacing a button or the text block, so focus stays
// put. The null checks match the optional widgets of makeRow; the export button is created for
// every row and needs none.
void BackupTimelineView::fillRow(BackupTimelineRow &row)
{
    const Inputs &in = m_inputs;
    const BackupVersion &version = row.version();
    row.setSelected(in.selectedVersion && in.selectedVersion->id() == version.id());
    const int pending = in.pendingEditCounts.value(version.folderName, 0);
    if (row.m_pending)
        row.m_pending->setText(QString::number(pending) + QStringLiteral(" PENDING"));
    if (row.m_apply) {
        row.m_apply->setTitle(QStringLiteral("APPLY ") + QString::number(pending));
        row.m_apply->setToolTip(applyTooltip(pending));
    }
    fillSize(row);
    if (row.m_note)
        row.m_note->setText(in.versionNotes.value(version.url));
    row.m_export->setEnabled(exportsOn(version));
    if (row.m_trash) {
        const std::optional<VersionTrashRefusal> refusal =
            in.trashRefusal ? in.trashRefusal(version) : std::nullopt;
        labelTrash(*row.m_trash, refusal, version);
        row.m_trash->setEnabled(!refusal);
    }
}

// With no export running every row may export. During one, only the row being exported keeps its
// button enabled, and if no exporting version is named, none does. The click handler in makeRow
// ignores clicks on that button meanwhile.
bool BackupTimelineView::exportsOn(const BackupVersion &version) const
{
    return !m_inputs.isExporting ||
           (m_inputs.exportingVersion && m_inputs.exportingVersion->id() == version.id());
}

// Leaves the row with a size, a spinner or neither: a known size wins even while others are
// loading, and an unknown size shows a spinner only during loading. makeRow must have set m_facts
// and m_date before the first call.
void BackupTimelineView::fillSize(BackupTimelineRow &row)
{
    // The size or its spinner comes and goes inside the row, which keeps the focus where it is.
    const auto size = m_inputs.versionSizes.constFind(row.version().url);
    const bool hasSize = size != m_inputs.versionSizes.cend();
    const bool spins = !hasSize && m_inputs.isLoadingVersionSizes;
    // Right after the date when there is one, else first; in both cases ahead of the stretch that
    // ends the line.
    const int at = row.m_date ? 1 : 0;
    if (hasSize && !row.m_size) {
        row.m_size = new LineText(QString(), factStyle());
        row.m_facts->insertWidget(at, row.m_size);
    } else if (!hasSize && row.m_size) {
        // Deleting the widget also takes it out of the layout, and the cleared pointer lets a
        // later call create it again.
        delete std::exchange(row.m_size, nullptr);
    }
    // m_size exists at this point exactly when the size was found, so the iterator can be
    // dereferenced.
    if (row.m_size)
        row.m_size->setText(fileSizeText(*size));
    if (spins && !row.m_spinner) {
        row.m_spinner = new BusyIndicator;
        row.m_spinner->setFixedSize(12, 12);
        row.m_facts->insertWidget(at, row.m_spinner);
    } else if (!spins && row.m_spinner) {
        delete std::exchange(row.m_spinner, nullptr);
    }
}

// Rows repeat the same buttons, so the folder name tells them apart for assistive technology:
// "Export as ZIP" on a folder named Set1 becomes "Export as ZIP, Set1". A reason, if any, follows
// after a dash.
QString BackupTimelineView::actionName(const QString &action, const BackupVersion &version,
                                       const QString &reason)
{
    QString name = action + QStringLiteral(", ") + version.folderName;
    if (!reason.isEmpty())
        name += QStringLiteral(" — ") + reason;
    return name;
}

void BackupTimelineView::labelAction(M8IconButton &button, const QString &action,
                                     const BackupVersion &version)
{
    button.setAccessibilityLabel(action);
    button.setAccessibleName(actionName(action, version));
}

// The refusal's text goes into both the label and the accessible name, so a disabled button still
// says why. fillRow calls this again because a refusal can come or go without a change of shape.
void BackupTimelineView::labelTrash(M8IconButton &button,
                                    const std::optional<VersionTrashRefusal> &refusal,
                                    const BackupVersion &version)
{
    button.setAccessibilityLabel(trashLabel(refusal));
    button.setAccessibleName(
        actionName(kMoveToTrash, version, refusal ? refusal->description() : QString()));
}

QString BackupTimelineView::applyTooltip(int count)
{
    return QStringLiteral("Apply this rotation's ") +
           countText(count, QStringLiteral("staged edit")) +
           QStringLiteral(" to the selected target card (opens the Pending Edits sheet — does "
                          "not advance the restore wizard)");
}

QString BackupTimelineView::trashLabel(const std::optional<VersionTrashRefusal> &refusal)
{
    if (!refusal)
        return kMoveToTrash;
    return kMoveToTrash + QStringLiteral(" — ") + refusal->description();
}

// Replaces all rows in a fixed order: note which control has the focus, take the old rows out of
// the layout, build and insert the new ones, pass the focus on, then hide and delete the old. The
// column itself is made on the first call and kept.
void BackupTimelineView::rebuild()
{
    if (!m_column) {
        m_column = new QWidget;
        m_column->setAutoFillBackground(false);
        auto *layout = new QVBoxLayout(m_column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // This stretch stays the last item and pushes the rows to the top when they do not fill
        // the view.
        layout->addStretch(1);
        setWidget(m_column);
    }
    auto *layout = static_cast<QVBoxLayout *>(m_column->layout());
    // The focused row's version keeps the focus in the new rows, on the same control; also the
    // focus the window gets back once a window over it closes.
    const auto controls = [](const BackupTimelineRow &row) {
        // The position in this array identifies a control across old and new rows, so the order
        // must be the same for both. Entries are null where a row lacks the control.
        return std::array<QWidget *, 6>{row.m_textBlock, row.m_apply,  row.m_noteButton,
                                        row.m_browse,    row.m_export, row.m_trash};
    };
    const QWidget *windowFocus = window()->focusWidget();
    std::optional<QString> focused;
    std::size_t focusedControl = 0;
    for (BackupTimelineRow *row : std::as_const(m_rows)) {
        const auto parts = controls(*row);
        for (std::size_t at = 0; at < parts.size(); ++at) {
            if (parts[at] && windowFocus &&
                (parts[at] == windowFocus || parts[at]->isAncestorOf(windowFocus))) {
                focused = row->version().id();
                focusedControl = at;
            }
        }
    }
    // Emptied before the loop below, which uses the size of m_rows as the insert position: 0 for
    // the first new row, then 1, always ahead of the stretch. removeWidget leaves the old rows as
    // children of the column.
    const QList<BackupTimelineRow *> old = std::exchange(m_rows, {});
    for (BackupTimelineRow *row : old)
        layout->removeWidget(row);
    m_shapes.clear();
    for (const BackupVersion &version : std::as_const(m_inputs.versions)) {
        m_shapes.append(rowShape(version));
        BackupTimelineRow *row = makeRow(version);
        layout->insertWidget(static_cast<int>(m_rows.size()), row);
        // A layout shows an inserted widget only later, so the row is shown now to let one of its
        // controls take the focus below.
        row->show();
        m_rows.append(row);
        // Without a noted focus this matches no version, and if the focused version is gone the
        // focus is not carried over.
        if (focused == version.id()) {
            // Had the focus been on the apply button and the pending count dropped to 0, entry 1
            // is null in the new row and its text block takes the focus.
            QWidget *control = controls(*row)[focusedControl];
            KeyboardFocus::focus(control ? *control : *row->textBlock(), Qt::OtherFocusReason);
        }
    }
    // The old rows go once the new ones hold the focus (hidden with it, a row would hand it to
    // the next control first), and later: a callback that sets new inputs runs inside one of
    // their signals.
    for (BackupTimelineRow *row : old) {
        row->hide();
        row->deleteLater();
    }
    if (m_onRowsBuilt)
        m_onRowsBuilt();
}

// Builds one row from m_inputs without a parent; rebuild's layout adopts it. Click handlers belong
// to the view and look up their callback in m_inputs at click time, so setInputs can swap
// callbacks without touching the row.
BackupTimelineRow *BackupTimelineView::makeRow(const BackupVersion &version)
{
    const Inputs &in = m_inputs;
    const bool selected = in.selectedVersion && in.selectedVersion->id() == version.id();
    auto *row = new BackupTimelineRow(version, selected);
    auto *outer = new QHBoxLayout(row);
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(12);

    // Callbacks run with a copy of the version: a callback may set new inputs, which deletes
    // this row.
    const auto call = [](const VersionAction &action, const BackupVersion &v) {
        if (action)
            action(v);
    };

    auto *block = new TextBlock([this, version, call] { call(m_inputs.onSelect, version); });
    row->m_textBlock = block;
    auto *text = new QVBoxLayout(block);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(4);

    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(
        new LineText(version.folderName, {[] { return Theme::current().m8Typography().bodyFont(); },
                                          [] { return m8Palette().ink0; }}));
    if (version.isLatest) {
        row->m_latest = new M8Badge(QStringLiteral("LATEST"), M8Tone::ok, true);
        title->addWidget(row->m_latest);
    }
    const int pending = in.pendingEditCounts.value(version.folderName, 0);
    if (pending >= 1) {
        row->m_pending =
            new M8Badge(QString::number(pending) + QStringLiteral(" PENDING"), M8Tone::warn, true);
        title->addWidget(row->m_pending);
    }
    title->addStretch(1);
    text->addLayout(title);

    auto *facts = new QHBoxLayout;
    facts->setSpacing(8);
    if (version.date) {
        row->m_date = new LineText(abbreviatedDateTimeText(*version.date), factStyle());
        facts->addWidget(row->m_date);
    }
    facts->addStretch(1);
    text->addLayout(facts);
    // Needed by fillSize on the next line, which inserts into it here and on every later refill.
    row->m_facts = facts;
    fillSize(*row);

    const auto note = in.versionNotes.constFind(version.url);
    // A stored note counts even when its text is empty, which matches the `contains` test in
    // rowShape.
    if (note != in.versionNotes.cend()) {
        auto *noteLine = new QHBoxLayout;
        noteLine->setSpacing(4);
        const double symbolSize = M8Theme::baseSize(M8Theme::TextRole::micro);
        noteLine->addWidget(new SymbolView(QStringLiteral("note.text"), symbolSize,
                                           [] { return m8Palette().ink2; }),
                            0, Qt::AlignTop);
        row->m_note = new WrappedText(*note, {microMono, [] { return m8Palette().ink2; }});
        // At most two lines.
        const QFontMetricsF metrics(microMono());
        // Rounded up so the second line is not clipped: a line height of 13.4 gives 26.8 and a
        // limit of 27.
        row->m_note->setMaximumHeight(static_cast<int>(std::ceil(2 * metrics.height())));
        noteLine->addWidget(row->m_note, 1);
        text->addLayout(noteLine);
    }
    // The stretch factor gives the block all the width the buttons leave over.
    outer->addWidget(block, 1, Qt::AlignTop);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    // The same condition as in rowShape and with the same threshold of 1 as the badge, but it also
    // needs a callback. Applying does not select the row first, and neither does the trash button.
    if (in.onApplyPending && pending >= 1) {
        row->m_apply = new M8GhostButton(QStringLiteral("APPLY ") + QString::number(pending), {},
                                         M8ButtonSize::sm);
        row->m_apply->setToolTip(applyTooltip(pending));
        connect(row->m_apply, &M8GhostButton::clicked, this,
                [this, version, call] { call(m_inputs.onApplyPending, version); });
        actions->addWidget(row->m_apply);
    }
    // Note, browse and export select the row first.
    const auto selectThen = [this, version, call](VersionAction Inputs::*action) {
        return [this, version, call, action] {
            // Copied before onSelect runs, because selecting may set new inputs and replace the
            // callback; the action that was in place at the click is the one that follows.
            const VersionAction then = m_inputs.*action;
            call(m_inputs.onSelect, version);
            call(then, version);
        };
    };
    if (in.onEditNote) {
        const bool hasNote = note != in.versionNotes.cend();
        row->m_noteButton = new M8IconButton(hasNote ? QStringLiteral("note.text")
                                                     : QStringLiteral("note.text.badge.plus"));
        labelAction(*row->m_noteButton,
                    hasNote ? QStringLiteral("Edit note") : QStringLiteral("Add note"), version);
        connect(row->m_noteButton, &M8IconButton::clicked, this, selectThen(&Inputs::onEditNote));
        actions->addWidget(row->m_noteButton);
    }
    if (in.onBrowse) {
        row->m_browse = new M8IconButton(QStringLiteral("folder.badge.questionmark"));
        labelAction(*row->m_browse, QStringLiteral("Browse backup contents"), version);
        connect(row->m_browse, &M8IconButton::clicked, this, selectThen(&Inputs::onBrowse));
        actions->addWidget(row->m_browse);
    }
    row->m_export = new M8IconButton(QStringLiteral("arrow.down.doc"));
    labelAction(*row->m_export, QStringLiteral("Export as ZIP"), version);
    row->m_export->setEnabled(exportsOn(version));
    // onExport is not part of the row's shape: the button is there without it, and a click then
    // only selects the row.
    connect(row->m_export, &M8IconButton::clicked, this,
            [this, exportThen = selectThen(&Inputs::onExport)] {
                // The button of the version being exported stays enabled, so this test is what
                // keeps a second click from selecting or exporting again.
                if (!m_inputs.isExporting)
                    exportThen();
            });
    actions->addWidget(row->m_export);
    if (in.onTrash) {
        const std::optional<VersionTrashRefusal> refusal =
            in.trashRefusal ? in.trashRefusal(version) : std::nullopt;
        row->m_trash = new M8IconButton(QStringLiteral("trash"), {}, m8Palette().err);
        labelTrash(*row->m_trash, refusal, version);
        row->m_trash->setEnabled(!refusal);
        connect(row->m_trash, &M8IconButton::clicked, this,
                [this, version, call] { call(m_inputs.onTrash, version); });
        actions->addWidget(row->m_trash);
    }
    outer->addLayout(actions);
    // Has to follow addLayout, since setAlignment only finds a layout that is already among the
    // items of `outer`.
    outer->setAlignment(actions, Qt::AlignTop);
    return row;
}

} // namespace quillo
