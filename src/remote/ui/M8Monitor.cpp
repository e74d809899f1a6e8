/*
 * Paints the monitor from cached layers and keeps its child widgets and the power transition in
 * step with its state. Setters that affect geometry or the lit state end in refresh(), which
 * recomputes the layout, places the children and creates or deletes the cover; paintEvent() then
 * draws case, glass, focus ring and badge beneath those children. A transition is measured on
 * clock(): the timer merely repaints the cover, and a delayed call ends the transition. A change
 * of colour or ring alone needs just update().
 */
#include "remote/ui/M8Monitor.h"

#include "design/M8Theme.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"
#include "design/components/M8Mark.h"
#include "remote/ui/M8MonitorPaint.h"

#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <utility>

namespace quillo {

using MonitorKind = M8Theme::Monitor::Kind;
using M8MonitorPower::Transition;

namespace {

// The ring's opacity while inviting without focus; focus outranks it with 1.
constexpr double kInvitingOpacity = 0.45;
constexpr double kBadgeMark = 12;
constexpr double kBadgeSpacing = 6;
constexpr double kChinSpacing = 16;

QFont badgeFont()
{
    const M8Theme::Typography &type = Theme::current().m8Typography();
    QFont font = M8Theme::font(
        {M8Theme::scaledSize(9, type.scale), QFont::ExtraBold, M8Theme::FontDesign::monospaced});
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    return font;
}

// The drawn layers of every monitor by what they show, the latest few: the REMOTE tab makes its
// monitor anew at each visit, and a look drawn before is not drawn again. Images, as they may
// outlive the application; never freed.
template <class Key> class LayerCache
{
public:
    // Each Key type has its own instance, so case layers and glass layers do not push each other
    // out.
    static LayerCache &shared()
    {
        static auto *cache = new LayerCache;
        return *cache;
    }
    // The layer for `key`, drawn by `draw` into a transparent image of `pixels` where not kept.
    template <class Draw> QImage take(const Key &key, QSize pixels, qreal ratio, Draw draw)
    {
        // A hit is not moved to the front: layers leave in the order they were drawn, not by last
        // use. The returned QImage shares its pixels with the kept one.
        for (const auto &[kept, image] : m_entries)
            if (kept == key)
                return image;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is copied into the list.
            QPainter painter(&image);
            draw(painter);
        }
        ++drawn;
        m_entries.emplace_front(key, image);
        // The fifth layer makes the list five long for a moment, then the oldest is dropped.
        if (m_entries.size() > kCapacity)
            m_entries.pop_back();
        return image;
    }

    static inline std::atomic<int> drawn{0};

private:
    static constexpr std::size_t kCapacity = 4;
    std::deque<std::pair<Key, QImage>> m_entries;
};

const QString &badgeText()
{
    static const QString text = QStringLiteral("QUILLO");
    return text;
}

int timelineInterval(const QWidget &widget)
{
    // Milliseconds per screen frame: 60 Hz gives 16.7, rounded to 17, and 144 Hz gives 7. Without
    // a screen, or with a rate below 1, 60 Hz is assumed.
    const QScreen *screen = widget.screen();
    const qreal rate = screen ? screen->refreshRate() : 0.0;
    return std::max(1, qRound(1000.0 / (rate >= 1.0 ? rate : 60.0)));
}

// The largest rectangle of whole logical pixels inside `rect`.
QRect inside(const QRectF &rect)
{
    // Edges move inwards: 10.2 to 20.7 becomes 11 to 20, a width of 9. The tolerance keeps an edge
    // that is whole but for rounding error, so 11.0000000001 stays 11 instead of moving to 12. A
    // rectangle without a whole pixel gets size 0, not a negative one.
    const int left = int(std::ceil(rect.left() - 1e-9));
    const int top = int(std::ceil(rect.top() - 1e-9));
    const int right = int(std::floor(rect.right() + 1e-9));
    const int bottom = int(std::floor(rect.bottom() + 1e-9));
    return QRect(QPoint(left, top), QSize(std::max(0, right - left), std::max(0, bottom - top)));
}

} // namespace

M8MonitorPowerCover::M8MonitorPowerCover(M8Monitor &monitor) : QWidget(&monitor), m_monitor(monitor)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void M8MonitorPowerCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // size() is the glass cut to whole pixels by inside(), so it can be slightly smaller than the
    // layout's glass, from which powerFrame() computes the frame.
    M8MonitorPower::paintCover(painter, m_monitor.style(), m_monitor.powerFrame(), QSizeF(size()),
                               m_glows);
}

M8Monitor::M8Monitor(QWidget *parent) : QWidget(parent)
{
    m_timeline.setTimerType(Qt::PreciseTimer);
    // The tick carries no progress. The cover reads it from the clock while painting, so a late
    // tick skips ahead instead of slowing the transition.
    connect(&m_timeline, &QTimer::timeout, this, [this] {
        if (m_cover)
            m_cover->update();
    });
    connect(&m_ring, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&Theme::current(), &Theme::changed, this, &M8Monitor::refresh);
    refresh();
}

M8Monitor::~M8Monitor()
{
    // The clock can outlive the monitor, so the pending call is taken back. The id belongs to the
    // clock that gave it, so setClock() must not be used while a call is pending.
    if (m_clearCall)
        clock().cancel(m_clearCall);
}

const M8Theme::Monitor &M8Monitor::style() const
{
    return Theme::current().monitor();
}

void M8Monitor::setPixels(std::optional<QSizeF> pixels)
{
    if (pixels == m_pixels)
        return;
    m_pixels = pixels;
    refresh();
}

void M8Monitor::setOn(bool on)
{
    if (on == m_isOn)
        return;
    m_isOn = on;
    // Before the first show, or with reduced motion, the new state appears at once, and a
    // transition still running is dropped.
    if (m_shown && !reduceMotion())
        startTransition(on ? Transition::up : Transition::down);
    else
        endTransition();
    // While switching off, isLit() stays true until the transition ends, so the picture remains
    // beneath the cover and is hidden by the refresh() in the delayed call.
    refresh();
}

void M8Monitor::setGlassFill(std::optional<QColor> fill)
{
    if (fill == m_glassFill)
        return;
    m_glassFill = fill;
    update();
}

void M8Monitor::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    // Focus changes the ring at once, while setInviting() fades it. Losing focus falls back to
    // 0.45 if the monitor is inviting, else to 0.
    m_ring.setValue(m_focused ? 1.0 : m_inviting ? kInvitingOpacity : 0.0);
    update();
}

void M8Monitor::setInviting(bool inviting)
{
    if (inviting == m_inviting)
        return;
    m_inviting = inviting;
    // While focused the target remains 1, so the change shows once focus leaves.
    m_ring.animateTo(m_focused ? 1.0 : m_inviting ? kInvitingOpacity : 0.0);
}

void M8Monitor::setStill(std::optional<M8MonitorPower::Still> still)
{
    if (still == m_still)
        return;
    m_still = still;
    refresh();
}

void M8Monitor::setPicture(QWidget *picture)
{
    m_picture = picture;
    if (picture)
        picture->setParent(this);
    // setParent() leaves a widget hidden; refresh() decides whether the picture is shown.
    refresh();
}

void M8Monitor::setGlass(QWidget *glass)
{
    m_glass = glass;
    if (glass)
        glass->setParent(this);
    refresh();
}

void M8Monitor::setChin(QWidget *chin)
{
    if (m_chin)
        m_chin->removeEventFilter(this);
    m_chin = chin;
    if (chin) {
        chin->setParent(this);
        // Its size follows what it shows.
        chin->installEventFilter(this);
    }
    refresh();
}

bool M8Monitor::eventFilter(QObject *watched, QEvent *event)
{
    // A LayoutRequest tells that the chin's size hint may have changed. Badge and chin are centred
    // as one row, so the badge moves too and the monitor is repainted. The event still goes on to
    // the chin.
    if (watched == m_chin && event->type() == QEvent::LayoutRequest) {
        placeChin();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<Transition> M8Monitor::transition() const
{
    if (!m_transition)
        return std::nullopt;
    return m_transition->kind;
}

M8MonitorPower::Frame M8Monitor::powerFrame() const
{
    const MonitorKind kind = style().kind;
    const QSizeF area = m_layout.glassRect.size();
    // A still wins over a running transition, and that over the static frame; it uses its own
    // progress and ignores the clock.
    if (m_still)
        return M8MonitorPower::frame(m_still->transition, kind, m_still->progress, area.width(),
                                     area.height());
    if (m_transition) {
        // The style of this moment decides the duration: a scheme change mid-way takes effect.
        const auto duration = M8MonitorPower::duration(kind, m_transition->kind);
        // Dividing two durations in seconds gives a plain fraction: 100 ms into 400 ms is 0.25. It
        // is passed on unclamped and can exceed 1 if the delayed call comes late.
        const double progress = std::chrono::duration<double>(clock().now() - m_transition->start) /
                                std::chrono::duration<double>(duration);
        return M8MonitorPower::frame(m_transition->kind, kind, progress, area.width(),
                                     area.height());
    }
    return M8MonitorPower::staticFrame(kind, m_isOn, area);
}

void M8Monitor::startTransition(Transition kind)
{
    // Switching again mid-way replaces the running transition; the new one starts from progress 0,
    // not from the frame reached so far.
    if (m_clearCall)
        clock().cancel(m_clearCall);
    const Clock::TimePoint start = clock().now();
    const Clock::Duration duration = M8MonitorPower::duration(style().kind, kind);
    m_transition = Running{kind, start, duration};
    // The moment of this call is fixed by the style at the start. A scheme change mid-way alters
    // the progress in powerFrame(), but not when the transition is cleared.
    m_clearCall = clock().callAfter(duration, this, [this, start] {
        // Zeroed first, so that endTransition() does not cancel the call now running.
        m_clearCall = 0;
        if (m_transition && m_transition->start == start) {
            endTransition();
            refresh();
        }
    });
    m_timeline.start(timelineInterval(*this));
}

void M8Monitor::endTransition()
{
    if (m_clearCall)
        clock().cancel(m_clearCall);
    m_clearCall = 0;
    m_transition.reset();
    m_timeline.stop();
}

void M8Monitor::refresh()
{
    const qreal ratio = devicePixelRatioF();
    // Comes first: powerFrame() and placeChin() below read m_layout.
    m_layout = M8MonitorLayout::make(style(), QSizeF(size()), m_pixels, ratio);
    const QRect glass = inside(m_layout.glassRect);

    if (m_picture) {
        const bool shown = isLit() && m_layout.pictureRect;
        if (shown)
            m_picture->setGeometry(inside(*m_layout.pictureRect));
        m_picture->setVisible(shown);
    }

    // Timer ticks do not call refresh(), so the cover has to exist for the whole transition, even
    // if its frame at this moment would cover nothing. Glass without a whole pixel gets no cover.
    const bool covered =
        !glass.isEmpty() &&
        (m_transition || m_still ||
         !M8MonitorPower::coversNothing(style().kind, powerFrame(), m_layout.glassRect.size()));
    if (covered && !m_cover) {
        m_cover = new M8MonitorPowerCover(*this);
        // What the screen shows is told by the glass; the cover only darkens it.
        m_cover->setAccessibleName(QStringLiteral("Screen off"));
        // A child added to a visible parent stays hidden until it is shown.
        m_cover->show();
    } else if (!covered && m_cover) {
        // A pointer got from cover() is therefore not valid beyond the next refresh().
        delete m_cover;
        m_cover = nullptr;
    }
    if (m_cover) {
        m_cover->setGeometry(glass);
        // The order of the raise() calls sets the stacking: the cover above the picture, the glass
        // overlay above the cover, the chin last.
        m_cover->raise();
        m_cover->update();
    }

    if (m_glass) {
        m_glass->setGeometry(glass);
        // A still does not hide the overlay; a running transition does.
        m_glass->setVisible(!m_transition);
        m_glass->raise();
    }
    // Read, and reached by Tab, after the screen.
    if (m_chin)
        m_chin->raise();
    placeChin();
    update();
}

QSizeF M8Monitor::badgeSize() const
{
    const QFontMetricsF metrics(badgeFont());
    return QSizeF(kBadgeMark + kBadgeSpacing + metrics.horizontalAdvance(badgeText()),
                  std::max(kBadgeMark, metrics.height()));
}

void M8Monitor::placeChin()
{
    if (!m_chin)
        return;
    const QRectF chin = m_layout.chinRect;
    const QSizeF badge = badgeSize();
    const QSize wanted = m_chin->sizeHint();
    // With a chin area 400 wide, a badge of 80 and a hint of 150, up to 304 is free, so the width
    // is 150. The row is then 246 wide and starts 77 from the area's left edge, with the chin
    // widget at 173. A hint above 304 is cut to that, and an invalid hint of -1 counts as 0.
    const double width = std::max(
        0.0, std::min(double(wanted.width()), chin.width() - badge.width() - kChinSpacing));
    const double height = std::min(double(std::max(wanted.height(), 0)), chin.height());
    const double left = chin.center().x() - (badge.width() + kChinSpacing + width) / 2;
    // On whole pixels from a whole left edge: the chin keeps every pixel of the width it asked for.
    const QPointF origin(std::round(left + badge.width() + kChinSpacing),
                         std::round(chin.center().y() - height / 2));
    m_chin->setGeometry(inside(QRectF(origin, QSizeF(std::floor(width), std::floor(height)))));
}

QColor M8Monitor::glassColour() const
{
    // Switching off counts as lit until the transition is over, so the fill set by setGlassFill()
    // stays that long.
    if (isLit() && m_glassFill)
        return *m_glassFill;
    return style().glass;
}

std::optional<QRectF> M8Monitor::pictureInGlass() const
{
    if (!m_layout.pictureRect)
        return std::nullopt;
    // The glass layer has its own origin: a picture at (50, 45) in glass at (40, 30) becomes (10,
    // 15).
    return m_layout.pictureRect->translated(-m_layout.glassRect.topLeft());
}

const QPixmap &M8Monitor::casePixmap(qreal ratio)
{
    const CaseKey key{style(), m_layout, ratio};
    // The monitor's own pixmap is tried first, then the shared images. The render count rises for
    // a shared image too, as this monitor takes it anew.
    if (m_caseKey == key)
        return m_case;
    m_caseKey = key;
    ++m_caseRenders;
    // Rounded up so that a fractional ratio loses no edge: 333 wide at 1.5 is 499.5, giving 500
    // pixels.
    m_case = QPixmap::fromImage(LayerCache<CaseKey>::shared().take(
        key, QSize(qCeil(width() * ratio), qCeil(height() * ratio)), ratio,
        [&](QPainter &painter) { M8MonitorPaint::paintCase(painter, style(), m_layout); }));
    return m_case;
}

const QPixmap &M8Monitor::glassPixmap(qreal ratio)
{
    const M8Theme::Monitor &monitor = style();
    const QSizeF size = m_layout.glassRect.size();
    // The key holds the resulting colour, not the power state, so switching without a fill of its
    // own reuses the layer. The picture's rectangle belongs to it because the glare is cut round
    // the picture.
    const GlassKey key{monitor, size, pictureInGlass(), ratio, glassColour().rgba()};
    if (m_glassKey == key)
        return m_glassImage;
    m_glassKey = key;
    ++m_glassRenders;
    m_glassImage = QPixmap::fromImage(LayerCache<GlassKey>::shared().take(
        key, QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)), ratio,
        [&](QPainter &painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            // Set before the fill, so that colour and effects stay within the bowed outline and
            // the case shows at the corners.
            painter.setClipPath(
                m8GlassPath(QRectF(QPointF(0, 0), size), monitor.corner, monitor.bow));
            painter.fillRect(QRectF(QPointF(0, 0), size), glassColour());
            M8MonitorPaint::paintGlassEffects(painter, monitor, size, m_blurs);
            // Beneath the picture, and cut round it: no glare falls on the picture.
            if (monitor.kind == MonitorKind::crt)
                M8MonitorPaint::paintGlare(painter, size, pictureInGlass());
        }));
    return m_glassImage;
}

int M8Monitor::layersDrawn()
{
    return LayerCache<CaseKey>::drawn.load() + LayerCache<GlassKey>::drawn.load();
}

void M8Monitor::paintBadge(QPainter &painter, const QRectF &frame) const
{
    const QColor &emboss = style().emboss;
    const QPointF markOrigin(frame.left(), frame.center().y() - kBadgeMark / 2);
    for (const QRectF &rect : M8Mark::rects(kBadgeMark))
        painter.fillRect(rect.translated(markOrigin), emboss);
    painter.setFont(badgeFont());
    painter.setPen(emboss);
    painter.drawText(QRectF(frame.left() + kBadgeMark + kBadgeSpacing, frame.top(),
                            frame.width() - kBadgeMark - kBadgeSpacing, frame.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, badgeText());
}

void M8Monitor::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // The pixel ratio can change without a resize, for instance on another screen, and the layout
    // depends on it. casePixmap() below stores the new ratio, so the repaint that refresh()
    // requests does not repeat this.
    if (!m_caseKey || m_caseKey->ratio != ratio)
        refresh();
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), casePixmap(ratio));
    const QRectF glass = m_layout.glassRect;
    if (!glass.isEmpty())
        painter.drawPixmap(glass.topLeft(), glassPixmap(ratio));

    if (m_ring.value() > 0 && !glass.isEmpty()) {
        const M8Theme::Monitor &monitor = style();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_ring.value());
        QPen pen(Theme::current().m8Accent(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A 2 px pen on a path 3 px outside the glass covers 2 to 4 px from its edge, leaving a
        // gap of 2. The corner grows by the same 3 to stay parallel.
        painter.drawPath(
            m8GlassPath(glass.adjusted(-3, -3, 3, 3), monitor.corner + 3, monitor.bow));
        painter.restore();
    }

    const QRectF chin = m_layout.chinRect;
    if (chin.width() > 0) {
        const QSizeF badge = badgeSize();
        const double chinWidth = m_chin ? m_chin->width() : 0;
        // Must add up as in placeChin(), or badge and chin drift apart. Without a chin the badge
        // is centred alone.
        const double row = badge.width() + (m_chin ? kChinSpacing + chinWidth : 0);
        painter.setRenderHint(QPainter::Antialiasing);
        paintBadge(painter,
                   QRectF(chin.center().x() - row / 2, chin.center().y() - badge.height() / 2,
                          badge.width(), badge.height()));
    }
}

void M8Monitor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void M8Monitor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Not reset on hiding, so from the first show on setOn() runs transitions.
    m_shown = true;
    refresh();
}

} // namespace quillo
