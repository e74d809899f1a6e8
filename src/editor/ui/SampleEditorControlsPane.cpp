/*
 * Lays out three parts from top to bottom, the waveform panel, a drag handle and the scrolling
 * controls, by setting their geometry directly. place() does this from controlsHeight(), which
 * combines the stored preference, the measured natural height and the pane's own height. A resize,
 * a changed natural height, a drag step and a reset each end in place(). The natural height comes
 * from the stack widget, which calls back into the pane on its layout and resize events.
 */
#include "editor/ui/SampleEditorControlsPane.h"

#include "design/Theme.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8SplitHandle.h"
#include "editor/ui/EditorControlsSplit.h"
#include "editor/ui/SampleEditorViewSettings.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// A rounded panel on bg1 with a 1 pt border1 edge, as the page controls sit in.
class EditorPanelFrame : public QWidget
{
public:
    explicit EditorPanelFrame(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const M8Theme::Palette &palette = m8Palette();
        QPainterPath shape;
        // Inset by half a pixel so that the 1-wide pen, centred on the path, stays inside the
        // widget and is not cut at its edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, palette.bg1);
        painter.setPen(QPen(palette.border1, 1));
        painter.drawPath(shape);
    }
};

// The controls stack reports each change of its natural height.
class MeasuredStack : public QWidget
{
public:
    MeasuredStack(std::function<void()> changed, QWidget *parent)
        : QWidget(parent), m_changed(std::move(changed))
    {}

protected:
    bool event(QEvent *event) override
    {
        // The base class handles the event first. The callback can re-enter this method, since
        // placing the parts may resize the stack and send it another Resize.
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
            m_changed();
        return handled;
    }

private:
    std::function<void()> m_changed;
};

} // namespace

SampleEditorControlsPane::SampleEditorControlsPane(SampleEditorViewSettings &settings,
                                                   const std::function<QWidget *()> &makeContent,
                                                   QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    m_lcd = new M8LCDPanel(this);
    m_lcd->setPadding(0);
    m_lcd->setRunning(false);
    // makeContent() runs before the handle, the scroller and the stack exist, so it must not reach
    // for them through the pane.
    m_lcd->setContent(makeContent());

    m_splitHandle = new M8SplitHandle(this);
    m_splitHandle->setToolTip(kSplitHelp);
    connect(m_splitHandle, &M8SplitHandle::dragChanged, this,
            &SampleEditorControlsPane::dragControlsHeight);
    connect(m_splitHandle, &M8SplitHandle::dragEnded, this,
            &SampleEditorControlsPane::endControlsDrag);
    connect(m_splitHandle, &M8SplitHandle::resetRequested, this,
            &SampleEditorControlsPane::resetControlsHeight);

    m_controlsScroller = new QScrollArea(this);
    m_controlsScroller->setFrameShape(QFrame::NoFrame);
    // The controls in it take the focus, not the area.
    m_controlsScroller->setFocusPolicy(Qt::NoFocus);
    m_controlsScroller->setWidgetResizable(true);
    m_controlsScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_controlsScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_controlsScroller->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    m_controlsStack = new MeasuredStack([this] { measureNaturalHeight(); }, nullptr);
    auto *stack = new QVBoxLayout(m_controlsStack);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(8);
    auto *pagePanel = new EditorPanelFrame(m_controlsStack);
    m_pagePanelLayout = new QVBoxLayout(pagePanel);
    m_pagePanelLayout->setContentsMargins(12, 8, 12, 8);
    m_pagePanelLayout->setSpacing(0);
    // The pages lie over each other: the area is as tall as the tallest kept one.
    m_pageArea = new QWidget(pagePanel);
    auto *layers = new QGridLayout(m_pageArea);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);
    m_pagePanelLayout->addWidget(m_pageArea);
    stack->addWidget(pagePanel);
    // Takes the spare height when the scroller is taller than the panels, which keeps them at the
    // top. addPanel() relies on it being the last item.
    stack->addStretch(1);
    m_controlsScroller->setWidget(m_controlsStack);
}

void SampleEditorControlsPane::addPanel(QWidget *panel)
{
    // The constructor installs a QVBoxLayout on the stack, so the cast holds. With the page panel
    // and the stretch, count() is 2 and the first added panel goes in at index 1, the next at 2:
    // panels keep the order of the calls.
    auto *stack = static_cast<QVBoxLayout *>(m_controlsStack->layout());
    // Before the closing stretch.
    stack->insertWidget(stack->count() - 1, panel);
}

// Works upwards from the bottom edge. With a height of 600, controls of 250 and a handle of 10,
// the handle starts at 340 and the waveform panel covers 16 to 332, a height of 316.
void SampleEditorControlsPane::place()
{
    const int area = height();
    const int controls = static_cast<int>(std::lround(controlsHeight()));
    const int handle = static_cast<int>(M8SplitHandle::kHeight);
    const int waveformBottom = std::max(0, area - controls - handle);
    // Padding 16 at the sides, 16 above and 8 below.
    m_lcd->setGeometry(16, 16, std::max(0, width() - 32), std::max(0, waveformBottom - 24));
    m_splitHandle->setGeometry(0, waveformBottom, width(), handle);
    m_controlsScroller->setGeometry(0, waveformBottom + handle, width(), controls);
}

void SampleEditorControlsPane::resizeEvent(QResizeEvent *)
{
    place();
}

void SampleEditorControlsPane::measureNaturalHeight()
{
    if (!m_controlsStack || !m_controlsStack->layout())
        return;
    const double natural = m_controlsStack->layout()->sizeHint().height();
    // Ends the loop that place() could start by resizing the stack: an unchanged height stops
    // here. It also spares a new placement on events that leave the natural height alone.
    if (natural == m_controlsNaturalHeight)
        return;
    m_controlsNaturalHeight = natural;
    place();
}

double SampleEditorControlsPane::controlsHeight() const
{
    return EditorControlsSplit::controlsHeight(m_settings.controlsHeightPreference(),
                                               m_controlsNaturalHeight, controlsAreaHeight());
}

void SampleEditorControlsPane::dragControlsHeight(double translation)
{
    // The first step of a drag fixes the start height, and later steps reuse it until
    // endControlsDrag(). The translation counts from that start: after steps of 10 and 20 the
    // shift is 20, not 30. Reading controlsHeight() afresh would add up the earlier steps, as
    // place() has already applied them.
    const double start = m_controlsDragStart.value_or(controlsHeight());
    m_controlsDragStart = start;
    m_settings.setControlsHeightPreference(EditorControlsSplit::draggedPreference(
        start, translation, m_controlsNaturalHeight, controlsAreaHeight()));
    place();
}

void SampleEditorControlsPane::resetControlsHeight()
{
    // Zero is the stored form of the natural height. The pane does not listen to the settings, so
    // place() has to follow the write.
    m_settings.setControlsHeightPreference(0);
    place();
}

} // namespace quillo
