#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

namespace quillo {

class Lv2Plugin;
struct Lv2ControlPort;

// The parameters of a plug-in without an interface this app can show: one row per control
// input (a toggled port as an LED toggle, an integer or enumerated one as a dropdown, a
// logarithmic one as a knob on a log scale, any other as a knob with its unit). Every change
// goes to the plug-in through Lv2Plugin::setControl; `refresh` shows the plug-in's values.
// GUI thread; the plug-in must outlive the view.
class GenericPluginView : public QWidget
{
    Q_OBJECT

public:
    enum class RowKind { toggle, choice, logKnob, knob };
    static RowKind kind(const Lv2ControlPort &port);
    // A knob's readout: the value with up to three significant decimals and the unit.
    static QString valueText(double value, const std::string &unit);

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
