/*
 * Turns pointer, wheel, key, typed and assistive input into value proposals, and lays out and
 * paints the caption and the readout around a child dial. Input ends in propose() or
 * proposeEdit(), which settle the number and emit it; the drawn value moves only when the owner
 * answers with setValue(). A knob that reports steps sends a count through applySteps() instead.
 * MIDI learn state comes in through setMIDILearn(), and updateLearn() derives from it who takes
 * the pointer, the fade, the outline, the tooltip and the accessible names. parts() is the one
 * source of geometry, shared by painting, hit tests, child placement and the size hint.
 */
#include "design/components/M8Knob.h"

#include "design/M8MIDILearnKey.h"
#include "design/Theme.h"
#include "design/components/M8KnobDial.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

constexpr double kFieldRadius = 4.0;
constexpr double kFieldPadding = 2.0;
// The least scales paintReadout() shrinks text to before it cuts the end; a binding may shrink
// further than a value.
constexpr double kReadoutMinScale = 0.6;
constexpr double kBindingMinScale = 0.5;

} // namespace

M8Knob::Metrics M8Knob::metrics(Style style)
{
    switch (style) {
    case Style::compact:
        return {34, 13, 38};
    case Style::inline_:
        return {40, 16, 44};
    // Leaves the switch for the return below, which so also covers a number outside the enum.
    case Style::regular:
        break;
    }
    return {44, 18, 48};
}

// NaN fails both comparisons and comes out as NaN, so callers test for it before emitting. With a
// range of 0 to 1.1 and a quantum of 0.4, a proposal of 1.1 is 2.75 steps, rounds to 3, becomes
// 1.2 and is brought back to 1.1.
double M8Knob::settled(double proposal, double lower, double upper, double quantum)
{
    const auto inRange = [lower, upper](double v) {
        if (v < lower)
            v = lower;
        if (v > upper)
            v = upper;
        return v;
    };
    double v = inRange(proposal);
    if (quantum > 0) {
        // std::round takes halves away from zero. A bound off the grid can round to outside the
        // range, so the result is brought back in.
        v = inRange(quantum * std::round(v / quantum));
    }
    return v;
}

std::optional<double> M8Knob::parseNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("[-+]?[0-9]*\\.?[0-9]+"));
    QString plain = text;
    plain.replace(QChar(0x2212), QLatin1Char('-'));
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    const QRegularExpressionMatch match = number.match(plain);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Only white space starts a new word, so "mid-side" becomes "Mid-side". A word that opens with a
// sign keeps its letters lower-case, as in "(wet)".
QString M8Knob::capitalised(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        if (wordStart)
            c = c.toUpper();
        wordStart = false;
    }
    return result;
}

// The negated comparisons also catch NaN, which a plain "<= 0" would let through to the drawing.
// For 0.25 in 0 to 1 the result is 135 + 270 × 0.25 = 202.5.
double M8Knob::angle(double value, double lower, double upper)
{
    const double width = upper - lower;
    if (!(width > 0))
        return kSweepStart;
    const double fraction = (value - lower) / width;
    if (!(fraction > 0))
        return kSweepStart;
    return kSweepStart + kSweep * std::min(fraction, 1.0);
}

// The ends are sorted, so from is never above to, whichever side of the origin the value lies on.
// A bipolar -0.5 in -1 to 1 points at 202.5 and gives the arc 202.5 to 270; 0.5 gives 270 to
// 337.5.
std::optional<M8Knob::Arc> M8Knob::valueArc(double value, double lower, double upper, bool bipolar)
{
    const double a = angle(value, lower, upper);
    const double origin = bipolar ? kSweepStart + kSweep / 2 : kSweepStart;
    if (!(std::abs(a - origin) > 0.5))
        return std::nullopt;
    return Arc{std::min(a, origin), std::max(a, origin)};
}

// The dial and the field are declared first and so are built first. The dial's constructor gets a
// pointer to a knob whose label, value and MIDI state do not exist yet, and must not read them.
M8Knob::M8Knob(QWidget *parent)
    : M8Control(parent), m_dial(new M8KnobDial(this)), m_field(new QLineEdit(this)),
      m_outline(this), m_inertOpacity(1.0, this)
{
    setOverhang(M8LearnOutline::reach());
    setFocusPolicy(Qt::NoFocus);
    // Focus asked of the knob goes to the dial, which is the part that takes the keys.
    setFocusProxy(m_dial);
    m_field->hide();
    m_field->setFrame(false);
    // Lets eventFilter() see Escape and the loss of focus before the field does.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &M8Knob::commitTyped);
    connect(&m_outline, &M8LearnOutline::changed, this, qOverload<>(&M8Control::update));
    connect(&m_inertOpacity, &AnimatedValue::valueChanged, this, &M8Knob::updateOpacity);
    updateField();
    updateLearn();
    new M8MIDILearnFollower(this, [this](const M8MIDILearnContext &c) { setMIDILearn(c); });
}

M8Knob::~M8Knob() = default;

// The label feeds the caption's width, and so the size hint, as well as the default tooltip and
// accessible name.
void M8Knob::setLabel(const QString &label)
{
    m_label = label;
    updateLearn();
    updateGeometry();
}

void M8Knob::setAccessibleLabel(const QString &label)
{
    m_accessibleLabel = label;
    updateLearn();
}

// Takes the value as given, without settling it, and emits none of the knob's signals, so an owner
// can call it from a valueProposed() handler without starting a loop.
void M8Knob::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    m_dial->update();
    m_dial->accessibleValueChanged();
}

// Leaves the value alone even when it now lies outside the range. updateLearn() is needed because
// the accessible name is built with the formatted upper bound.
void M8Knob::setRange(double lower, double upper)
{
    m_lower = lower;
    m_upper = upper;
    updateLearn();
    m_dial->update();
}

void M8Knob::setStep(double step)
{
    m_step = step;
}

void M8Knob::setQuantum(double quantum)
{
    m_quantum = quantum;
}

void M8Knob::setShownStep(double step)
{
    m_shownStep = step;
}

void M8Knob::setDragSpan(std::optional<double> dragSpan)
{
    m_dragSpan = dragSpan;
}

void M8Knob::setBipolar(bool bipolar)
{
    m_bipolar = bipolar;
    m_dial->update();
}

void M8Knob::setStyle(Style style)
{
    m_style = style;
    m_dial->updateGeometry();
    updateField();
    updateGeometry();
    update();
}

void M8Knob::setValueWidth(double width)
{
    m_valueWidth = width;
    updateGeometry();
    update();
}

// The accessible name depends on the format too, through the formatted upper bound, unless an
// accessible format is set.
void M8Knob::setFormat(Format format)
{
    m_format = std::move(format);
    updateLearn();
    update();
}

void M8Knob::setAccessibleFormat(Format format)
{
    m_accessibleFormat = std::move(format);
    updateLearn();
    m_dial->accessibleValueChanged();
}

QString M8Knob::accessibleFormatted(double value) const
{
    return m_accessibleFormat ? m_accessibleFormat(value) : formatted(value);
}

void M8Knob::setParse(Parse parse)
{
    m_parse = std::move(parse);
}

void M8Knob::setHelp(std::optional<QString> help)
{
    m_help = std::move(help);
    updateLearn();
}

void M8Knob::setReportsSteps(bool reportsSteps)
{
    m_reportsSteps = reportsSteps;
}

void M8Knob::setMidiID(std::optional<QString> midiID)
{
    m_midiID = std::move(midiID);
    updateLearn();
}

void M8Knob::setMIDILearn(const M8MIDILearnContext &context)
{
    m_midi = context;
    updateLearn();
}

std::optional<double> M8Knob::ghost() const
{
    return m_midi.ghost(m_midiID);
}

QString M8Knob::formatted(double value) const
{
    return m_format ? m_format(value) : QString::number(value);
}

// A help text that is set but empty stays empty; only an absent one falls back to the label.
QString M8Knob::helpText() const
{
    const QString help = m_help.value_or(capitalised(m_label));
    const std::optional<QString> binding = bindingText();
    return binding ? help + QStringLiteral(" · MIDI ") + *binding : help;
}

QFont M8Knob::captionFont() const
{
    QFont font = theme().m8Typography().monoFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return font;
}

QFont M8Knob::readoutFont() const
{
    return theme().m8Typography().monoFont(10, QFont::Normal);
}

QFont M8Knob::bindingFont() const
{
    return theme().m8Typography().monoFont(9, QFont::Bold);
}

// Works from a corner at 0, 0 and moves the result to the corner of bounds() at the end. The size
// follows from the content and not from the widget's current size, so boundsSizeHint() can use it
// and extra room stays at the right and below. Positions are rounded down to whole units.
M8Knob::Parts M8Knob::parts() const
{
    const double dial = std::max(metrics(m_style).dial, 32.0);
    const double readoutHeight = std::ceil(QFontMetricsF(readoutFont()).height());
    Parts parts;
    if (m_style == Style::regular) {
        const QFontMetricsF caption(captionFont());
        const double captionWidth = std::ceil(caption.horizontalAdvance(m_label.toUpper()));
        const double captionHeight = std::ceil(caption.height());
        // The widest of the three sets the column and the others are centred in it: with a dial of
        // 44 and a readout of 60, the dial starts at (60 − 44) / 2 = 8.
        const double width = std::ceil(std::max({dial, captionWidth, m_valueWidth}));
        parts.dial = QRectF(std::floor((width - dial) / 2), 0, dial, dial);
        parts.caption = QRectF(std::floor((width - captionWidth) / 2), dial + kColumnSpacing,
                               captionWidth, captionHeight);
        parts.readout =
            QRectF(std::floor((width - m_valueWidth) / 2), parts.caption.bottom() + kColumnSpacing,
                   m_valueWidth, readoutHeight);
        parts.size = QSizeF(width, parts.readout.bottom());
    } else {
        // In a row the caption stays an empty rectangle. A compact knob with the default readout
        // width of 44 has its readout at 34 + 4 = 38 and is 82 wide.
        const double height = std::max(dial, readoutHeight);
        parts.dial = QRectF(0, std::floor((height - dial) / 2), dial, dial);
        parts.readout = QRectF(dial + kRowSpacing, std::floor((height - readoutHeight) / 2),
                               m_valueWidth, readoutHeight);
        parts.size = QSizeF(std::ceil(parts.readout.right()), height);
    }
    const QPointF origin = bounds().topLeft();
    parts.dial.translate(origin);
    parts.caption.translate(origin);
    parts.readout.translate(origin);
    return parts;
}

QRectF M8Knob::dialRect() const
{
    return parts().dial;
}

QRectF M8Knob::captionRect() const
{
    return parts().caption;
}

QRectF M8Knob::readoutRect() const
{
    return parts().readout;
}

QSize M8Knob::boundsSizeHint() const
{
    const QSizeF size = parts().size;
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void M8Knob::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const Parts parts = this->parts();

    // The saved state keeps the disabled opacity to the caption and the readout; the outline is
    // drawn after the restore, at its own strength.
    painter.save();
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    if (m_style == Style::regular) {
        painter.setFont(captionFont());
        painter.setPen(palette.ink2);
        painter.drawText(parts.caption, Qt::AlignCenter | Qt::TextSingleLine, m_label.toUpper());
    }
    if (m_typing) {
        // The line edit has a transparent base, so its background and edge are painted here,
        // underneath it. The field's own geometry is used because it was rounded to whole pixels
        // and can differ from the readout's rectangle.
        const QRectF field = QRectF(m_field->geometry());
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.bg3);
        painter.drawRoundedRect(field, kFieldRadius, kFieldRadius);
        Paint::strokeInside(painter, field, kFieldRadius, theme().m8Accent());
    } else {
        paintReadout(painter, parts.readout);
    }
    painter.restore();

    m_outline.draw(painter, bounds(), glowCache());
}

void M8Knob::paintReadout(QPainter &painter, const QRectF &rect)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    QString text;
    QColor colour = palette.ink0;
    QFont font;
    double minScale = kReadoutMinScale;
    if (m_midi.learning && m_midiID) {
        const std::optional<QString> binding = bindingText();
        text = binding.value_or(QStringLiteral("—"));
        if (!binding)
            colour = palette.ink2;
        font = bindingFont();
        minScale = kBindingMinScale;
    } else {
        text = formatted(m_value);
        font = readoutFont();
    }

    // Shrinks to fit, down to its least scale, then cuts the end.
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    // A text 55 wide in a readout of 44 is drawn at 0.8. One 110 wide would need 0.4, stops at 0.6
    // and is cut to 44 / 0.6, about 73 units before scaling.
    const double scale =
        width > rect.width() && width > 0 ? std::max(minScale, rect.width() / width) : 1.0;
    const bool centred = m_style == Style::regular;
    const QPointF anchor = centred ? rect.center() : QPointF(rect.left(), rect.center().y());
    // The rectangle is enlarged by as much as the painter shrinks, so on screen it covers the
    // readout again. The anchor is the point that stays put: the centre in a column, the middle of
    // the left edge in a row.
    const double scaledWidth = rect.width() / scale;
    const double scaledHeight = rect.height() / scale;
    const QRectF scaled(centred ? anchor.x() - scaledWidth / 2 : anchor.x(),
                        anchor.y() - scaledHeight / 2, scaledWidth, scaledHeight);

    painter.save();
    scaleAbout(painter, anchor, scale);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(scaled,
                     (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter |
                         Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideRight, scaledWidth));
    painter.restore();
}

void M8Knob::resizeEvent(QResizeEvent *event)
{
    M8Control::resizeEvent(event);
    const Parts parts = this->parts();
    m_dial->setGeometry(parts.dial.toAlignedRect());
    m_field->setGeometry(parts.readout.toAlignedRect());
}

void M8Knob::changeEvent(QEvent *event)
{
    M8Control::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling the knob, directly or through a parent, drops a half-typed text instead of
        // proposing it.
        if (!isEnabled())
            cancelTyping();
        update();
    }
}

void M8Knob::themeChanged()
{
    // The field holds its own copy of the font and colours, which a new theme leaves outdated.
    updateField();
    M8Control::themeChanged();
    m_dial->updateGeometry();
}

void M8Knob::mousePressEvent(QMouseEvent *event)
{
    // In learn mode the whole knob is one button that selects it.
    m_learnPress = m_midi.isLearnTarget(m_midiID) && event->button() == Qt::LeftButton &&
                   inBounds(event->position());
    // A press on the readout may be the first of a double-click.
    const bool onReadout = interactive() && event->button() == Qt::LeftButton &&
                           readoutRect().contains(event->position());
    event->setAccepted(m_learnPress || onReadout);
}

void M8Knob::mouseReleaseEvent(QMouseEvent *event)
{
    // The exchange comes first so that a release with another button or outside the bounds clears
    // the press as well.
    const bool click = std::exchange(m_learnPress, false) && event->button() == Qt::LeftButton &&
                       inBounds(event->position());
    // Tested again because the context may have changed between the press and the release.
    if (click && m_midi.isLearnTarget(m_midiID) && m_midi.select)
        m_midi.select(*m_midiID);
    event->setAccepted(click);
}

void M8Knob::mouseDoubleClickEvent(QMouseEvent *event)
{
    // While learning, interactive() is false and the event goes on to mousePressEvent(): Qt sends
    // a double-click in place of the second press, which would otherwise be lost to the learn
    // button.
    if (event->button() == Qt::LeftButton && readoutRect().contains(event->position()) &&
        interactive()) {
        beginTyping();
        event->accept();
        return;
    }
    // In learn mode the second press of a double-click is another click on the button.
    mousePressEvent(event);
}

bool M8Knob::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusOut) {
            // Not consumed, since the line edit has its own work to do when it loses focus.
            cancelTyping();
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancelTyping();
            // Consumed, so that Escape ends the typing and does not also reach the field or a
            // dialog around it.
            return true;
        }
    }
    return M8Control::eventFilter(watched, event);
}

bool M8Knob::interactive() const
{
    return isEnabled() && !m_midi.learning;
}

// Compares with the value the owner last set, so until the owner accepts a proposal the same one
// can be sent again. The signals that open and close an edit are left to the caller.
void M8Knob::propose(double proposal)
{
    const double value = settled(proposal, m_lower, m_upper, m_quantum);
    if (!std::isnan(value) && value != m_value)
        Q_EMIT valueProposed(value);
}

void M8Knob::dragMoved(double translationY, Qt::KeyboardModifiers modifiers)
{
    // Alt belongs to the reset.
    if (!interactive() || modifiers.testFlag(Qt::AltModifier))
        return;
    // A press without movement opens no edit. The start value is stored before the signal, so
    // isDragging() is already true in its handler.
    if (!m_dragStart) {
        m_dragStart = m_value;
        m_dial->updateCursor();
        m_dial->update();
        Q_EMIT editBegan();
    }
    const double span = m_dragSpan.value_or(m_upper - m_lower);
    // Ctrl scales the whole travel since the press, read afresh at every movement.
    const double k = modifiers.testFlag(Qt::ControlModifier) ? kFineDrag : 1.0;
    // Counts from the value at the press, not from the current one, so rounding onto the grid does
    // not add up over many small movements. Upward travel is negative: from 0.5 in 0 to 1, a
    // translation of -50 proposes 0.5 + 50 / 200 = 0.75, or 0.525 with Ctrl.
    propose(*m_dragStart + span * (-(translationY * k) / kDragTravel));
}

// Does not ask interactive(): a drag that has begun must still be closed when the knob was
// disabled or learn mode started meanwhile.
void M8Knob::dragEnded()
{
    if (!m_dragStart)
        return;
    m_dragStart.reset();
    m_dial->updateCursor();
    m_dial->update();
    Q_EMIT editEnded();
}

void M8Knob::scrolled(int steps)
{
    if (!interactive())
        return;
    // Zero means that no burst is running. Each further step replaces the pending end, so steps at
    // 0 and 300 ms close the edit at 700 ms.
    if (m_scrollEnd == 0)
        Q_EMIT editBegan();
    clock().cancel(m_scrollEnd);
    applySteps(steps);
    m_scrollEnd = clock().callAfter(kWheelBurstEnd, this, [this] {
        // Cleared before the signal, so a step given from its handler opens a new burst.
        m_scrollEnd = 0;
        Q_EMIT editEnded();
    });
}

// A reported count is not limited by the range; the owner decides what it does. Otherwise ten
// steps of 0.01 from 0.5 propose 0.6, which propose() settles.
void M8Knob::applySteps(int steps)
{
    if (!interactive() || steps == 0)
        return;
    if (m_reportsSteps)
        Q_EMIT stepped(steps);
    else
        propose(m_value + m_step * steps);
}

void M8Knob::moveToEnd(bool upper)
{
    if (!interactive())
        return;
    const double end = upper ? m_upper : m_lower;
    if (m_reportsSteps)
        applyStepsTo(end);
    else
        propose(end);
}

void M8Knob::setFromAssistiveTechnology(double value)
{
    if (!interactive())
        return;
    if (m_reportsSteps)
        applyStepsTo(value);
    else
        proposeEdit(value);
}

// Rounds to the nearest whole count: with a step of 0.3, going from 0 to 1 is 3.33 steps and hands
// on 3. A target less than half a step away gives 0, which applySteps() ignores. The test also
// keeps a step of zero out of the division.
void M8Knob::applyStepsTo(double value)
{
    if (m_step > 0)
        applySteps(int(std::lround((value - m_value) / m_step)));
}

// Settles and compares before the first signal, so the owner never gets an edit without a value in
// it.
void M8Knob::proposeEdit(double proposal)
{
    const double value = settled(proposal, m_lower, m_upper, m_quantum);
    if (std::isnan(value) || value == m_value)
        return;
    Q_EMIT editBegan();
    Q_EMIT valueProposed(value);
    Q_EMIT editEnded();
}

void M8Knob::beginTyping()
{
    // A second call while typing must not overwrite what has been typed.
    if (!interactive() || m_typing)
        return;
    m_typing = true;
    m_field->setText(formatted(m_value));
    m_field->selectAll();
    // Shown before it is given focus, because a hidden widget cannot take it at once.
    m_field->show();
    m_field->setFocus(Qt::OtherFocusReason);
    update();
}

// The text is read first and the field closed before the signals go out, so their handlers find
// isTyping() false. Text that neither reader understands closes the field without a proposal.
void M8Knob::commitTyped()
{
    if (!m_typing)
        return;
    const QString text = m_field->text().trimmed();
    closeField();
    std::optional<double> typed = m_parse ? m_parse(text) : std::nullopt;
    if (!typed)
        typed = parseNumber(text);
    if (typed)
        proposeEdit(*typed);
}

void M8Knob::cancelTyping()
{
    if (m_typing)
        closeField();
}

void M8Knob::closeField()
{
    // Cleared before hide(): hiding a focused field sends it a focus-out, whose cancelTyping()
    // must find nothing left to close.
    m_typing = false;
    // Has to be read before hide(), which takes the focus away. When the user moved the focus
    // elsewhere this is false, and the knob does not pull it back.
    const bool hadFocus = m_field->hasFocus();
    m_field->hide();
    // The keyboard stays with the knob.
    if (hadFocus && m_dial->isEnabled())
        m_dial->setFocus(Qt::OtherFocusReason);
    update();
}

// Brings everything that depends on the MIDI context, id, label, help, range or formats up to
// date. It can be called at any time and as often as needed; setters of those values must call it.
void M8Knob::updateLearn()
{
    const M8MIDILearnContext::Role role = this->role();
    const bool inert = role == M8MIDILearnContext::Role::inert;
    if (m_midi.learning)
        cancelTyping();
    // Only the learn layer takes the pointer while learning; nothing at all while inert.
    m_dial->setAttribute(Qt::WA_TransparentForMouseEvents, m_midi.learning);
    setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    m_inertOpacity.animateTo(inert ? kInertOpacity : 1.0, kInertFadeMs);
    m_outline.setRole(role);

    // Uses the upper bound and not the current value, so the name stays the same while the knob
    // turns.
    const QString name = accessibleNameWithUnit(m_accessibleLabel.isEmpty() ? capitalised(m_label)
                                                                            : m_accessibleLabel,
                                                accessibleFormatted(m_upper));
    m_dial->setToolTip(helpText());
    // Renamed only when the name changes: each rename is an event a reader is sent.
    const auto rename = [](QWidget &widget, const QString &newName) {
        if (widget.accessibleName() != newName)
            widget.setAccessibleName(newName);
    };
    // Only the knob's own name carries the binding, as in "Cutoff, MIDI not assigned"; the dial
    // keeps the plain name.
    rename(*m_dial, name);
    rename(*this, m_midi.isLearnTarget(m_midiID)
                      ? name + QStringLiteral(", MIDI ") +
                            bindingText().value_or(QStringLiteral("not assigned"))
                      : name);
    update();
    m_dial->update();
}

void M8Knob::updateField()
{
    const M8Theme::Palette &palette = theme().m8Palette();
    m_field->setFont(readoutFont());
    QPalette colours = m_field->palette();
    // Transparent, so that the rounded background from paintControl() shows through.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette.ink0);
    m_field->setPalette(colours);
    m_field->setAutoFillBackground(false);
    m_field->setAlignment((m_style == Style::regular ? Qt::AlignHCenter : Qt::AlignLeft) |
                          Qt::AlignVCenter);
    m_field->setTextMargins(int(kFieldPadding), 0, int(kFieldPadding), 0);
}

void M8Knob::updateOpacity()
{
    // Inert in learn mode: the whole knob fades.
    const double opacity = m_inertOpacity.value();
    if (opacity >= 1.0) {
        // Removes and deletes the effect, so a fully opaque knob is painted directly and not
        // through an offscreen image.
        setGraphicsEffect(nullptr);
        return;
    }
    // The effect is kept from one animation step to the next and covers the child widgets too, so
    // the dial fades with the knob. It needs no parent, as setGraphicsEffect() takes ownership.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace quillo
