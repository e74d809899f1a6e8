/*
 * Builds and drives a three-row progress strip: title and expand button, cell bar and percent,
 * then files left, elapsed time and cancel. A new info value passes through setInfo to apply,
 * which writes it into the child widgets. Between such updates a one-second tick rewrites just the
 * elapsed text, counting on from an anchor that apply stored. Button clicks leave as signals, so
 * the owner decides what expanding or cancelling does.
 */
#include "backup/ui/CompactProgressView.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8CellBar.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8Mark.h"

#include <QBoxLayout>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace quillo {

namespace {

// Letter spacing is absolute, in pixels, rather than a percentage of the glyph width; with a
// tracking of 0 the theme font's own spacing stays untouched.
QFont stripFont(M8Theme::TextRole role, QFont::Weight weight, double tracking = 0)
{
    QFont font = Theme::current().m8Typography().monoFont(M8Theme::baseSize(role), weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The returned layout has no parent; the constructor's addLayout hands it to the column, which
// also makes this view the parent of the row's widgets.
QHBoxLayout *row()
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(8);
    return layout;
}

} // namespace

CompactProgressView::CompactProgressView(const CompactProgressInfo &info, QWidget *parent,
                                         Clock &clock, Now now)
    : QWidget(parent), m_info(info), m_clock(clock), m_now(std::move(now))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto *first = row();
    first->addWidget(new M8Mark(14), 0, Qt::AlignVCenter);
    m_title = new LineText(QString(),
                           {[] { return stripFont(M8Theme::TextRole::caption, QFont::Bold, 1.2); },
                            [] { return m8Palette().ink0; }, Qt::ElideMiddle});
    first->addWidget(m_title, 1, Qt::AlignVCenter);
    first->addSpacing(8);
    m_expand = new M8IconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                QStringLiteral("Expand"));
    m_expand->setToolTip(QStringLiteral("Back to the full window"));
    first->addWidget(m_expand, 0, Qt::AlignVCenter);
    column->addLayout(first);

    auto *second = row();
    m_cellBar = new M8CellBar(0, kCells, kCellHeight);
    second->addWidget(m_cellBar, 1, Qt::AlignVCenter);
    m_percent =
        new LineText(QString(), {[] { return stripFont(M8Theme::TextRole::caption, QFont::Bold); },
                                 [] { return m8Palette().ink1; }});
    m_percent->setTicks(true);
    second->addWidget(m_percent, 0, Qt::AlignVCenter);
    column->addLayout(second);

    auto *third = row();
    m_filesLeft =
        new LineText(QString(), {[] { return stripFont(M8Theme::TextRole::micro, QFont::Normal); },
                                 [] { return m8Palette().ink2; }, Qt::ElideRight});
    m_filesLeft->setTicks(true);
    third->addWidget(m_filesLeft, 0, Qt::AlignVCenter);
    m_elapsed =
        new LineText(QString(), {[] { return stripFont(M8Theme::TextRole::micro, QFont::Normal); },
                                 [] { return m8Palette().ink2; }});
    m_elapsed->setTicks(true);
    third->addWidget(m_elapsed, 0, Qt::AlignVCenter);
    third->addStretch(1);
    m_cancel = new M8GhostButton(QStringLiteral("Cancel"), QString(), M8ButtonSize::sm);
    third->addWidget(m_cancel, 0, Qt::AlignVCenter);
    column->addLayout(third);
    column->addStretch(1);

    connect(m_expand, &M8IconButton::clicked, this, &CompactProgressView::expandRequested);
    connect(m_cancel, &M8GhostButton::clicked, this, &CompactProgressView::cancelRequested);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));

    // Must come after all three rows are built, since it writes to their labels and the bar
    // without null checks.
    apply();
    m_tick = m_clock.callAfter(std::chrono::seconds(1), this, [this] { tick(); });
}

CompactProgressView::~CompactProgressView()
{
    // The tick re-arms itself, so one call is still pending here; it captures this and must not
    // run after destruction.
    m_clock.cancel(m_tick);
}

void CompactProgressView::setInfo(const CompactProgressInfo &info)
{
    // Equal info returns early and so keeps the present elapsed anchor.
    if (m_info == info)
        return;
    m_info = info;
    apply();
}

// Rounds down, so 0.996 gives "99%" and "100%" appears only once the fraction reaches 1. A missing
// fraction gives a dash, not "0%".
QString CompactProgressView::percentText(const std::optional<double> &fraction)
{
    if (!fraction)
        return QStringLiteral("—");
    // NaN is caught first because clamp would pass it through, and converting it to int is
    // undefined.
    const double clamped = std::isnan(*fraction) ? 0.0 : std::clamp(*fraction, 0.0, 1.0);
    return QString::number(static_cast<int>(std::floor(clamped * 100))) + u'%';
}

QString CompactProgressView::titleText() const
{
    return m_title->text();
}

QString CompactProgressView::shownPercentText() const
{
    return m_percent->text();
}

QString CompactProgressView::filesLeftText() const
{
    // isHidden reflects the explicit flag set in apply, so the result is right even before the
    // window is shown, when isVisible would be false.
    return m_filesLeft->isHidden() ? QString() : m_filesLeft->text();
}

QString CompactProgressView::elapsedText() const
{
    return m_elapsed->isHidden() ? QString() : m_elapsed->text();
}

void CompactProgressView::apply()
{
    setAccessibleName(m_info.title);
    m_title->setText(m_info.title);
    m_title->setToolTip(m_info.title);
    // An unknown fraction draws as an empty bar; the dash beside it tells it apart from a real 0.
    m_cellBar->setPercent(m_info.fraction.value_or(0.0));
    m_percent->setText(percentText(m_info.fraction));
    m_filesLeft->setText(m_info.filesLeft.value_or(QString()));
    m_filesLeft->setHidden(!m_info.filesLeft);

    // Reads m_now once and counts on with m_clock. Started 90 s ago, the anchor holds 90.0; 5 s
    // later on m_clock elapsedSeconds gives 95, whatever m_now says by then.
    if (m_info.startedAt) {
        m_anchorElapsed = m_info.startedAt->msecsTo(m_now()) / 1000.0;
        m_anchor = m_clock.now();
    }
    m_elapsed->setHidden(!m_info.startedAt);
    m_elapsed->setText(m_info.startedAt ? compactElapsedText(elapsedSeconds()) : QString());
}

double CompactProgressView::elapsedSeconds() const
{
    const std::chrono::duration<double> since = m_clock.now() - m_anchor;
    return m_anchorElapsed + since.count();
}

void CompactProgressView::tick()
{
    if (m_info.startedAt)
        m_elapsed->setText(compactElapsedText(elapsedSeconds()));
    // Re-arms even without a start time, so a later setInfo that brings one needs no timer of its
    // own.
    m_tick = m_clock.callAfter(std::chrono::seconds(1), this, [this] { tick(); });
}

void CompactProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The palette is read at each paint, so the update connected to the theme's change signal is
    // enough to recolour the background.
    painter.fillRect(rect(), m8Palette().bg0);
}

} // namespace quillo
