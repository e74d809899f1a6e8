#include "editor/ui/waveform/SampleEditorWaveform.h"

#include "design/Theme.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/waveform/SampleEditorWaveformNavigator.h"
#include "editor/ui/waveform/WaveformInput.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace quillo {

SampleEditorWaveform::SampleEditorWaveform(SampleEditorViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(&model), m_input(std::make_unique<WaveformInput>(*this))
{
    m_navigator = new SampleEditorWaveformNavigator(model, this);
    m_navigator->hide();
    m_drawn = drawn();
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    const auto repaint = [this] { update(); };
    connect(&model, &SampleEditorViewModel::processingChanged, this, [this] {
        // Only what this form draws: fades, gains and effects change nothing here.
        if (const Drawn now = drawn(); now != m_drawn) {
            m_drawn = now;
            update();
        }
    });
    connect(&model.loader(), &SampleEditorLoader::waveformChanged, this, repaint);
    connect(&model.loader(), &SampleEditorLoader::metadataChanged, this, repaint);
    connect(&model.playback(), &SampleEditorPlayback::cursorSourceSecondsChanged, this, repaint);
    connect(&model.viewport(), &SampleEditorViewport::zoomChanged, this, repaint);
}

SampleEditorWaveform::Drawn SampleEditorWaveform::drawn() const
{
    if (!m_model)
        return {};
    const SampleProcessing &recipe = m_model->processing();
    return {recipe.trim, recipe.reverse, recipe.normalize, recipe.inputGainDB};
}

QSize SampleEditorWaveform::sizeHint() const
{
    return {600, 240};
}

QSize SampleEditorWaveform::minimumSizeHint() const
{
    return {100, kMinimumHeight};
}

double SampleEditorWaveform::duration() const
{
    return m_model ? m_model->loader().durationSeconds() : 0;
}

double SampleEditorWaveform::displaySecondsAt(double x) const
{
    const double seconds = duration();
    if (!(seconds > 0) || width() <= 0)
        return 0;
    return std::clamp(x / width(), 0.0, 1.0) * seconds;
}

void SampleEditorWaveform::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_model)
        m_model->viewport().setVisibleWidth(width());
}

SampleEditorWaveform::~SampleEditorWaveform() = default;

SampleEditorViewModel *SampleEditorWaveform::model() const
{
    return m_model;
}

void SampleEditorWaveform::setInputs(WaveformViewInputs inputs)
{
    m_inputs = std::move(inputs);
    update();
}

void SampleEditorWaveform::stateChanged()
{
    update();
}

void SampleEditorWaveform::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_input->mousePress(*event);
    event->accept();
}

void SampleEditorWaveform::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_input->mouseMove(*event))
        QWidget::mouseMoveEvent(event);
}

void SampleEditorWaveform::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_input->mouseRelease(*event))
        QWidget::mouseReleaseEvent(event);
}

void SampleEditorWaveform::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_input->mouseDoubleClick(*event))
        QWidget::mouseDoubleClickEvent(event);
}

void SampleEditorWaveform::wheelEvent(QWheelEvent *event)
{
    if (!m_input->wheel(*event))
        QWidget::wheelEvent(event);
}

void SampleEditorWaveform::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_input->contextMenu(*event))
        QWidget::contextMenuEvent(event);
}

void SampleEditorWaveform::leaveEvent(QEvent *event)
{
    m_input->leave();
    QWidget::leaveEvent(event);
}

bool SampleEditorWaveform::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture &&
        m_input->nativeGesture(*static_cast<QNativeGestureEvent *>(event)))
        return true;
    return QWidget::event(event);
}

void SampleEditorWaveform::paintEvent(QPaintEvent *)
{
    if (!m_model)
        return;
    QPainter painter(this);
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    const double seconds = duration();
    const std::optional<SampleWaveform> &overview = m_model->loader().waveform();
    const int bins = m_model->geometryBins(width());
    if (!overview || bins <= 0 || !(seconds > 0))
        return;
    const std::shared_ptr<const WaveformGeometry> geometry =
        m_model->geometry().geometry(bins, &*overview, seconds, m_model->viewport().zoom(),
                                     m_model->processing(), m_model->selection().selectedSlice());
    if (!geometry || geometry->binMap.empty())
        return;
    const std::span<const float> peaks = geometry->peaks();
    const double middle = height() / 2.0;
    const double barWidth = static_cast<double>(width()) / geometry->binMap.size();
    const QColor inside = palette.waveformBars.value_or(Theme::current().m8Accent());
    QColor outside = palette.ink2;
    outside.setAlphaF(0.35);
    for (std::size_t i = 0; i < geometry->binMap.size(); ++i) {
        const int source = geometry->binMap[i];
        if (source < 0 || static_cast<std::size_t>(source) >= peaks.size())
            continue;
        const int display = static_cast<int>(i);
        const bool kept = display >= geometry->windowStartBin && display < geometry->windowEndBin;
        const double level =
            std::min(1.0, static_cast<double>(peaks[source]) * geometry->baseFactor);
        const double half = std::max(0.5, level * (middle - 2));
        painter.fillRect(
            QRectF(i * barWidth, middle - half, std::max(1.0, barWidth - 0.5), 2 * half),
            kept ? inside : outside);
    }
    if (const std::optional<double> cursor = m_model->playback().cursorSourceSeconds()) {
        const double x = m_model->sourceSeconds(*cursor) / seconds * width();
        painter.fillRect(QRectF(x, 0, 1, height()), palette.ink0);
    }
}

} // namespace quillo
