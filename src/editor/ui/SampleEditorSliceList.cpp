/*
 * Draws a bordered panel holding an audition switch and a scrolled column with one row of controls
 * per slice. Row n belongs to slice n: syncRows compares the slice count with the rows in hand and
 * adds or deletes at the end alone, so a row keeps its index for life. A click travels from a row
 * through selectSliceRow into the shared selection, whose change signal comes back to move the
 * highlight and scroll. The sheet holds the keyboard-focus flag and the view settings; the panel
 * reads them when it paints or syncs.
 */
#include "editor/ui/SampleEditorSliceList.h"

#include "design/Theme.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Label.h"
#include "design/components/ScrollArea.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorSliceControls.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace quillo {

// One slice's row: its controls on a rounded plate, filled while the slice is selected. A
// click that no control takes selects the slice.
class SampleEditorSliceList::Row : public QWidget
{
public:
    // The index is fixed here and passed on to the controls. The row starts without a parent;
    // inserting it into the list's layout gives it one.
    Row(SampleEditorSliceList &list, int index) : m_list(list), m_index(index)
    {
        auto *margins = new QVBoxLayout(this);
        margins->setContentsMargins(2, 2, 2, 2);
        m_controls = new SampleEditorSliceControls(
            list.m_sheet, SampleEditorSliceControls::Form::row, index, this);
        margins->addWidget(m_controls);
    }

    SampleEditorSliceControls *controls() const { return m_controls; }

    void setSelected(bool selected)
    {
        // Callers loop over all the rows on each selection change, so this early return limits
        // repainting to the rows whose state differs, usually the old and the new one.
        if (selected == m_selected)
            return;
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(plate, m8Palette().bg2);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_list.selectSliceRow(m_index);
        // Accepted for every button, so a right click on a row does nothing here and does not
        // travel on to the parent widgets either.
        event->accept();
    }

private:
    SampleEditorSliceList &m_list;
    int m_index;
    bool m_selected = false;
    SampleEditorSliceControls *m_controls = nullptr;
};

// Builds the header and the scroller before syncRows runs, because syncRows inserts into
// m_rowsLayout. The signals are connected first, and the closing call then fills the list from
// whatever the model already holds.
SampleEditorSliceList::SampleEditorSliceList(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QWidget(this);
    header->setToolTip(kHeaderHelp);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(new M8Label(QStringLiteral("SLICES"), true, std::nullopt, header));
    headerRow->addStretch(1);
    m_audition = new M8LEDToggle(QStringLiteral("Audition"), header);
    m_audition->setPlateHeight(32);
    m_audition->setOn(sheet.viewSettings().sliceListAudition());
    connect(m_audition, &M8LEDToggle::toggled, this, [this](bool on) {
        m_sheet.viewSettings().setSliceListAudition(on);
        m_audition->setOn(on, true);
    });
    headerRow->addWidget(m_audition);
    column->addWidget(header);

    m_scroller = new ScrollArea(this);
    m_scroller->setFrameShape(QFrame::NoFrame);
    // The rows' controls take the focus, not the area.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    // The column follows the viewport's width. With the horizontal bar off, a narrow panel
    // squeezes the rows, which can then go to two lines, instead of scrolling sideways.
    m_scroller->setWidgetResizable(true);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setMaximumHeight(kMaxListHeight);
    m_scroller->viewport()->setAutoFillBackground(false);
    m_column = new QWidget(m_scroller);
    m_column->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_column);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // This stretch stays the last item of the layout and keeps a few rows packed at the top. Rows
    // are inserted in front of it.
    m_rowsLayout->addStretch(1);
    m_scroller->setWidget(m_column);
    column->addWidget(m_scroller);

    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(kScrollMs);
    m_scroll->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scroller->verticalScrollBar()->setValue(value.toInt());
    });

    connect(&m_vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorSliceList::syncRows);
    connect(&m_vm.selection(), &SampleEditorSelection::selectedSliceChanged, this,
            &SampleEditorSliceList::selectionChanged);
    connect(&sheet, &SampleEditorSheet::listHasFocusChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    syncRows();
}

QWidget *SampleEditorSliceList::row(int index) const
{
    // The sign is tested before the cast; a negative index would otherwise turn into a huge
    // unsigned one.
    return index >= 0 && index < rowCount() ? m_rows[static_cast<std::size_t>(index)] : nullptr;
}

SampleEditorSliceControls *SampleEditorSliceList::rowControls(int index) const
{
    return index >= 0 && index < rowCount() ? m_rows[static_cast<std::size_t>(index)]->controls()
                                            : nullptr;
}

QSize SampleEditorSliceList::sizeHint() const
{
    // The hint is widened only when a row exists to measure. The 4 is the row's own left and right
    // margins of 2 each, outer adds the column's 12 on either side, and the scroll bar's width is
    // counted whether or not it shows.
    QSize hint = QWidget::sizeHint();
    if (const SampleEditorSliceControls *first = rowControls(0)) {
        const QMargins outer = contentsMargins() + layout()->contentsMargins();
        const int rows = first->oneLineWidth() + 4 + outer.left() + outer.right() +
                         m_scroller->verticalScrollBar()->sizeHint().width();
        hint.setWidth(std::max(hint.width(), rows));
    }
    return hint;
}

// Cheap to call often, since it ends at once when the count already matches. It runs on every
// processing change, and a changed slice value alone leaves the rows untouched.
void SampleEditorSliceList::syncRows()
{
    // Rows are made only while the list is switched on, and only for the slices that have none:
    // a reader is told of no control that nobody can reach, nor of a row again that did not change.
    const int count = m_sheet.viewSettings().showSliceList()
                          ? static_cast<int>(m_vm.processing().slices.size())
                          : 0;
    if (count == rowCount())
        return;
    while (rowCount() > count) {
        // Deleting the widget also takes it out of the layout and its parent; m_rows holds plain
        // pointers, so the entry must go right after.
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (rowCount() < count) {
        // Built whole before it joins the list, as a widget not shown yet: a reader is told of
        // none of the steps that name its controls, whether the list shows or not.
        auto *added = new Row(*this, rowCount());
        // With three rows the stretch sits at position 3, so inserting at 3 puts the new row after
        // the others and pushes the stretch to 4.
        m_rowsLayout->insertWidget(rowCount(), added);
        m_rows.push_back(added);
    }
    // The size hint depends on the first row, so the parent layout has to ask for it again.
    updateGeometry();
    const std::optional<int> selected = m_vm.selection().selectedSlice();
    // An empty selection equals no index, so every row is then cleared.
    for (int i = 0; i < rowCount(); ++i)
        m_rows[static_cast<std::size_t>(i)]->setSelected(selected == i);
}

void SampleEditorSliceList::selectionChanged()
{
    // The selection may name a slice whose row is not made yet. The highlight is set again below
    // because syncRows returns early when the count is unchanged.
    syncRows();
    const std::optional<int> selected = m_vm.selection().selectedSlice();
    for (int i = 0; i < rowCount(); ++i)
        m_rows[static_cast<std::size_t>(i)]->setSelected(selected == i);
    if (selected && isVisible())
        scrollToRow(*selected, true);
}

void SampleEditorSliceList::selectSliceRow(int index)
{
    // Selecting emits the change that highlights and scrolls to the row, so nothing here does
    // either directly.
    m_vm.selection().selectSlice(index);
    m_vm.selection().setPage(SampleEditorSelection::EditorPage::slice);
    m_sheet.setListHasFocus(true);
}

void SampleEditorSliceList::scrollToRow(int index, bool animated)
{
    const QWidget *target = row(index);
    if (!target)
        return;
    // Rows just inserted have no position until the layout runs; without this, y() and the bar's
    // range could be stale.
    m_column->layout()->activate();
    QScrollBar *bar = m_scroller->verticalScrollBar();
    // Puts the row's centre on the viewport's centre. A row at y 300 and 40 high in a viewport 216
    // high gives 300 + 20 - 108 = 212; rows near either end are clamped to the bar's range.
    const int middle = target->y() + target->height() / 2 - m_scroller->viewport()->height() / 2;
    const int to = std::clamp(middle, bar->minimum(), bar->maximum());
    // A running animation would go on writing its own values over the new position.
    m_scroll->stop();
    if (!animated || to == bar->value()) {
        bar->setValue(to);
        return;
    }
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(to);
    m_scroll->start();
}

bool SampleEditorSliceList::isScrolling() const
{
    return m_scroll->state() == QAbstractAnimation::Running;
}

void SampleEditorSliceList::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = m8Palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the outline one pixel wide lies on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(plate, 6, 6);
    painter.fillPath(path, palette.bg1);
    painter.setPen(QPen(m_sheet.listHasFocus() ? Theme::current().m8Accent() : palette.border1, 1));
    painter.drawPath(path);
}

void SampleEditorSliceList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Selection changes do not scroll a hidden list, so it catches up here, without animation.
    if (const std::optional<int> selected = m_vm.selection().selectedSlice())
        scrollToRow(*selected, false);
}

void SampleEditorSliceList::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_sheet.setListHasFocus(false);
}

} // namespace quillo
