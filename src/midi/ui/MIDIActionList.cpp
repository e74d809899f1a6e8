/*
 * Shows the catalog's actions as a two-column grid of cells, each with its name and the source
 * bound to it, under a hint line. The list's sync() reads the mapping store and the learn router,
 * pushes a binding and a role into each cell, and runs again on the signals of both. A cell does
 * not change its own role: a click, key press or accessible press goes through its callback to the
 * router, whose selection signal brings the new role back.
 */
#include "midi/ui/MIDIActionList.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/Paint.h"
#include "midi/MIDIControlCatalog.h"
#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIMappingStore.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

using Role = M8MIDILearnContext::Role;

constexpr double kPadX = 8;
constexpr double kPadY = 4;
constexpr double kLineGap = 1;
constexpr double kRadius = 4;
const QString kNothing = QStringLiteral("—");

// Built from the current theme on each call, so measuring and painting use the same font after a
// theme change.
QFont nameFont()
{
    return Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::DemiBold);
}

QFont boundFont()
{
    return Theme::current().m8Typography().monoFont(M8Theme::baseSize(M8Theme::TextRole::micro),
                                                    QFont::Normal);
}

} // namespace

MIDIActionCell::MIDIActionCell(const QString &name, std::function<void()> select, QWidget *parent)
    : M8Control(parent), m_name(name), m_select(std::move(select)), m_outline(this)
{
    setOverhang(M8LearnOutline::reach());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_outline, &M8LearnOutline::changed, this, [this] { update(); });
    connect(&hoverAnimation(), &AnimatedValue::valueChanged, this, [this] { update(); });
    // Gives the cell its focus policy and tooltip for learn being off, so it is consistent before
    // the first sync().
    setState(std::nullopt, Role::normal);
}

void MIDIActionCell::setState(const std::optional<QString> &bound, Role role)
{
    // Compared before m_bound is overwritten. Accessibility clients hear of a new binding, not of
    // a mere change of role.
    const bool boundChanged = bound != m_bound;
    m_bound = bound;
    m_role = role;
    // Mappable is passed on as normal, so the outline tells only the selected cell apart.
    m_outline.setRole(role == Role::selected ? Role::selected : Role::normal);
    // takesClicks() reads m_role, so this must follow the assignment above.
    setFocusPolicy(takesClicks() ? Qt::StrongFocus : Qt::NoFocus);
    setToolTip(takesClicks()
                   ? QStringLiteral("Select, then press a button or a pad on your MIDI device")
                   : QStringLiteral("Turn on MIDI LEARN to learn a button on this action"));
    update();
    if (boundChanged)
        accessibleValueChanged();
}

QString MIDIActionCell::boundText() const
{
    return m_bound.value_or(kNothing);
}

// The one test behind clicks, keys, accessible presses, focus and hover. It holds exactly while
// learn is on, because sync() gives the normal role only with learn off.
bool MIDIActionCell::takesClicks() const
{
    return m_role == Role::mappable || m_role == Role::selected;
}

// Words instead of the dash that boundText() paints, which would mean little read aloud.
QString MIDIActionCell::accessibleValueText() const
{
    return m_bound.value_or(QStringLiteral("Not learned"));
}

void MIDIActionCell::addAccessibleStates(QAccessible::State &state) const
{
    if (m_role == Role::selected)
        state.selected = true;
}

void MIDIActionCell::accessiblePress()
{
    if (takesClicks() && m_select)
        m_select();
}

QSize MIDIActionCell::boundsSizeHint() const
{
    const QFontMetricsF name(nameFont());
    const QFontMetricsF bound(boundFont());
    const double width =
        2 * kPadX + std::max(name.horizontalAdvance(m_name), bound.horizontalAdvance(boundText()));
    const double height =
        std::max(kMinHeight, 2 * kPadY + name.height() + kLineGap + bound.height());
    // Rounded up, so that fractional font metrics do not cut the text.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize MIDIActionCell::boundsMinimumSizeHint() const
{
    // The width gives way down to the padding, 2 * 8 = 16, since the name can be elided; the
    // height does not.
    return {int(2 * kPadX), boundsSizeHint().height()};
}

void MIDIActionCell::paintControl(QPainter &painter)
{
    const auto &palette = theme().m8Palette();
    QPainterPath plate;
    // Half a pixel in, so that the 1-wide border fills whole pixels instead of straddling two.
    plate.addRoundedRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const double hover = takesClicks() ? hoverAmount() : 0;
    painter.fillPath(plate, Paint::mix(palette.bg1, palette.bg3, hover));
    painter.strokePath(plate, QPen(palette.border1, 1));

    const QFont nameFace = nameFont();
    const QFont boundFace = boundFont();
    const QFontMetricsF name(nameFace);
    const QFontMetricsF bound(boundFace);
    const double textWidth = bounds().width() - 2 * kPadX;
    // Centres both lines as one block: in a height of 34, lines of 14 and 11 with the gap of 1
    // take 26, so the top is 4.
    const double top = (bounds().height() - (name.height() + kLineGap + bound.height())) / 2;
    painter.setFont(nameFace);
    painter.setPen(palette.ink0);
    painter.drawText(QRectF(kPadX, top, textWidth, name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     name.elidedText(m_name, Qt::ElideRight, textWidth));
    painter.setFont(boundFace);
    painter.setPen(m_bound ? palette.ink1 : palette.ink2);
    painter.drawText(QRectF(kPadX, top + name.height() + kLineGap, textWidth, bound.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, boundText());
    m_outline.draw(painter, bounds(), glowCache());
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, bounds(), kRadius);
}

void MIDIActionCell::mousePressEvent(QMouseEvent *event)
{
    // Accepting the left press makes Qt send the matching release here; other buttons pass on to
    // the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void MIDIActionCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Everything is checked at release, so dragging off the cell cancels the click, and so does
    // learn going off while the button is down.
    if (event->button() == Qt::LeftButton && inBounds(event->position()) && takesClicks() &&
        m_select)
        m_select();
}

void MIDIActionCell::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is left out, so a held key selects once. With learn off the key goes to the base
    // class.
    if (takesClicks() && !event->isAutoRepeat() && KeyboardFocus::isPress(*event)) {
        if (m_select)
            m_select();
        return;
    }
    M8Control::keyPressEvent(event);
}

void MIDIActionCell::focusInEvent(QFocusEvent *event)
{
    M8Control::focusInEvent(event);
    // The focus ring is part of paintControl(), so it appears or goes only with a repaint.
    update();
}

void MIDIActionCell::focusOutEvent(QFocusEvent *event)
{
    M8Control::focusOutEvent(event);
    update();
}

MIDIActionList::MIDIActionList(MIDIMappingStore &store, MIDIEditorRouter &learn, QWidget *parent)
    : QWidget(parent), m_store(store), m_learn(learn)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    LineText::Style hint;
    // Font and colour are given as functions that read the current theme when called, not as
    // values fixed at construction.
    hint.font = [] {
        QFont font = Theme::current().m8Typography().monoFont(
            M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        return font;
    };
    hint.colour = [] { return Theme::current().m8Palette().ink2; };
    hint.elide = Qt::ElideRight;
    m_hint = new LineText({}, hint);
    // Ignored keeps the long hint from setting the list's width; it is elided instead.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_hint);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(2, 0, 2, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const auto &actions = MIDIControlCatalog::actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QString id = actions[i].id;
        // The callback holds its own copy of the id and only asks the router to select it; the
        // cell is highlighted when selectedChanged comes back.
        auto *cell = new MIDIActionCell(actions[i].name, [this, id] { m_learn.select(id); });
        // An explicit minimum takes precedence over minimumSizeHint(), so the columns can shrink
        // to 10.
        cell->setMinimumWidth(10);
        // Fills row by row: entries 0, 1, 2 and 3 land at (0, 0), (0, 1), (1, 0) and (1, 1).
        grid->addWidget(cell, int(i / 2), int(i % 2), Qt::AlignTop);
        m_cells.insert(id, cell);
        // Keeps the catalog's order for cells() and sync(), while m_cells finds a cell by its id.
        m_order.append(id);
    }
    column->addLayout(grid);

    connect(&m_store, &MIDIMappingStore::bindingsChanged, this, &MIDIActionList::sync);
    connect(&m_learn, &MIDIEditorRouter::learningChanged, this, &MIDIActionList::sync);
    connect(&m_learn, &MIDIEditorRouter::selectedChanged, this, &MIDIActionList::sync);
    // The signals report only later changes, so the first state is fetched here.
    sync();
}

QString MIDIActionList::hintText() const
{
    return m_hint->text();
}

QList<MIDIActionCell *> MIDIActionList::cells() const
{
    QList<MIDIActionCell *> result;
    for (const QString &id : m_order)
        result.append(m_cells.value(id));
    return result;
}

void MIDIActionList::sync()
{
    m_hint->setText(m_learn.learning()
                        ? QStringLiteral("CLICK AN ACTION, THEN PRESS A BUTTON OR A PAD")
                        : QStringLiteral("TURN ON MIDI LEARN, CLICK AN ACTION, PRESS A BUTTON"));
    // Learn off, no cell takes the focus: the hint does, so that the window has a stop.
    m_hint->setTabStop(!m_learn.learning());
    for (const QString &id : std::as_const(m_order)) {
        std::optional<QString> bound;
        if (const auto binding = m_store.binding(id))
            bound = binding->source.label();
        Role role = Role::normal;
        // The router's selection counts only while learn is on; otherwise each cell gets the
        // normal role and takes no clicks.
        if (m_learn.learning())
            role = m_learn.selected() == id ? Role::selected : Role::mappable;
        m_cells.value(id)->setState(bound, role);
    }
}

} // namespace quillo
