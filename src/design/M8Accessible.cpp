#include "design/M8Accessible.h"

#include "design/Decoration.h"
#include "design/components/KeyboardFocus.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <typeinfo>

namespace quillo {

// Keeps the states a control last told or had read, so that only a change is told.
class M8AccessibleStates
{
public:
    enum : unsigned { checked = 1, expanded = 2, pressed = 4, selected = 8, focused = 16 };

    static unsigned bits(const QAccessible::State &state)
    {
        return (state.checked ? checked : 0u) | (state.expanded ? expanded : 0u) |
               (state.pressed ? pressed : 0u) | (state.selected ? selected : 0u) |
               (state.focused ? focused : 0u);
    }
    // The first read is what assistive technology knows until a change is told.
    static void read(const M8Accessible &control, const QAccessible::State &state)
    {
        if (!control.m_toldStates)
            control.m_toldStates = bits(state);
    }
    // What the control told last; none before the first read or telling.
    static std::optional<unsigned> told(const M8Accessible &control)
    {
        return control.m_toldStates;
    }
    // The states that changed since `before`, now told; all of them without one.
    static unsigned changed(const M8Accessible &control, std::optional<unsigned> before,
                            const QAccessible::State &state)
    {
        control.m_toldStates = bits(state);
        return before ? (*before ^ bits(state)) : ~0u;
    }
};

namespace {

constexpr char kDecorationProperty[] = "quilloDecoration";

// The name a focused widget gets once the focus has gone (setAccessibleNameOutsideFocus).
std::optional<QString> waitingName(QWidget &widget);

// The decimals `number` is written with (0.1: 1, 0.25: 2, 5: 0), at most 9.
int decimalsOf(double number)
{
    int decimals = 0;
    for (double scaled = std::abs(number);
         decimals < 9 && std::abs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, scaled);
         scaled *= 10)
        ++decimals;
    return decimals;
}

// `value` rounded to `decimals` decimals.
double roundedTo(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The elements of `element`'s children that `shows` keeps (every one that is no widget).
QList<QAccessibleInterface *> childrenShown(const QAccessibleWidget &element,
                                            const std::function<bool(const QWidget *)> &shows)
{
    QList<QAccessibleInterface *> shown;
    for (int i = 0; i < element.QAccessibleWidget::childCount(); ++i) {
        QAccessibleInterface *child = element.QAccessibleWidget::child(i);
        QObject *object = child ? child->object() : nullptr;
        if (child && (!object || !object->isWidgetType() || shows(static_cast<QWidget *>(object))))
            shown << child;
    }
    return shown;
}

// The interface of every M8Accessible widget. The text interface carries the value text (or, for
// static text, the name), read-only and without selections.
// Qt reads a widget as focused while its focus proxy has the focus, so a wrapper round a field
// would read focused with the field: only the widget that holds the focus reads so.
void focusedOnlyWhereHeld(const QWidget &widget, QAccessible::State &state)
{
    if (widget.focusProxy())
        state.focused = false;
}

class M8AccessibleWidget : public QAccessibleWidget,
                           public QAccessibleValueInterface,
                           public QAccessibleTextInterface
{
public:
    M8AccessibleWidget(QWidget *widget, M8Accessible *owner)
        : QAccessibleWidget(widget, owner->accessibleRole()), m_owner(owner)
    {}

    QAccessible::Role role() const override { return m_owner->accessibleRole(); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            // Read while it waits: a reader that asks now hears it, and is told nothing.
            QString name = waitingName(*widget()).value_or(widget()->accessibleName());
            if (name.isEmpty())
                name = m_owner->accessibleFallbackName();
            if (name.isEmpty())
                name = widget()->toolTip();
            return accessibleSpokenText(name);
        }
        case QAccessible::Value:
            return m_owner->accessibleValueText();
        case QAccessible::Description:
            return description();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        focusedOnlyWhereHeld(*widget(), state);
        if (const std::optional<bool> checked = m_owner->accessibleChecked()) {
            state.checkable = true;
            state.checked = *checked;
        }
        m_owner->addAccessibleStates(state);
        // Expandable and not expanded reads as collapsed: a Linux reader keeps a collapsed
        // state it read once past the expansion it hears of, as Qt's bridge tells no change
        // of it.
        if (state.expandable)
            state.collapsed = false;
        M8AccessibleStates::read(*m_owner, state);
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled() && m_owner->accessiblePressable())
            names << (m_owner->accessibleChecked() ? toggleAction() : pressAction());
        if (m_owner->accessibleAdjustable())
            names << increaseAction() << decreaseAction();
        names << QAccessibleWidget::actionNames();
        // What reads as no stop offers no focus either.
        if (!state().focusable)
            names.removeAll(setFocusAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() || name == toggleAction()) {
            if (widget()->isEnabled() && m_owner->accessiblePressable())
                m_owner->accessiblePress();
        } else if (name == increaseAction() || name == decreaseAction()) {
            if (m_owner->accessibleAdjustable())
                m_owner->accessibleAdjust(name == increaseAction() ? +1 : -1);
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

    QAccessibleInterface *focusChild() const override
    {
        if (QWidget *child = m_owner->accessibleFocusChild();
            child && KeyboardFocus::holdsKeys(*widget()))
            return QAccessible::queryAccessibleInterface(child);
        return QAccessibleWidget::focusChild();
    }

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface *child(int index) const override { return shownChildren().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(shownChildren().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (QAccessibleInterface *child : shownChildren()) {
            if (child->rect().contains(x, y))
                return child;
        }
        return nullptr;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface && m_owner->accessibleRange())
            return static_cast<QAccessibleValueInterface *>(this);
        if (type == QAccessible::TextInterface && !shownText().isEmpty())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Value interface.
    QVariant currentValue() const override { return M8Accessible::toldValue(range()); }
    void setCurrentValue(const QVariant &value) override
    {
        const std::optional<M8AccessibleRange> range = m_owner->accessibleRange();
        bool ok = false;
        const double asked = value.toDouble(&ok) / (range ? range->scale : 1.0);
        if (!range || !ok || !widget()->isEnabled() || range->scale == 0)
            return;
        if (const std::optional<double> settable = M8Accessible::settableValue(asked, *range))
            m_owner->accessibleSetValue(*settable);
    }
    QVariant maximumValue() const override
    {
        return M8Accessible::toldBound(range(), range().upper);
    }
    QVariant minimumValue() const override
    {
        return M8Accessible::toldBound(range(), range().lower);
    }
    QVariant minimumStepSize() const override { return M8Accessible::toldStep(range()); }

    // Text interface.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = shownText();
        if (startOffset < 0 || endOffset < startOffset || startOffset > shown.size())
            return {};
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shownText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QList<QAccessibleInterface *> shownChildren() const
    {
        return childrenShown(
            *this, [this](const QWidget *child) { return m_owner->accessibleShowsChild(child); });
    }

    // Linux assistive technology reads a value only from an element with a numeric one: the
    // value text of any other element leads its description, unless it is what the expanded
    // state already says.
    QString description() const
    {
        const QString own = QAccessibleWidget::text(QAccessible::Description);
        const QString value = m_owner->accessibleRange() || m_owner->accessibleStateIsValue()
                                  ? QString()
                                  : m_owner->accessibleValueText();
        const QString told = value.isEmpty() || value == own ? own
                             : own.isEmpty()                 ? value
                                                             : value + QStringLiteral(", ") + own;
        return accessibleDescriptionBeside(text(QAccessible::Name), told);
    }

    M8AccessibleRange range() const
    {
        return m_owner->accessibleRange().value_or(M8AccessibleRange{});
    }

    // The value text, unless a state tells it; static text without one reads its name.
    QString shownText() const
    {
        const QString value =
            m_owner->accessibleStateIsValue() ? QString() : m_owner->accessibleValueText();
        if (!value.isEmpty() || role() != QAccessible::StaticText)
            return value;
        return text(QAccessible::Name);
    }

    M8Accessible *m_owner;
};

// A design control that says nothing of itself: a group when it holds other widgets, else a
// picture (rather than the window frame QFrame would report). Its elements are the widgets it
// shows, so a group round one control (a knob round its dial) reads as that control alone.
class PlainControlAccessible : public QAccessibleWidget
{
public:
    explicit PlainControlAccessible(QWidget *widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override
    {
        return QAccessibleWidget::childCount() > 0 ? QAccessible::Grouping : QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        focusedOnlyWhereHeld(*widget(), state);
        return state;
    }
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface *child(int index) const override { return shownChildren().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(shownChildren().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> shownChildren() const
    {
        return childrenShown(*this, [](const QWidget *child) { return !child->isHidden(); });
    }
};

// Decoration: in its place among its parent's elements but never shown, so assistive technology
// passes it by.
class DecorationAccessible : public QAccessibleWidget
{
public:
    explicit DecorationAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.offscreen = true;
        state.focusable = false;
        return state;
    }
};

// A scroll area's viewport, a plain group that hands its focus to its area (a text box): the
// area alone reads focused.
class ViewportAccessible : public QAccessibleWidget
{
public:
    explicit ViewportAccessible(QWidget *widget) : QAccessibleWidget(widget) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        focusedOnlyWhereHeld(*widget(), state);
        return state;
    }
};

// A scroll area being destroyed is no longer a QAbstractScrollArea, and one replacing its
// viewport holds the new one already.
bool isViewportOfLiveScrollArea(QWidget *widget)
{
    const auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// Asked for each class from the most derived one up: other factories get the chance to serve a
// control under its own class name before the plain fallback answers for M8Control.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // A widget being destroyed is a plain QWidget by then: it gets no new element (Qt's own
    // factory declines it too, as its element would outlive it). A scroll area's own viewport
    // is a plain QWidget while alive: it is served while its area still holds it.
    if (isDecoration(widget) &&
        (typeid(*widget) != typeid(QWidget) || isViewportOfLiveScrollArea(widget)))
        return new DecorationAccessible(widget);
    if (auto *owner = dynamic_cast<M8Accessible *>(object))
        return owner->createAccessibleInterface(widget);
    if (className == QLatin1String("quillo::M8Control"))
        return new PlainControlAccessible(widget);
    if (className == QLatin1String("QWidget") && isViewportOfLiveScrollArea(widget))
        return new ViewportAccessible(widget);
    // A stack of pages reads as a layered pane, which a screen reader names on each way into
    // it; it shows one page at a time, so it is a plain group that a reader passes over.
    if (className == QLatin1String("QStackedWidget"))
        return new QAccessibleWidget(widget, QAccessible::Client);
    // A plain widget made a window (settings, companion windows) reads as a window with its
    // title rather than as a nameless filler.
    if (className == QLatin1String("QWidget") && widget->isWindow() &&
        widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

bool among(QAccessible::Role role, std::initializer_list<QAccessible::Role> roles)
{
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

} // namespace

void markAsDecoration(QWidget &widget)
{
    widget.setProperty(kDecorationProperty, true);
}

bool isDecoration(const QObject *object)
{
    return object && object->property(kDecorationProperty).toBool();
}

namespace {

// A glyph that decorates a text rather than saying something: box drawing, blocks, arrows,
// geometric shapes, dots.
bool isDecorativeGlyph(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x2190 && u <= 0x21FF) || (u >= 0x2500 && u <= 0x25FF) ||
           u == 0x00B7 || u == 0x2022 || u == 0x2219;
}

} // namespace

QString accessibleSpokenText(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isDecorativeGlyph(text.at(from)))
        ++from;
    while (to > from && isDecorativeGlyph(text.at(to - 1)))
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

std::optional<QString> accessibleUnitOf(const QString &valueText)
{
    static const QRegularExpression number(
        QStringLiteral("^[+\\-\u2212]?[0-9]+(?:[.,][0-9]+)?\\s*([^\\s0-9]*)$"));
    const QRegularExpressionMatch match = number.match(valueText.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    static const QHash<QString, QString> spoken = {
        {QStringLiteral("s"), QStringLiteral("seconds")},
        {QStringLiteral("ms"), QStringLiteral("milliseconds")},
        {QStringLiteral("%"), QStringLiteral("percent")},
        {QStringLiteral("\u00D7"), QStringLiteral("times")},
        {QStringLiteral("x"), QStringLiteral("times")},
        {QStringLiteral("Hz"), QStringLiteral("hertz")},
        {QStringLiteral("kHz"), QStringLiteral("kilohertz")},
        {QStringLiteral("st"), QStringLiteral("semitones")},
        {QStringLiteral("ct"), QStringLiteral("cents")},
    };
    const QString unit = match.captured(1);
    if (unit.isEmpty())
        return QString();
    // A unit is letters or a sign of one, not words with numbers in them.
    for (QChar c : unit) {
        if (!c.isLetter() && c != QLatin1Char('%') && c != QChar(0x00D7) && c != QChar(0x00B5))
            return std::nullopt;
    }
    return spoken.value(unit, unit);
}

QString accessibleNameWithUnit(const QString &name, const QString &valueText)
{
    const std::optional<QString> unit = accessibleUnitOf(valueText);
    return unit && !unit->isEmpty() ? name + QStringLiteral(", ") + *unit : name;
}

QString accessiblePercentText(double fraction)
{
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return QString::number(std::lround(clamped * 100)) + QLatin1Char('%');
}

QString accessibleSentence(const QString &text)
{
    static const QString ends = QStringLiteral(".\u2026?!");
    if (text.isEmpty() || ends.contains(text.back()))
        return text;
    return text + u'.';
}

QString accessibleSpokenSeparators(const QString &text)
{
    static const QRegularExpression dots(QStringLiteral("\\s*[\u00B7\u2022][\\s\u00B7\u2022]*"));
    return QString(text).replace(dots, QStringLiteral(", "));
}

QString accessibleDescriptionBeside(const QString &name, const QString &description)
{
    return description == name ? QString() : description;
}

QString accessibleWordsIn(const QWidget *content)
{
    if (!content || content->isHidden())
        return {};
    QStringList words;
    QAccessibleInterface *element =
        QAccessible::queryAccessibleInterface(const_cast<QWidget *>(content));
    if (element && element->role() == QAccessible::StaticText) {
        const QString name = accessibleSpokenText(element->text(QAccessible::Name));
        if (!name.isEmpty())
            words << name;
    }
    for (const QObject *child : content->children()) {
        if (child->isWidgetType()) {
            const QString inner = accessibleWordsIn(static_cast<const QWidget *>(child));
            if (!inner.isEmpty())
                words << inner;
        }
    }
    return words.join(QStringLiteral(", "));
}

namespace {

// Holds the name a focused widget gets once the focus has gone.
class WaitingName : public QObject
{
public:
    explicit WaitingName(QWidget &widget) : QObject(&widget), m_widget(widget)
    {
        setObjectName(objectNameOf());
        widget.installEventFilter(this);
    }

    static QString objectNameOf() { return QStringLiteral("quilloWaitingName"); }
    static WaitingName *of(QWidget &widget)
    {
        return dynamic_cast<WaitingName *>(
            widget.findChild<QObject *>(objectNameOf(), Qt::FindDirectChildrenOnly));
    }

    std::optional<QString> name;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // On the next turn, once the reader has heard where the focus went.
        if (watched == &m_widget && event->type() == QEvent::FocusOut && name)
            QTimer::singleShot(0, this, [this] {
                if (name && !m_widget.hasFocus())
                    setAccessibleNameOutsideFocus(m_widget, QString(*name));
            });
        return false;
    }

private:
    QWidget &m_widget;
};

std::optional<QString> waitingName(QWidget &widget)
{
    const WaitingName *waiting = WaitingName::of(widget);
    return waiting ? waiting->name : std::nullopt;
}

} // namespace

void setAccessibleNameOutsideFocus(QWidget &widget, const QString &name)
{
    WaitingName *waiting = WaitingName::of(widget);
    if (widget.hasFocus() && name != widget.accessibleName()) {
        if (!waiting)
            waiting = new WaitingName(widget);
        waiting->name = name;
        return;
    }
    if (waiting)
        waiting->name.reset();
    if (name != widget.accessibleName())
        widget.setAccessibleName(name);
}

QString accessibleWordsBeside(const QWidget *control)
{
    const QWidget *inner = control;
    for (int level = 0; level < 2 && inner->parentWidget() && !inner->isWindow(); ++level) {
        const QWidget *parent = inner->parentWidget();
        QStringList words;
        for (const QObject *child : parent->children()) {
            if (child != inner && child->isWidgetType()) {
                const QString beside = accessibleWordsIn(static_cast<const QWidget *>(child));
                if (!beside.isEmpty())
                    words << beside;
            }
        }
        if (!words.isEmpty())
            return words.join(QStringLiteral(", "));
        inner = parent;
    }
    return {};
}

M8Accessible::M8Accessible()
{
    install();
}

void M8Accessible::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(factory); });
}

bool M8Accessible::accessiblePressable() const
{
    return among(accessibleRole(),
                 {QAccessible::Button, QAccessible::CheckBox, QAccessible::RadioButton,
                  QAccessible::PageTab, QAccessible::ListItem, QAccessible::ButtonMenu,
                  QAccessible::ButtonDropDown, QAccessible::MenuItem, QAccessible::Link});
}

bool M8Accessible::accessibleAdjustable() const
{
    return among(accessibleRole(), {QAccessible::Slider, QAccessible::Dial, QAccessible::SpinBox,
                                    QAccessible::ScrollBar});
}

QAccessibleInterface *M8Accessible::createAccessibleInterface(QWidget *self)
{
    return new M8AccessibleWidget(self, this);
}

namespace {

M8Accessible::ChangeWatcher &changeWatcher()
{
    static M8Accessible::ChangeWatcher watcher;
    return watcher;
}

// Hands the change to the watcher; true when assistive technology listens for it.
bool toldToWatcher(QAccessible::Event type, M8Accessible *control)
{
    if (changeWatcher())
        changeWatcher()(type, dynamic_cast<QObject *>(control));
    return QAccessible::isActive();
}

} // namespace

void M8Accessible::setChangeWatcher(ChangeWatcher watcher)
{
    changeWatcher() = std::move(watcher);
}

namespace {
void tellOnAccessibilityBus(QAccessibleInterface *element, const QString &state, bool on);
} // namespace

void M8Accessible::tell(QAccessibleEvent &event)
{
    // Only an element with a numeric value takes a value change on Linux; any other reads its
    // value text in its description.
    if (event.type() == QAccessible::ValueChanged) {
        QAccessibleInterface *element = event.accessibleInterface();
        if (!element || !element->valueInterface()) {
            QAccessibleEvent description(event.object(), QAccessible::DescriptionChanged);
            description.setChild(event.child());
            tell(description);
            return;
        }
    }
    if (changeWatcher())
        changeWatcher()(event.type(), event.object());
    if (!QAccessible::isActive())
        return;
    QAccessible::updateAccessibility(&event);
    // Qt's bridge leaves an element's opening and closing out.
    const auto *change = dynamic_cast<const QAccessibleStateChangeEvent *>(&event);
    if (change && change->changedStates().expanded) {
        QAccessibleInterface *element = event.accessibleInterface();
        if (element && element->state().expandable)
            tellOnAccessibilityBus(element, QStringLiteral("expanded"), element->state().expanded);
    }
}

std::optional<double> M8Accessible::settableValue(double value, const M8AccessibleRange &range)
{
    if (std::isnan(value))
        return std::nullopt;
    const double upper = std::max(range.lower, range.upper);
    double settable = std::clamp(value, range.lower, upper);
    if (range.step > 0) {
        settable = range.lower + range.step * std::round((settable - range.lower) / range.step);
        // On the grid as written, not a sum's binary remainder.
        settable = roundedTo(settable, std::max(decimalsOf(range.step), decimalsOf(range.lower)));
        settable = std::clamp(settable, range.lower, upper);
    }
    return settable;
}

double M8Accessible::toldValue(const M8AccessibleRange &range)
{
    const double within = range.lower <= range.upper
                              ? std::clamp(range.value, range.lower, range.upper)
                              : range.value;
    return toldBound(range, within);
}

double M8Accessible::toldBound(const M8AccessibleRange &range, double value)
{
    const double step = toldStep(range);
    return step > 0 ? roundedTo(value * range.scale, decimalsOf(step)) : value * range.scale;
}

double M8Accessible::toldStep(const M8AccessibleRange &range)
{
    const double shown = range.shown > 0 ? range.shown : range.step;
    return roundedTo(shown * range.scale, decimalsOf(shown) + 1);
}

bool M8Accessible::accessibleStateIsValue() const
{
    QAccessible::State state;
    addAccessibleStates(state);
    return state.expandable || accessibleChecked().has_value();
}

void M8Accessible::accessibleValueChanged()
{
    if (!changeWatcher() && !QAccessible::isActive())
        return;
    // The expanded state tells it.
    if (accessibleStateIsValue())
        return;
    QAccessibleValueChangeEvent event(dynamic_cast<QObject *>(this), accessibleValueText());
    tell(event);
}

void M8Accessible::accessibleNameChanged()
{
    if (!toldToWatcher(QAccessible::NameChanged, this))
        return;
    QAccessibleEvent event(dynamic_cast<QObject *>(this), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

namespace {

// Tells a Linux reader of a state Qt's bridge does not carry, as the bridge tells the ones it
// does: on the accessibility bus, from the element's own path.
void tellOnAccessibilityBus(QAccessibleInterface *element, const QString &state, bool on)
{
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    const auto reference = [&bus](const QString &path) {
        QDBusArgument argument;
        argument.beginStructure();
        argument << bus.baseService() << QDBusObjectPath(path);
        argument.endStructure();
        return argument;
    };
    const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
    const QString path = prefix + QString::number(QAccessible::uniqueId(element));
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    signal << state << int(on) << 0
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(reference(path))))
           << QVariant::fromValue(reference(prefix + QStringLiteral("root")));
    bus.send(signal);
}

} // namespace

void M8Accessible::accessibleStateChanged()
{
    if (!changeWatcher() && !QAccessible::isActive())
        return;
    auto *object = dynamic_cast<QObject *>(this);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(object);
    if (!element || !element->isValid())
        return;
    const std::optional<unsigned> before = M8AccessibleStates::told(*this);
    const QAccessible::State state = element->state();
    const unsigned changed = M8AccessibleStates::changed(*this, before, state);
    if (!changed)
        return;
    if (!toldToWatcher(QAccessible::StateChanged, this))
        return;
    if (state.checkable && (changed & M8AccessibleStates::checked)) {
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent event(object, checked);
        QAccessible::updateAccessibility(&event);
    }
    if (state.expandable && (changed & M8AccessibleStates::expanded))
        tellOnAccessibilityBus(element, QStringLiteral("expanded"), state.expanded);
}

} // namespace quillo
