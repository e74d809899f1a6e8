/*
 * Builds a plain form for a plug-in, with one labelled control for each input control port. kind()
 * picks the control from the port's properties, makeControl() creates it and wires its changes to
 * the plug-in, and refresh() reads the plug-in's values back into the controls. Each row remembers
 * its kind, which later decides how the widget is cast and how the value is converted. The view
 * holds a reference to the plug-in, which must outlive it.
 */
#include "editor/ui/GenericPluginView.h"

#include "design/components/M8Dropdown.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "platform/Lv2Host.h"

#include <QFormLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

constexpr int kGenericMargin = 12;
constexpr int kGenericRowSpacing = 6;
constexpr double kGenericKnobSteps = 100.0;

// The whole numbers of a port's range: first and last.
std::pair<long, long> wholeRange(const Lv2ControlPort &port)
{
    // Rounds inwards so that no entry lies outside the range: 0.5 to 3.5 gives 1 and 3.
    return {static_cast<long>(std::ceil(port.minimum)),
            static_cast<long>(std::floor(port.maximum))};
}

// Menu entries of a dropdown row: the scale points, or each whole number of the range.
M8MenuOptions choiceOptions(const Lv2ControlPort &port)
{
    M8MenuOptions options;
    // Named points replace the numbers entirely; a whole number without a label is then not
    // offered.
    if (!port.scalePoints.empty()) {
        for (const Lv2ScalePoint &point : port.scalePoints)
            options.append(
                {QVariant(static_cast<double>(point.value)), QString::fromStdString(point.label)});
        return options;
    }
    const auto [first, last] = wholeRange(port);
    for (long n = first; n <= last; ++n)
        options.append({QVariant(static_cast<double>(n)),
                        GenericPluginView::valueText(static_cast<double>(n), port)});
    return options;
}

// The number alone: see valueText.
QString numberText(double value, const Lv2ControlPort &port, bool logScale)
{
    if (port.integer)
        return QString::number(std::lround(value));
    // Counts significant digits, since a logarithmic range may span several magnitudes. From 1000
    // it allows six, because with four a value such as 12000 would turn into exponent notation.
    if (logScale)
        return QString::number(value, 'g', std::abs(value) >= 1000 ? 6 : 4);
    const double step = (static_cast<double>(port.maximum) - port.minimum) / 100.0;
    // Enough decimals to tell a hundredth of the range apart, up to three: a range of 0 to 5 has a
    // step of 0.05 and gets two, 0 to 200 has a step of 2 and gets none. A range without width
    // gets three.
    const int decimals = step > 0 ? std::clamp(int(std::ceil(-std::log10(step))), 0, 3) : 3;
    const QString text = QString::number(value, 'f', decimals);
    // No minus sign on a zero that rounding made.
    return text.toDouble() == 0 ? QString::number(0.0, 'f', decimals) : text;
}

// The menu value nearest to `value`.
QVariant nearestChoice(const M8MenuOptions &options, float value)
{
    QVariant best;
    double distance = INFINITY;
    for (const M8MenuOption &option : options) {
        // The strict comparison below leaves a tie with the earlier entry: 0.5 between 0 and 1
        // picks 0. An empty menu yields an invalid QVariant.
        const double d = std::abs(option.value.toDouble() - value);
        if (d < distance) {
            distance = d;
            best = option.value;
        }
    }
    return best;
}

} // namespace

GenericPluginView::RowKind GenericPluginView::kind(const Lv2ControlPort &port)
{
    // The order of the tests matters, as a port can carry several of these properties: one that is
    // both toggled and integer becomes a toggle.
    if (port.toggled)
        return RowKind::toggle;
    if (port.enumeration || (port.integer && !port.scalePoints.empty()))
        return RowKind::choice;
    if (port.integer) {
        const auto [first, last] = wholeRange(port);
        // A range holds last - first + 1 numbers, so this admits menus of up to kMostChoices
        // entries; wider integer ranges get a knob.
        if (last - first < kMostChoices)
            return RowKind::choice;
    }
    // A logarithm needs a positive lower end, so a port marked logarithmic that starts at 0 gets a
    // linear knob.
    if (port.logarithmic && port.minimum > 0 && port.maximum > port.minimum)
        return RowKind::logKnob;
    return RowKind::knob;
}

QString GenericPluginView::valueText(double value, const Lv2ControlPort &port)
{
    // A scale point counts within half a hundredth of the range.
    const double near = (static_cast<double>(port.maximum) - port.minimum) / 200.0;
    // With a range of 0 to 200 the tolerance is 1, so 49.5 shows the label of a point at 50. The
    // floor of 1e-6 keeps exact matches working when the range has no width. A label is returned
    // without the unit.
    for (const Lv2ScalePoint &point : port.scalePoints)
        if (std::abs(value - point.value) <= std::max(near, 1e-6))
            return QString::fromStdString(point.label);
    QString text = numberText(value, port, kind(port) == RowKind::logKnob);
    if (!port.unit.empty())
        text += u' ' + QString::fromStdString(port.unit);
    return text;
}

GenericPluginView::GenericPluginView(Lv2Plugin &plugin, QWidget *parent)
    : QWidget(parent), m_plugin(plugin)
{
    auto *layout = new QFormLayout(this);
    layout->setContentsMargins(kGenericMargin, kGenericMargin, kGenericMargin, kGenericMargin);
    layout->setVerticalSpacing(kGenericRowSpacing);
    for (const Lv2ControlPort &port : plugin.controlPorts()) {
        if (!port.input)
            continue;
        const RowKind rowKind = kind(port);
        QWidget *widget = makeControl(port, rowKind);
        // Keeps the port's own index, not the row's position, since skipped output ports make the
        // two differ.
        m_rows.push_back({port.index, rowKind, widget});
        layout->addRow(new QLabel(QString::fromStdString(port.name)), widget);
    }
    if (m_rows.empty())
        layout->addRow(new QLabel(tr("No parameters")));
    // makeControl() leaves the controls without a value; this first read fills them in.
    refresh();
}

QWidget *GenericPluginView::makeControl(const Lv2ControlPort &port, RowKind rowKind)
{
    const std::uint32_t index = port.index;
    switch (rowKind) {
    case RowKind::toggle: {
        // The row's label names it; the toggle is the lamp alone.
        auto *toggle = new M8LEDToggle;
        toggle->setAccessibleName(QString::fromStdString(port.name));
        // At least 1, so that the value sent for on lies above the 0.5 that showValue() tests for.
        const float onValue = std::max(port.maximum, 1.0f);
        const float offValue = port.minimum;
        connect(toggle, &M8LEDToggle::toggled, this,
                [this, toggle, index, onValue, offValue](bool on) {
                    toggle->setOn(on);
                    m_plugin.setControl(index, on ? onValue : offValue);
                });
        return toggle;
    }
    case RowKind::choice: {
        auto *dropdown = new M8Dropdown(choiceOptions(port));
        dropdown->setAccessibilityLabel(QString::fromStdString(port.name));
        connect(dropdown, &M8Dropdown::selectionPicked, this,
                [this, dropdown, index](const QVariant &value) {
                    dropdown->setSelection(value);
                    m_plugin.setControl(index, static_cast<float>(value.toDouble()));
                });
        return dropdown;
    }
    case RowKind::logKnob: {
        // The knob turns through the logarithm of the value.
        auto *knob = new M8Knob;
        knob->setHelp(QString::fromStdString(port.name));
        // For a range of 20 to 20000 the knob runs from about 3.0 to 9.9, and one step of 0.069
        // multiplies the value by about 1.07.
        const double lower = std::log(static_cast<double>(port.minimum));
        const double upper = std::log(static_cast<double>(port.maximum));
        knob->setRange(lower, upper);
        knob->setStep((upper - lower) / kGenericKnobSteps);
        knob->setQuantum(0);
        // The port is captured by copy because the formatter lives on in the knob after the
        // constructor's loop has ended.
        knob->setFormat([port](double position) { return valueText(std::exp(position), port); });
        knob->setParse([](const QString &text) -> std::optional<double> {
            const std::optional<double> typed = M8Knob::parseNumber(text);
            // The user types the value itself, not the knob's position, so it is converted here;
            // zero and below have no logarithm and are rejected.
            if (!typed || *typed <= 0)
                return std::nullopt;
            return std::log(*typed);
        });
        // The knob keeps the logarithm while the plug-in receives the value, so the two calls
        // differ by exp().
        connect(knob, &M8Knob::valueProposed, this, [this, knob, index](double position) {
            knob->setValue(position);
            m_plugin.setControl(index, static_cast<float>(std::exp(position)));
        });
        return knob;
    }
    case RowKind::knob:
        break;
    }
    auto *knob = new M8Knob;
    knob->setHelp(QString::fromStdString(port.name));
    knob->setRange(port.minimum, port.maximum);
    knob->setStep(port.integer
                      ? 1.0
                      : (static_cast<double>(port.maximum) - port.minimum) / kGenericKnobSteps);
    knob->setQuantum(port.integer ? 1.0 : 0.0);
    knob->setFormat([port](double value) { return valueText(value, port); });
    const bool whole = port.integer;
    connect(knob, &M8Knob::valueProposed, this, [this, knob, index, whole](double value) {
        // Rounded before both calls, so that the knob and the plug-in hold the same whole number.
        if (whole)
            value = std::round(value);
        knob->setValue(value);
        m_plugin.setControl(index, static_cast<float>(value));
    });
    return knob;
}

QWidget *GenericPluginView::control(std::uint32_t port) const
{
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [&](const Row &row) { return row.port == port; });
    // Null for a port without a row, which includes the output ports.
    return found == m_rows.end() ? nullptr : found->control;
}

void GenericPluginView::refresh()
{
    // A value changed other than through these controls appears only once this has run.
    for (const Row &row : m_rows)
        showValue(row, m_plugin.control(row.port));
}

void GenericPluginView::showValue(const Row &row, float value)
{
    // The casts are unchecked and rely on makeControl() having created the widget type that
    // belongs to the row's kind; a new kind has to be added in both places.
    switch (row.kind) {
    case RowKind::toggle:
        static_cast<M8LEDToggle *>(row.control)->setOn(value > 0.5f);
        break;
    case RowKind::choice: {
        auto *dropdown = static_cast<M8Dropdown *>(row.control);
        // The plug-in may hold a value that is not in the menu; with whole-number entries, 2.4
        // selects 2.
        dropdown->setSelection(nearestChoice(dropdown->options(), value));
        break;
    }
    case RowKind::logKnob:
        // The floor keeps a zero or negative value from producing an infinite or undefined knob
        // position.
        static_cast<M8Knob *>(row.control)->setValue(std::log(std::max(value, 1e-9f)));
        break;
    case RowKind::knob:
        static_cast<M8Knob *>(row.control)->setValue(value);
        break;
    }
}

} // namespace quillo
