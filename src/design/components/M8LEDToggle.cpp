/*
 * Lays out, paints and drives a two-state lamp switch that can also serve as a MIDI learn target.
 * Setters other than setOn() store their value and call changed(), which refreshes what derives
 * from label, shape and learn context. Sizing and painting both take their geometry from
 * currentLayout(), so the measured and drawn parts agree. Mouse events pass through forward(),
 * which pulls points from the hit band into the bounds before the base class sees them; click()
 * then selects the learn target or flips the value. The lamp follows m_onAmount, which can lag
 * behind m_on during a fade.
 */
#include "design/components/M8LEDToggle.h"

#include "design/M8MIDILearnKey.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kCompactTracking = 0.5;
constexpr double kNameBase = 9;
constexpr double kFocusReach = 3;
const QString kNoSource = QStringLiteral("—");

// Takes the advance width and the font's line height, not the ink box, so the height does not
// depend on the letters. The advance includes letter spacing, so the font must already carry its
// tracking.
QSizeF textSize(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

} // namespace

M8LEDToggle::Lamp M8LEDToggle::lamp(double lit, const M8Theme::Palette &palette,
                                    const QColor &accent)
{
    return {Paint::mix(palette.bg3, accent, lit), Paint::mix(palette.border0, accent, lit)};
}

void M8LEDToggle::drawLamp(QPainter &painter, const QRectF &rect, const Lamp &lamp)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(lamp.fill);
    painter.drawEllipse(rect);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(lamp.outline, 1));
    // The pen is centred on its path, so insetting by half its width keeps the outline within
    // rect: an 8 wide lamp gets a 7 wide ellipse.
    painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

M8Theme::FontChoice M8LEDToggle::nameFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(kNameBase, QFont::Bold);
}

M8Theme::FontChoice M8LEDToggle::sourceFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(kNameBase, QFont::Normal);
}

// Lower-cases everything first, so acronyms lose their capitals, and only white space starts a new
// word: "MIDI-in LEVEL" becomes "Midi-in Level".
QString M8LEDToggle::capitalized(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

// With label "SYNC", no help and source "CC 7" this gives "Sync · MIDI CC 7". Help that is given
// is used as it stands, without capitalising.
QString M8LEDToggle::helpText(const QString &label, const std::optional<QString> &help,
                              const std::optional<QString> &source)
{
    QString text = help.value_or(capitalized(label));
    if (source)
        text += QStringLiteral(" · MIDI ") + *source;
    return text;
}

double M8LEDToggle::hitMargin(bool bare, double height)
{
    if (bare)
        return kBareHitMargin;
    // A 22 high plate gets 5 on each side, a 32 high one 0, and a 40 high one would get -4, which
    // becomes 0. NaN fails every comparison, hence its own test.
    const double margin = (kHitBand - height) / 2;
    return std::isnan(margin) || margin < 0 ? 0.0 : margin;
}

// Bare parts run in one row, each centred on a common middle line; on a plate the source line goes
// below the name in one column. Bare with a 30 x 12 name and a dot: the height is 12, the lamp
// sits at y 3, the name spans x 9 to 39, and the dot starts at 42.
M8LEDToggle::Layout M8LEDToggle::layout(const Shape &shape, const QSizeF &name,
                                        const std::optional<QSizeF> &source, bool showDot)
{
    Layout l;
    if (shape.bare) {
        constexpr double gap = 3;
        const double lampSize = kSmallLampSize;
        const double height = std::max({lampSize, name.height(), source ? source->height() : 0.0});
        const double middle = height / 2;
        l.lamp = QRectF(0, middle - lampSize / 2, lampSize, lampSize);
        double x = lampSize + gap;
        l.name = QRectF(x, middle - name.height() / 2, name.width(), name.height());
        x = l.name.right();
        if (source) {
            x += gap;
            l.source = QRectF(x, middle - source->height() / 2, source->width(), source->height());
            // The source line takes precedence: if both are asked for, l.dot stays empty and the
            // painting code draws no dot.
            x = l.source.right();
        } else if (showDot) {
            x += gap;
            l.dot = QPointF(x + M8MIDIDot::kSize / 2, middle);
            x += M8MIDIDot::kSize;
        }
        l.size = QSizeF(x, height);
        return l;
    }

    const double lampSize = shape.compact ? kSmallLampSize : kLampSize;
    const double gap = shape.compact ? 3 : 6;
    const double inset = shape.compact ? 4 : 8;
    // The column is as wide as the wider line and as tall as both. A 30 x 12 name alone on a 32
    // high regular plate gives a width of 8 + 8 + 6 + 30 + 8 = 60, the lamp at y 12 and the name
    // at (22, 10).
    const double columnWidth = std::max(name.width(), source ? source->width() : 0.0);
    const double columnHeight = name.height() + (source ? source->height() : 0.0);
    const double content = std::max(lampSize, columnHeight);
    // The plate height is a minimum, so taller content stretches the plate. NaN means the
    // content's own height; it is tested first because std::max() would return a NaN first
    // argument and spoil each position worked out from it.
    const double height = std::isnan(shape.height) ? content : std::max(shape.height, content);
    const double width = inset + lampSize + gap + columnWidth + inset;
    l.size = QSizeF(width, height);
    l.plate = QRectF(QPointF(0, 0), l.size);
    l.lamp = QRectF(inset, (height - lampSize) / 2, lampSize, lampSize);
    const double columnLeft = l.lamp.right() + gap;
    const double columnTop = (height - columnHeight) / 2;
    l.name = QRectF(columnLeft, columnTop, name.width(), name.height());
    if (source)
        l.source = QRectF(columnLeft, l.name.bottom(), source->width(), source->height());
    // The dot sits in the top right corner and adds nothing to the width, so its coming and going
    // does not resize the plate.
    if (showDot)
        l.dot = QPointF(width - kDotInset - M8MIDIDot::kSize / 2, kDotInset + M8MIDIDot::kSize / 2);
    return l;
}

M8LEDToggle::M8LEDToggle(const QString &label, QWidget *parent)
    : M8PressableButton(parent), m_label(label), m_outline(this)
{
    connect(&m_onAmount, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_inertOpacity, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_outline, &M8LearnOutline::changed, this, [this] { update(); });
    // Sets the tooltip, accessible name and overhang for the initial state, before any setter has
    // run.
    changed();
    new M8MIDILearnFollower(this, [this](const M8MIDILearnContext &c) { setMIDILearn(c); });
}

void M8LEDToggle::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    changed();
}

void M8LEDToggle::setAccessibleLabel(const QString &label)
{
    m_accessibleLabel = label;
    changed();
}

// Does not emit toggled(); only click() does, so an owner can pass its value in without being
// called back. The lamp amount is driven even when the value is unchanged, so a call without
// `animated` during a fade replaces it with a jump.
void M8LEDToggle::setOn(bool on, bool animated)
{
    if (on != m_on) {
        m_on = on;
        accessibleStateChanged();
        update();
    }
    if (animated)
        m_onAmount.animateTo(on ? 1.0 : 0.0);
    else
        m_onAmount.setValue(on ? 1.0 : 0.0);
}

void M8LEDToggle::setHelp(const std::optional<QString> &help)
{
    if (help == m_help)
        return;
    m_help = help;
    changed();
}

void M8LEDToggle::setPlateHeight(double height)
{
    // NaN never equals itself, so setting NaN again runs changed() again; that costs a relayout
    // but alters nothing.
    if (height == m_shape.height)
        return;
    m_shape.height = height;
    changed();
}

void M8LEDToggle::setCompact(bool compact)
{
    if (compact == m_shape.compact)
        return;
    m_shape.compact = compact;
    changed();
}

void M8LEDToggle::setBare(bool bare)
{
    if (bare == m_shape.bare)
        return;
    m_shape.bare = bare;
    changed();
}

void M8LEDToggle::setMidiID(const std::optional<QString> &midiID)
{
    if (midiID == m_midiID)
        return;
    m_midiID = midiID;
    changed();
}

void M8LEDToggle::setMIDILearn(const M8MIDILearnContext &context)
{
    m_midi = context;
    changed();
}

// Grows the bounds only upwards and downwards. changed() reserves the same margin as overhang, so
// the band lies within the widget.
QRectF M8LEDToggle::hitRect() const
{
    const double margin = hitMargin(m_shape.bare, m_shape.height);
    return bounds().adjusted(0, -margin, 0, margin);
}

// Measures exactly what paintLabel() draws: the upper-cased name in nameFont(), and the dash when
// a learnable switch has no binding yet. A change to text or font in one place must be made in the
// other, or the text is clipped or off its place.
M8LEDToggle::Layout M8LEDToggle::currentLayout() const
{
    const M8Theme::Typography &typography = theme().m8Typography();
    std::optional<QSizeF> source;
    if (isLearnable())
        source =
            textSize(M8Theme::font(sourceFontChoice(typography)), sourceText().value_or(kNoSource));
    return layout(m_shape, textSize(nameFont(), m_label.toUpper()), source, showsMIDIDot());
}

QString M8LEDToggle::accessibleValueText() const
{
    return m_on ? tr("On") : tr("Off");
}

// Repeats the inert check of the mouse and key handlers, because this path reaches click() without
// passing through them.
void M8LEDToggle::accessiblePress()
{
    if (!isInert())
        click();
}

QSize M8LEDToggle::boundsSizeHint() const
{
    const QSizeF size = currentLayout().size;
    // Text sizes are fractional; rounding up keeps the last part from being cut, as 60.2 becomes
    // 61.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void M8LEDToggle::paintLabel(QPainter &painter)
{
    const Theme &t = theme();
    const M8Theme::Palette &palette = t.m8Palette();
    const Layout l = currentLayout();
    const QPointF origin = bounds().topLeft();
    const double on = onAmount();
    const double hover = hoverAmount();

    painter.save();
    // The outer opacity covers all but the focus ring. The inner save adds the disabled dimming
    // and the move to the origin, and the two opacities multiply: 0.4 x 0.4 = 0.16 for a switch
    // both inert and disabled.
    painter.setOpacity(painter.opacity() * m_inertOpacity.value());

    painter.save();
    painter.setOpacity(painter.opacity() * (isEnabled() ? 1.0 : kDisabledOpacity));
    painter.translate(origin);
    QColor nameColour;
    if (m_shape.bare) {
        // Hover is mixed in first and the on amount last, so a fully lit switch has the same name
        // colour with or without the pointer over it.
        nameColour = Paint::mix(Paint::mix(palette.ink3, palette.ink1, hover), palette.ink0, on);
    } else {
        painter.fillPath(Paint::roundedRect(l.plate, kPlateRadius),
                         Paint::mix(palette.bg2, palette.bg3, hover));
        Paint::strokeInside(painter, l.plate, kPlateRadius, palette.border0);
        nameColour = Paint::mix(palette.ink2, palette.ink0, on);
    }
    drawLamp(painter, l.lamp, lamp(on, palette, t.m8Accent()));
    painter.setFont(nameFont());
    painter.setPen(nameColour);
    painter.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, m_label.toUpper());
    if (!l.source.isEmpty()) {
        const std::optional<QString> source = sourceText();
        painter.setFont(M8Theme::font(sourceFontChoice(t.m8Typography())));
        painter.setPen(source ? palette.ink0 : palette.ink2);
        painter.drawText(l.source, Qt::AlignLeft | Qt::AlignVCenter, source.value_or(kNoSource));
    }
    // Drawn before the inner restore, so a bare switch's dot dims with its name and needs no
    // origin added.
    if (m_shape.bare && l.dot)
        M8MIDIDot::draw(painter, *l.dot);
    painter.restore();

    // The plate's dot stays at full strength when the switch is disabled.
    if (!m_shape.bare && showsMIDIDot() && l.dot)
        M8MIDIDot::draw(painter, *l.dot + origin);
    m_outline.draw(painter, bounds(), glowCache());
    painter.restore();

    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, bounds(), m_shape.bare ? 2.0 : kPlateRadius);
}

// A learnable switch swallows the click even when no select callback is set, so its value cannot
// flip during learning. Dereferencing m_midiID relies on isLearnTarget() being false without an
// id.
void M8LEDToggle::click()
{
    if (isLearnable()) {
        if (m_midi.select)
            m_midi.select(*m_midiID);
        return;
    }
    // The value is stored before the signal goes out, so a slot that reads isOn() sees the new
    // state.
    setOn(!m_on, true);
    Q_EMIT toggled(m_on);
}

void M8LEDToggle::themeChanged()
{
    // The theme's typography decides the text sizes, so the size hint has to be refreshed along
    // with the colours.
    changed();
    M8PressableButton::themeChanged();
}

void M8LEDToggle::mousePressEvent(QMouseEvent *event)
{
    // Ignoring the press lets Qt offer it to the parent widget. Only presses are filtered: one
    // that began before the switch turned inert still gets its moves and release.
    if (isInert()) {
        event->ignore();
        return;
    }
    forward(event, [this](QMouseEvent *e) { M8PressableButton::mousePressEvent(e); });
}

void M8LEDToggle::mouseMoveEvent(QMouseEvent *event)
{
    forward(event, [this](QMouseEvent *e) { M8PressableButton::mouseMoveEvent(e); });
}

void M8LEDToggle::mouseReleaseEvent(QMouseEvent *event)
{
    forward(event, [this](QMouseEvent *e) { M8PressableButton::mouseReleaseEvent(e); });
}

void M8LEDToggle::keyPressEvent(QKeyEvent *event)
{
    // Only the activating keys are stopped, so other keys such as Tab still reach the base class.
    if (isInert() && (event->key() == Qt::Key_Space || KeyboardFocus::isReturn(*event))) {
        event->ignore();
        return;
    }
    M8PressableButton::keyPressEvent(event);
}

// Points inside the bounds, or outside the band altogether, go on untouched, so dragging away
// still counts as leaving. For bounds from y 5 to 27 with a margin of 5, a point at y 29 becomes
// 26.5 and one at y 2 becomes 5; x is kept.
void M8LEDToggle::forward(QMouseEvent *event, const std::function<void(QMouseEvent *)> &handler)
{
    const QPointF at = event->position();
    const QRectF box = bounds();
    if (inBounds(at) || !hitRect().contains(at)) {
        handler(event);
        return;
    }
    const QPointF inside(at.x(), std::clamp(at.y(), box.top(), box.bottom() - 0.5));
    // The handler gets a copy with the moved point. The timestamp is not a constructor argument
    // and is carried over by hand, and the accepted flag is copied back because Qt decides on
    // propagation from the original event.
    QMouseEvent moved(event->type(), inside, event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers(), event->pointingDevice());
    moved.setTimestamp(event->timestamp());
    handler(&moved);
    event->setAccepted(moved.isAccepted());
}

void M8LEDToggle::changed()
{
    const M8MIDILearnContext::Role r = role();
    m_outline.setRole(r);
    m_inertOpacity.animateTo(r == M8MIDILearnContext::Role::inert ? kInertOpacity : 1.0,
                             kInertFadeMs);
    const double margin = hitMargin(m_shape.bare, m_shape.height);
    const int reach = std::max(M8LearnOutline::reach(), int(kFocusReach));
    // A widget gets mouse events only within its own rectangle, so the overhang must cover the hit
    // margin as well as the outline and focus ring. Bare, that is at least 9 above and below.
    const int vertical = std::max(reach, int(std::ceil(margin)));
    setOverhang(QMargins(reach, vertical, reach, vertical));
    setToolTip(helpText(m_label, m_help, sourceText()));
    setAccessibleName(m_accessibleLabel.isEmpty() ? capitalized(m_label) : m_accessibleLabel);
    updateGeometry();
    update();
}

QFont M8LEDToggle::nameFont() const
{
    QFont font = M8Theme::font(nameFontChoice(theme().m8Typography()));
    // Bare overrides compact here, as it does in layout().
    const bool tight = m_shape.compact && !m_shape.bare;
    font.setLetterSpacing(QFont::AbsoluteSpacing, tight ? kCompactTracking : kNameTracking);
    return font;
}

} // namespace quillo
