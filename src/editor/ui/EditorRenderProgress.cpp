/*
 * Carries render progress from a feed to the footer. A report is queued to the GUI thread, reduced
 * to hundredths and stored, and fractionChanged() goes out only if the stored value differs. The
 * line widget listens to that signal and to theme changes, and on either one swaps between the
 * caller's status widget and its own row of caption, bar and percentage. An empty fraction is what
 * marks that no render runs.
 */
#include "editor/ui/EditorRenderProgress.h"

#include "audio/EditorEngineTypes.h"
#include "design/Theme.h"
#include "design/components/M8Label.h"
#include "design/components/M8ProgressBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace quillo {

EditorRenderProgress::~EditorRenderProgress()
{
    detach();
}

std::optional<double> EditorRenderProgress::quantised(std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    // NaN is caught first because clamp would let it through, and a NaN never equals itself, so
    // setFraction() would then signal on each report.
    const double v = std::isnan(*value) ? 0.0 : std::clamp(*value, 0.0, 1.0);
    return std::round(v * 100) / 100;
}

void EditorRenderProgress::attach(RenderProgressFeed &feed)
{
    // The old subscription number belongs to the old feed, so it has to be given back before
    // either member is overwritten.
    detach();
    m_feed = &feed;
    QPointer<EditorRenderProgress> self(this);
    m_subscription = feed.subscribe([self](std::optional<double> value) {
        // The feed may report from the render's worker: hand over to the GUI thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, value] {
                if (self)
                    self->receive(value);
            },
            Qt::QueuedConnection);
    });
}

void EditorRenderProgress::detach()
{
    if (m_feed)
        m_feed->unsubscribe(m_subscription);
    // With the pointer cleared a second call does nothing, which lets the destructor run this
    // after an explicit detach.
    m_feed = nullptr;
    m_subscription = 0;
}

void EditorRenderProgress::receive(std::optional<double> value)
{
    setFraction(quantised(value));
}

void EditorRenderProgress::setFraction(std::optional<double> fraction)
{
    // Exact comparison works because both sides were rounded the same way: reports of 0.421 and
    // 0.424 both become 0.42 and cause one signal.
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    Q_EMIT fractionChanged();
}

EditorRenderProgressLine::EditorRenderProgressLine(EditorRenderProgress &progress, QWidget *status,
                                                   QWidget *parent)
    : QWidget(parent), m_progress(&progress), m_status(status)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The line becomes the status widget's parent and so deletes it along with itself.
    m_status->setParent(this);
    // Its own height, centred: a status of one line sits as the buttons' captions do.
    layout->addWidget(m_status, 1, Qt::AlignVCenter);
    m_rendering = new QWidget(this);
    auto *row = new QHBoxLayout(m_rendering);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new M8Label(QStringLiteral("Rendering"), true, std::nullopt, m_rendering), 0,
                   Qt::AlignVCenter);
    m_bar = new M8ProgressBar(0, m_rendering);
    row->addWidget(m_bar, 1);
    m_percent = new QLabel(m_rendering);
    row->addWidget(m_percent);
    layout->addWidget(m_rendering, 1);
    // Ignoring the width hint keeps a long status text from widening the footer.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(&progress, &EditorRenderProgress::fractionChanged, this,
            &EditorRenderProgressLine::refresh);
    connect(&Theme::current(), &Theme::changed, this, &EditorRenderProgressLine::refresh);
    refresh();
}

bool EditorRenderProgressLine::showsProgress() const
{
    // The pointer turns null if the progress object is destroyed first; the line then falls back
    // to the status. The other methods dereference it only after this check.
    return m_progress && m_progress->fraction().has_value();
}

QString EditorRenderProgressLine::percentText() const
{
    if (!showsProgress())
        return {};
    return QString::number(std::llround(*m_progress->fraction() * 100)) + QLatin1Char('%');
}

void EditorRenderProgressLine::refresh()
{
    const bool rendering = showsProgress();
    m_status->setVisible(!rendering);
    m_rendering->setVisible(rendering);
    if (!rendering)
        return;
    m_bar->setPercent(*m_progress->fraction());
    m_percent->setText(percentText());
    // Font and colour are set on each refresh rather than once, so that a theme change reaches the
    // label. While the row is hidden this is skipped, and the next refresh that shows it catches
    // up.
    m_percent->setFont(m8Typography().monoFont(9, QFont::Bold));
    QPalette colours = m_percent->palette();
    colours.setColor(QPalette::WindowText, m8Palette().ink1);
    m_percent->setPalette(colours);
}

} // namespace quillo
