#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

namespace quillo {

class Lv2Plugin;
struct Lv2ControlPort;

// The parameters of a plug-in without an interface this app can show: one row per control
// input (a toggled port as an LED toggle, an enumerated one or an integer one of a few values as
// a dropdown, a logarithmic one as a knob on a log scale, any other as a knob), each value shown
// as the port describes it: its scale point's label, else the number with its unit. Every
// change goes to the plug-in through Lv2Plugin::setControl; `refresh` shows the plug-in's
// values. GUI thread; the plug-in must outlive the view.
class GenericPluginView : public QWidget
{
    Q_OBJECT

public:
    enum class RowKind { toggle, choice, logKnob, knob };
    // The most values an integer port shows as a dropdown; a wider one is a knob of whole steps.
    static constexpr int kMostChoices = 256;
    static RowKind kind(const Lv2ControlPort &port);
    // How `value` of `port` reads: the label of a scale point at that value; else the number (a
    // whole one for an integer port, else with the decimals a hundredth of the range needs, at
    // most three; on a log scale four significant digits) and the unit's symbol.
    static QString valueText(double value, const Lv2ControlPort &port);

    explicit GenericPluginView(Lv2Plugin &plugin, QWidget *parent = nullptr);

    // The row widget of a control input (an M8LEDToggle, M8Dropdown or M8Knob), or null.
    QWidget *control(std::uint32_t port) const;
    // Shows the plug-in's current values.
    void refresh();

private:
    struct Row {
        std::uint32_t port;
        RowKind kind;
        QWidget *control;
    };
    QWidget *makeControl(const Lv2ControlPort &port, RowKind kind);
    void showValue(const Row &row, float value);

    Lv2Plugin &m_plugin;
    std::vector<Row> m_rows;
};

} // namespace quillo
