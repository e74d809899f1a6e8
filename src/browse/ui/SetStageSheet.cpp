/*
 * Shows the plan for staging a set's files on a card, runs it and reports the outcome. The
 * controls write their choices to the SetStageModel, whose changed signal calls sync(); sync()
 * reads the whole model back into the controls, the rows and the footer, so the widgets hold no
 * plan of their own. The footer has three states, ready, running and summary, taken from the model
 * by footerState(). Rows are rebuilt when something they show has changed, and a private list
 * widget with its own accessible interface gives them keyboard movement and spoken names.
 */
#include "browse/ui/SetStageSheet.h"

#include "browse/BrowseSetsModel.h"
#include "browse/SetStageModel.h"
#include "core/AppSettings.h"
#include "core/CountText.h"
#include "core/PathRules.h"
#include "design/M8Accessible.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8ProgressBar.h"
#include "design/components/OptionRowAccessible.h"
#include "design/components/PaletteBand.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "edits/ui/staging/StagingSheetFrame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>

namespace quillo {

namespace {

using Frame = StagingSheetFrame;
using StatusKind = SetStagingService::Status::Kind;

constexpr double kDimmedRowOpacity = 0.6;
const QString kAsIsHelp = QStringLiteral(
    "The file changed since its edit was saved: stage it as it is now, without the edit");

// refused leaves the switch and takes the error tone at the end, apart from the warn tone of files
// that are missing or changed.
M8Tone stageBadgeTone(StatusKind kind)
{
    switch (kind) {
    case StatusKind::edited:
        return M8Tone::accent;
    case StatusKind::asIs:
        return M8Tone::neutral;
    case StatusKind::missing:
    case StatusKind::fileChanged:
        return M8Tone::warn;
    case StatusKind::refused:
        break;
    }
    return M8Tone::err;
}

// A name counts as taken when the planned target is another card path than the desired one, as
// when "a.wav" is wanted and a different name is planned. A row without a target has to be sorted
// out first, as targetLine() and isDimmed() do.
bool isTakenName(const SetStagingService::Row &row)
{
    return !PathRules::sameCardPath(row.target, row.desired);
}

// The row list's plate: bg1, rounded 4, a 1-point border1 edge inside.
class StageRowPlate : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Frame::ink(&M8Theme::Palette::border1), 1));
        painter.setBrush(Frame::ink(&M8Theme::Palette::bg1));
        // The half-point inset keeps the 1-point pen inside the widget: on a plate 100 wide the
        // edge runs from 0.5 to 99.5 and its stroke covers 0 to 100. Without it half the stroke
        // would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

// Stacks a caption over a control. The layout makes the control a child of the new column, which
// the caller has to place in a layout in turn.
QWidget *captioned(const QString &caption, QWidget *control)
{
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(Frame::sectionLabel(caption));
    stack->addWidget(control);
    return column;
}

// Makes an empty footer row and hands its layout back through `layout`, which the constructor
// reuses for one band after another. Each band must be filled before the next call overwrites the
// pointer.
QWidget *footerBand(QHBoxLayout *&layout)
{
    auto *band = new QWidget;
    layout = new QHBoxLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return band;
}

// The planned rows' list: a stop for Tab whose current row Up, Down, Home and End move (on bg2
// while it has the focus, scrolled into view). Assistive technology reads a list named by its
// accessible name, its rows as list items named by their texts, the current row focused and each
// move told as the focus moving to it; the rows' own controls ("As Is") follow the rows.
class StageRowList : public QWidget, public M8Accessible
{
public:
    // Points at widgets that the sheet's row layout owns. They are deleted in syncRows(), so the
    // list has to be given new rows in the same pass.
    struct Row {
        QWidget *widget = nullptr;
        QString spoken;
        QWidget *control = nullptr; // none without one
    };

    StageRowList()
    {
        setFocusPolicy(Qt::StrongFocus);
        OptionRowAccessible::tellFocusOnCurrent(*this);
    }

    const QList<Row> &rows() const { return m_rows; }
    // New rows are read from the first.
    void setRows(QList<Row> rows)
    {
        m_rows = std::move(rows);
        // -1 stands for no row, which paintEvent() tests before it indexes the list.
        m_current = m_rows.isEmpty() ? -1 : 0;
        update();
    }
    int currentRow() const { return m_current; }

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    QAccessibleInterface *createAccessibleInterface(QWidget *self) override;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Keys that move no row go to QWidget, which ignores them, so that they travel on to the
        // sheet.
        if (const auto row = OptionRowAccessible::rowForKey(*event, m_current, int(m_rows.size())))
            setCurrent(*row);
        else
            QWidget::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The rows are direct children of the list, so their geometry and the event's position
        // share one coordinate system. A press between or below the rows leaves the current row as
        // it is.
        for (int row = 0; row < m_rows.size(); ++row)
            if (m_rows.at(row).widget->geometry().contains(event->position().toPoint()))
                setCurrent(row);
        QWidget::mousePressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // The current row's band is drawn while the list has the focus, so gaining or losing it
        // needs a repaint.
        update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        if (m_current < 0 || !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The band reaches 4 points past the row on both sides, into the layout's margin of 8. For
        // a row from x 8 to 408 it spans 4 to 412; the 1-point inset below puts the path at 5 to
        // 411, where a 2-point ring fills the band exactly to its edge.
        const QRectF shown = QRectF(m_rows.at(m_current).widget->geometry()).adjusted(-4, 0, 4, 0);
        // The ring is drawn when KeyboardFocus asks for it; otherwise the filled band alone marks
        // the row.
        painter.setPen(KeyboardFocus::showsRing(*this) ? QPen(Theme::current().m8Accent(), 2)
                                                       : Qt::NoPen);
        painter.setBrush(Frame::ink(&M8Theme::Palette::bg2));
        painter.drawRoundedRect(shown.adjusted(1, 1, -1, -1), 4, 4);
    }

private:
    // Needs at least one row: with none, the upper bound of the clamp would lie below the lower
    // one.
    void setCurrent(int row)
    {
        row = std::clamp<int>(row, 0, int(m_rows.size()) - 1);
        // Comes before the test for an unchanged row, so that pressing Home on a first row that
        // was scrolled away still brings it back into view.
        ScrollArea::reveal(*m_rows.at(row).widget, 0);
        if (row == m_current)
            return;
        m_current = row;
        update();
        // Told after m_current has changed, because the accessible interface answers with
        // currentRow().
        OptionRowAccessible::tellChosen(*this, row);
    }

    QList<Row> m_rows;
    int m_current = -1;
};

// The list's rows, then the rows' controls.
class StageRowListAccessible : public OptionRowAccessible
{
public:
    // The functions read the list at each call, so rows set later are reported without a new
    // interface.
    explicit StageRowListAccessible(StageRowList *list)
        : OptionRowAccessible(list, QAccessible::List,
                              {QAccessible::ListItem,
                               [list] { return int(list->rows().size()); },
                               [list](int i) { return list->rows().at(i).spoken; },
                               [](int) { return QString(); },
                               [](int) { return false; },
                               [](int) { return true; },
                               [list](int i) { return list->rows().at(i).widget->geometry(); },
                               {},
                               {},
                               [list] { return list->currentRow(); }}),
          m_list(list)
    {}

    int childCount() const override
    {
        // The controls are numbered after all the rows. With 5 rows, of which two have a toggle,
        // there are 7 children: 0 to 4 are the rows, 5 and 6 the toggles in row order. child() and
        // indexOfChild() must keep to the same numbering.
        return OptionRowAccessible::childCount() + int(controls().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        const int rows = OptionRowAccessible::childCount();
        if (index < rows)
            return OptionRowAccessible::child(index);
        // value() gives null for an index past the last control, where at() would fail.
        QWidget *control = controls().value(index - rows);
        return control ? QAccessible::queryAccessibleInterface(control) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The rows are looked up first; what is left is a control or no child of this list. A
        // child without a widget behind it casts to null, which controls() never contains, so the
        // answer is -1.
        const int option = OptionRowAccessible::indexOfChild(child);
        if (option >= 0 || !child)
            return option;
        const qsizetype control = controls().indexOf(qobject_cast<QWidget *>(child->object()));
        return control < 0 ? -1 : OptionRowAccessible::childCount() + int(control);
    }

private:
    QList<QWidget *> controls() const
    {
        QList<QWidget *> shown;
        // Assistive technology can hold the interface longer than the widget lives; m_list must
        // not be read then.
        if (!isValid())
            return shown;
        for (const StageRowList::Row &row : m_list->rows())
            if (row.control)
                shown << row.control;
        return shown;
    }

    StageRowList *m_list;
};

QAccessibleInterface *StageRowList::createAccessibleInterface(QWidget *)
{
    return new StageRowListAccessible(this);
}

} // namespace

// The widgets made for one planned row, kept so that they can be found by item id and deleted
// together. The row widget owns the others, and asIs stays null on a row without the toggle. shown
// is the row's text in one string, as shownRows() returns it.
struct SetStageSheet::RowWidgets {
    QUuid id;
    QString shown;
    QWidget *row = nullptr;
    QGraphicsOpacityEffect *opacity = nullptr;
    M8LEDToggle *asIs = nullptr;
};

SetStageSheet::SetStageSheet(SetStageModel *model, BrowseSetsModel &sets,
                             const AppSettings &settings, QWidget *parent)
    : SetSheetDialog(kTitle, 0, parent), m_model(model), m_sets(sets), m_settings(settings)
{
    // From here on the model is destroyed with the sheet.
    model->setParent(this);
    setFixedSize(kWidth, kHeight);

    m_setBadge = new M8Badge(model->setName(), M8Tone::neutral, true);
    // The first header item gives up its stretch to the spacer added next, which pushes the set's
    // badge to the far end.
    headerLayout()->setStretch(0, 0);
    headerLayout()->addStretch(1);
    headerLayout()->addWidget(m_setBadge, 0, Qt::AlignVCenter);

    bodyLayout()->setSpacing(12);
    // Made without options; syncCards() fills it during the sync() that ends this constructor.
    m_card = new M8Dropdown({}, {}, QStringLiteral("Card"));
    m_card->setFixedWidth(180);
    m_picker = new SampleFolderPicker(model->folders(), model->folder());
    auto *choices = new QHBoxLayout;
    choices->setSpacing(16);
    choices->addWidget(captioned(QStringLiteral("CARD"), m_card), 0, Qt::AlignTop);
    choices->addWidget(captioned(QStringLiteral("FOLDER ON THE CARD"), m_picker), 1, Qt::AlignTop);
    bodyLayout()->addLayout(choices);

    m_subsets = new M8LEDToggle(QStringLiteral("Include Subsets"));
    m_subsets->setHelp(QStringLiteral("The files of every set below this one too"));
    m_skipTaken = new M8LEDToggle(QStringLiteral("Skip Taken Names"));
    m_skipTaken->setHelp(QStringLiteral(
        "Off: a file whose name is taken goes in under the next free one. On: it is left out."));
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(12);
    toggles->addWidget(m_subsets);
    toggles->addWidget(m_skipTaken);
    toggles->addStretch(1);
    bodyLayout()->addLayout(toggles);

    bodyLayout()->addWidget(
        new WrappedText(kDescription, {Frame::themed(M8Theme::TextRole::caption, QFont::Normal),
                                       [] { return Frame::ink(&M8Theme::Palette::ink2); }}));

    auto *plate = new StageRowPlate;
    auto *plateStack = new QVBoxLayout(plate);
    plateStack->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new ScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The rows are the stop, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Its layout holds the rows as direct children, on which the list's hit test and focus band
    // depend.
    m_rowList = new StageRowList;
    auto *rows = new QVBoxLayout(m_rowList);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(0);
    // Also marks the place where syncRows() inserts the rows, so it must stay in the layout even
    // while hidden.
    m_checking = Frame::line(QStringLiteral("CHECKING\u2026"), Frame::mono(10, QFont::Normal),
                             &M8Theme::Palette::ink3);
    m_checking->setContentsMargins(0, 12, 0, 12);
    rows->addWidget(m_checking);
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(m_rowList);
    plateStack->addWidget(scroll);
    bodyLayout()->addWidget(plate, 1);

    m_problem = new WrappedText({}, {Frame::themed(M8Theme::TextRole::caption, QFont::Normal),
                                     [] { return Frame::ink(&M8Theme::Palette::err); }});
    bodyLayout()->addWidget(m_problem);

    QHBoxLayout *band = nullptr;
    m_summaryState = footerBand(band);
    // The ink is worked out by a function that looks at the model's outcome, red once a file has
    // failed. A change of outcome therefore needs a repaint as well as a new text, which sync()
    // asks for.
    auto *summary = new WrappedText(
        {}, {Frame::mono(10, QFont::Normal), [this] {
                 const bool failed =
                     m_model && m_model->outcome() && !m_model->outcome()->failures.isEmpty();
                 return Frame::ink(failed ? &M8Theme::Palette::err : &M8Theme::Palette::ink1);
             }});
    // Limits a long summary to two lines of its font, so that it cannot push the footer taller.
    summary->setMaximumHeight(2 * QFontMetrics(Frame::mono(10, QFont::Normal)()).lineSpacing());
    m_summary = new M8AnnouncedLine<WrappedText>(summary);
    m_done = new M8PrimaryButton(QStringLiteral("Done"), {}, M8ButtonSize::md);
    band->addWidget(m_summary, 1, Qt::AlignVCenter);
    band->addWidget(m_done);

    m_runningState = footerBand(band);
    m_progress = new M8ProgressBar;
    m_progress->setFixedWidth(220);
    m_runCount = Frame::line({}, Frame::mono(10, QFont::Normal), &M8Theme::Palette::ink2);
    m_cancelRun = new M8GhostButton(QStringLiteral("Cancel"), {}, M8ButtonSize::md);
    band->addWidget(m_progress);
    band->addWidget(m_runCount);
    band->addStretch(1);
    band->addWidget(m_cancelRun);

    m_readyState = footerBand(band);
    m_cancel = new M8GhostButton(QStringLiteral("Cancel"), {}, M8ButtonSize::md);
    m_count = Frame::line({}, Frame::mono(10, QFont::Normal), &M8Theme::Palette::ink2);
    band->addWidget(m_cancel);
    band->addStretch(1);
    band->addWidget(m_count);

    // Stage ends both the ready and the running footer, so that the focus it has stays on it
    // through the run until Done takes it.
    m_stage = new M8PrimaryButton({}, {}, M8ButtonSize::md);
    footerLayout()->setSpacing(12);
    footerLayout()->addWidget(m_summaryState, 1);
    footerLayout()->addWidget(m_runningState, 1);
    footerLayout()->addWidget(m_readyState, 1);
    footerLayout()->addWidget(m_stage);

    // Choices go from the controls to the model, and its changed signal brings them back through
    // sync(). The cards come from the sets model, which has a signal of its own for them.
    connect(m_card, &M8Dropdown::selectionPicked, this, &SetStageSheet::chooseCard);
    connect(m_picker, &SampleFolderPicker::folderChanged, this,
            [this](const QString &folder) { m_model->setFolder(folder); });
    connect(m_subsets, &M8LEDToggle::toggled, this,
            [this](bool on) { m_model->setIncludeSubsets(on); });
    connect(m_skipTaken, &M8LEDToggle::toggled, this,
            [this](bool on) { m_model->setSkipTaken(on); });
    connect(m_stage, &M8PrimaryButton::clicked, this, [this] { m_model->runStaging(); });
    connect(m_cancelRun, &M8GhostButton::clicked, this, [this] { m_model->requestCancel(); });
    connect(m_cancel, &M8GhostButton::clicked, this, &SetStageSheet::closeChosen);
    connect(m_done, &M8PrimaryButton::clicked, this, &SetStageSheet::closeChosen);
    connect(model, &SetStageModel::changed, this, &SetStageSheet::sync);
    connect(&sets, &BrowseSetsModel::stagingCardChoicesChanged, this, &SetStageSheet::syncCards);
    // Gives the controls, texts and footer made empty above their first contents, and hides the
    // footers that do not apply.
    sync();
}

// Defined here because RowWidgets is complete in this file.
SetStageSheet::~SetStageSheet() = default;

// MARK: texts

QString SetStageSheet::outcomeSummary(const SetStagingService::Outcome &outcome)
{
    // The staged count is always there, even as "0 STAGED"; the other parts appear when they have
    // something to tell. With 3 added, 1 skipped and a cancelled run the line reads "3 STAGED · 1
    // SKIPPED · CANCELLED".
    QStringList parts{QString::number(outcome.added) + QStringLiteral(" STAGED")};
    if (outcome.skipped >= 1)
        parts << QString::number(outcome.skipped) + QStringLiteral(" SKIPPED");
    if (!outcome.changed.isEmpty())
        parts << QStringLiteral("FILE CHANGED SINCE ITS EDIT: ") +
                     outcome.changed.mid(0, 3).join(QStringLiteral(", "));
    // The count covers all failures but at most two are spelled out: 5 failures give "5 FAILED: "
    // with the names and messages of the first two. Changed files are cut to three names in the
    // same way, without a count.
    if (!outcome.failures.isEmpty()) {
        QStringList named;
        for (const SetStagingService::Failure &failure : outcome.failures.mid(0, 2))
            named << failure.name + QStringLiteral(" — ") + failure.message;
        parts << QString::number(outcome.failures.size()) + QStringLiteral(" FAILED: ") +
                     named.join(QStringLiteral("; "));
    }
    if (outcome.cancelled)
        parts << QStringLiteral("CANCELLED");
    return parts.join(QStringLiteral(" · "));
}

// The fixed kinds have fixed words; a refused row shows the reason from its status, in capitals.
QString SetStageSheet::badgeText(const SetStagingService::Status &status)
{
    switch (status.kind) {
    case StatusKind::edited:
        return QStringLiteral("EDITED");
    case StatusKind::asIs:
        return QStringLiteral("AS IS");
    case StatusKind::missing:
        return QStringLiteral("MISSING");
    case StatusKind::fileChanged:
        return QStringLiteral("FILE CHANGED");
    case StatusKind::refused:
        break;
    }
    return status.text.toUpper();
}

// The second line of a row. With a target of /Samples/a.wav that is also the desired path it is "→
// /Samples/a.wav". If the name was taken, it is "NAME TAKEN → " and the path found instead, or
// "NAME TAKEN — SKIPPED" when taken names are left out. No target gives no line.
QString SetStageSheet::targetLine(const SetStagingService::Row &row, bool skipTaken)
{
    if (row.target.isEmpty())
        return {};
    if (!isTakenName(row))
        return QStringLiteral("→ ") + row.target;
    return skipTaken ? QStringLiteral("NAME TAKEN — SKIPPED")
                     : QStringLiteral("NAME TAKEN → ") + row.target;
}

// Dims the rows that will not reach the card as planned: those without a target, and those with a
// taken name while such names are skipped.
bool SetStageSheet::isDimmed(const SetStagingService::Row &row, bool skipTaken)
{
    return row.target.isEmpty() || (skipTaken && isTakenName(row));
}

// MARK: state

SetStageSheet::FooterState SetStageSheet::footerState() const
{
    // An outcome comes before the running flag, so the summary shows as soon as there is one.
    if (m_model->outcome())
        return FooterState::summary;
    return m_model->isRunning() ? FooterState::running : FooterState::ready;
}

QString SetStageSheet::footerText() const
{
    switch (footerState()) {
    case FooterState::summary:
        return m_summary->line()->text();
    case FooterState::running:
        return m_runCount->text();
    case FooterState::ready:
        break;
    }
    return m_count->text();
}

QString SetStageSheet::problemText() const
{
    // Visibility is asked relative to the sheet, so the answer also holds while the sheet itself
    // is not on screen.
    return m_problem->isVisibleTo(this) ? m_problem->text() : QString();
}

QStringList SetStageSheet::shownRows() const
{
    // While the checking line shows it stands in for the rows; otherwise one text is returned per
    // row.
    if (m_checking->isVisibleTo(this))
        return {m_checking->text()};
    QStringList shown;
    for (const RowWidgets &row : m_rows)
        shown << row.shown;
    return shown;
}

M8LEDToggle *SetStageSheet::asIsToggle(const QUuid &itemID) const
{
    for (const RowWidgets &row : m_rows)
        if (row.id == itemID)
            return row.asIs;
    return nullptr;
}

double SetStageSheet::rowOpacity(const QUuid &itemID) const
{
    for (const RowWidgets &row : m_rows)
        if (row.id == itemID)
            return row.opacity->opacity();
    // No row has this opacity, since rows are set to 1.0 or kDimmedRowOpacity, so 0 tells that the
    // item is not listed.
    return 0;
}

// exchange() gives back the old value of m_shown, so the folders are asked for at the first
// showing and not each time the sheet reappears.
void SetStageSheet::showEvent(QShowEvent *event)
{
    SetSheetDialog::showEvent(event);
    // A preselected card is loading its folders already; without one the first plan says so.
    if (!std::exchange(m_shown, true) && m_model && !m_model->card())
        m_model->loadFolders();
}

void SetStageSheet::chooseCard(const QVariant &value)
{
    const QString id = value.toString();
    // Picking the card that is already chosen leaves the model alone.
    if (m_model->card() && m_model->card()->id == id)
        return;
    // Stays empty if the card has left the choices since the menu was filled; the model is then
    // set to no card.
    std::optional<BackupSet> chosen;
    for (const BackupSet &set : m_sets.stagingCardChoices())
        if (set.id == id)
            chosen = set;
    m_model->setCard(chosen);
}

void SetStageSheet::syncCards()
{
    M8MenuOptions options;
    const QMap<QString, QString> labels = m_settings.backupSetLabels();
    for (const BackupSet &set : m_sets.stagingCardChoices())
        options.append({set.id, AppSettings::cardName(set, labels).toUpper()});
    // Options and selection are set when they differ from those shown, so a sync without news does
    // not disturb the dropdown.
    if (options != m_card->options())
        m_card->setOptions(options);
    const QVariant selection = m_model->card()
                                   ? QVariant(m_model->card()->id)
                                   : QVariant(QUrl::fromLocalFile(QStringLiteral("/")).toString());
    if (selection != m_card->selection())
        m_card->setSelection(selection);
}

// Brings every part of the sheet in line with the model and can be called at any time. The
// footer's steps depend on their order: find the new state, look at the focus and the old
// visibility, show the new footer, move the focus, then hide the others.
void SetStageSheet::sync()
{
    if (!m_model)
        return;
    const SetStageModel &model = *m_model;
    syncCards();
    // The picker is touched just where it differs from the model, so a change that came from the
    // picker is not written back into it.
    if (m_picker->folders() != model.folders())
        m_picker->setFolders(model.folders());
    if (m_picker->folder() != model.folder())
        m_picker->setFolder(model.folder());
    m_subsets->setOn(model.includeSubsets());
    m_skipTaken->setOn(model.skipTaken());
    // Offered when the plan has at least one taken name, as it would change nothing otherwise.
    m_skipTaken->setVisible(model.takenNameCount() >= 1);
    syncRows();
    m_problem->setText(model.problem().value_or(QString()));
    m_problem->setVisible(model.problem().has_value());

    const FooterState state = footerState();
    QWidget *shown = m_readyState;
    M8TextButton *button = m_stage;
    M8TextButton *cancel = m_cancel; // Escape
    if (state == FooterState::summary) {
        shown = m_summaryState;
        // Done serves as both the default and the cancel button, so Return and Escape alike close
        // the summary.
        button = cancel = m_done;
    } else if (state == FooterState::running) {
        shown = m_runningState;
        button = m_cancelRun;
        // No cancel button during a run: Escape does not stop the staging, the running footer's
        // Cancel does.
        cancel = nullptr;
    }
    const QWidget *focused = QApplication::focusWidget();
    // True when the focused widget sits in a footer that is about to hide. Stage belongs to none
    // of the three bands, so a run started from it leaves the focus where it is.
    const bool leavesFooter =
        focused && !shown->isAncestorOf(focused) &&
        (m_summaryState->isAncestorOf(focused) || m_runningState->isAncestorOf(focused) ||
         m_readyState->isAncestorOf(focused));
    // Has to be worked out before the summary is made visible below. It is true for the one sync
    // in which the summary appears; later syncs find it visible and leave the focus alone.
    const bool newSummary = state == FooterState::summary && !m_summaryState->isVisibleTo(this) &&
                            focused && focused->window() == this;
    // Named before its footer shows, whose appearance tells it.
    if (model.outcome())
        m_summary->showText(outcomeSummary(*model.outcome()));
    shown->setVisible(true);
    // The focus goes to the new footer's button before the old footer hides, which would send
    // it round to the top; the summary's Done takes it from anywhere in the sheet.
    if (leavesFooter || newSummary)
        KeyboardFocus::moveInto(*shown, button);
    // Last of the footer's steps, when the focus has already left these widgets.
    for (QWidget *footer : {m_summaryState, m_runningState, m_readyState})
        if (footer != shown)
            footer->setVisible(false);
    m_stage->setVisible(state != FooterState::summary);
    const int rows = int(model.rows().size());
    const QString ofRows = QStringLiteral(" OF ") + QString::number(rows);
    m_summary->line()->update();
    // The progress is a fraction: 3 of 12 rows done give 0.25. The lower bound of 1 avoids
    // dividing by zero when there are no rows.
    m_progress->setPercent(double(model.done()) / std::max(rows, 1));
    m_runCount->setText(QString::number(model.done()) + ofRows);
    // Counts the files that would be staged against all planned rows, as in "5 OF 7 FILES".
    m_count->setText(QString::number(model.stageCount()) + ofRows + QStringLiteral(" FILES"));
    m_stage->setTitle(model.isRunning() ? QStringLiteral("Staging\u2026")
                      : model.isPlanning()
                          ? QStringLiteral("Checking\u2026")
                          : QStringLiteral("Stage ") + QString::number(model.stageCount()));
    // On while staging, so that it keeps the focus: off, it would pass it on to Cancel. Its press
    // does nothing meanwhile.
    m_stage->setEnabled(model.canStage() || model.isRunning());
    // While running there is no default button, so Return does not press one by way of the dialog.
    setDefaultButton(state == FooterState::summary ? m_done
                     : state == FooterState::ready ? m_stage
                                                   : nullptr);
    setCancelButton(cancel);
}

// Rebuilds the row widgets when the plan looks different and otherwise leaves them be, so that
// progress updates cost no rebuild and do not reset the current row.
void SetStageSheet::syncRows()
{
    const SetStageModel &model = *m_model;
    const bool skip = model.skipTaken();
    // A fingerprint of the rows: the skip setting, then for each row its id, badge, target,
    // desired path and whether it is staged as is. Anything else that comes to affect how a row
    // looks has to be added here, or its change would not show.
    QStringList key{QString::number(skip)};
    for (const SetStagingService::Row &row : model.rows())
        key << row.item.id.toString() + u'|' + badgeText(row.status) + u'|' + row.target + u'|' +
                   row.desired + u'|' +
                   QString::number(model.includeChanged().contains(row.item.id));
    // Shows while a plan is being made and there are no rows yet. When planning again, the rows at
    // hand stay up instead.
    m_checking->setVisible(model.isPlanning() && model.rows().isEmpty());
    // Done before the early return: a plan that ends without files leaves the key unchanged, yet
    // the list's name must go from "checking…" to a count.
    setAccessibleNameOutsideFocus(*m_rowList,
                                  listName(model.rows().size(), m_checking->isVisibleTo(this)));
    if (key == m_rowsKey)
        return;
    m_rowsKey = key;

    auto *stack = static_cast<QVBoxLayout *>(m_rowList->layout());
    // Deleting a row widget takes it out of the layout and destroys its label, toggle and opacity
    // effect with it. m_rows and the list still hold the old pointers until they are cleared and
    // set anew below.
    for (const RowWidgets &row : std::as_const(m_rows))
        delete row.row;
    m_rows.clear();
    QList<StageRowList::Row> listed;
    // Read after the old rows are deleted, since they stood before the checking line and counted
    // in its index. Each new row is inserted at this place and moves the line down by one, which
    // keeps the plan's order.
    int at = stack->indexOf(m_checking);
    for (const SetStagingService::Row &planned : model.rows()) {
        RowWidgets made;
        made.id = planned.item.id;
        made.row = new QWidget;
        auto *outer = new QVBoxLayout(made.row);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto *line = new QWidget;
        auto *parts = new QHBoxLayout(line);
        parts->setContentsMargins(0, 4, 0, 4);
        parts->setSpacing(8);
        const QString badge = badgeText(planned.status);
        auto *badgeFrame = new QWidget;
        // A fixed width makes the names of all rows start at the same place, whatever the badge
        // says.
        badgeFrame->setFixedWidth(110);
        auto *badgeStack = new QHBoxLayout(badgeFrame);
        badgeStack->setContentsMargins(0, 0, 0, 0);
        badgeStack->addWidget(new M8Badge(badge, stageBadgeTone(planned.status.kind), true));
        badgeStack->addStretch(1);
        parts->addWidget(badgeFrame);
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        LineText *name = Frame::line(planned.item.name, Frame::mono(11, QFont::Normal),
                                     &M8Theme::Palette::ink0, Qt::ElideMiddle);
        names->addWidget(name);
        const QString second = targetLine(planned, skip);
        if (!second.isEmpty())
            names->addWidget(Frame::line(second, Frame::mono(9, QFont::Normal),
                                         isTakenName(planned) ? &M8Theme::Palette::warn
                                                              : &M8Theme::Palette::ink3,
                                         Qt::ElideMiddle));
        parts->addLayout(names, 1);
        const bool included = model.includeChanged().contains(planned.item.id);
        // A row staged as is keeps its toggle whatever its status has become; without it the
        // choice could not be taken back.
        if (planned.status.kind == StatusKind::fileChanged || included) {
            made.asIs = new M8LEDToggle(QStringLiteral("As Is"));
            made.asIs->setHelp(kAsIsHelp);
            made.asIs->setOn(included);
            connect(made.asIs, &M8LEDToggle::toggled, this, [this, id = made.id](bool on) {
                // Starts from the model's set at the time of the press, so the choices made on
                // other rows are kept. The id is captured by value because `made` is gone by then.
                QSet<QUuid> ids = m_model->includeChanged();
                if (on)
                    ids.insert(id);
                else
                    ids.remove(id);
                m_model->setIncludeChanged(ids);
            });
            parts->addWidget(made.asIs);
        }
        // Set on the inner line and not on the whole row, so the rule under a dimmed row keeps its
        // full strength. The line takes ownership of the effect.
        made.opacity = new QGraphicsOpacityEffect(line);
        made.opacity->setOpacity(isDimmed(planned, skip) ? kDimmedRowOpacity : 1.0);
        line->setGraphicsEffect(made.opacity);
        outer->addWidget(line);
        outer->addWidget(PaletteBand::rule());
        // Three fields, the last one empty without a target, as in "EDITED|a.wav|→
        // /Samples/a.wav".
        made.shown = QStringList{badge.toUpper(), planned.item.name, second}.join(u'|');
        stack->insertWidget(at++, made.row);
        m_rows.append(made);
        // "AS IS, a.wav, to /Samples/Drums/a.wav": the arrow said as the word it stands for.
        QStringList spoken{
            badge, planned.item.name,
            QString(second).replace(QStringLiteral("\u2192 "), QStringLiteral("to "))};
        // Drops the empty target text, so that a missing file is read as "MISSING, a.wav" without
        // a trailing comma.
        spoken.removeAll(QString());
        listed.append({made.row, spoken.join(QStringLiteral(", ")), made.asIs});
    }
    // m_rowList is made as a StageRowList in the constructor, which makes the cast valid. Until
    // this call the list still points at the deleted widgets, so nothing before it may let the
    // list paint or answer events.
    static_cast<StageRowList *>(m_rowList)->setRows(listed);
}

// While checking, the count is left out, since the rows are not known yet: "Files to stage,
// checking…". Afterwards countText() words the number of rows.
QString SetStageSheet::listName(qsizetype rows, bool checking)
{
    return QStringLiteral("Files to stage, ") +
           (checking ? QStringLiteral("checking\u2026") : countText(rows, QStringLiteral("file")));
}

QWidget *SetStageSheet::rowList() const
{
    return m_rowList;
}

} // namespace quillo
