#pragma once

#include <QObject>

namespace quillo {

// The waveform's horizontal scroll position: points from the content's left edge to the view's
// left edge. The sample editor's model owns it for its whole life; the model and the waveform's
// layers read and write it apart from the model's other state. GUI thread.
class WaveformScrollOffset : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit WaveformScrollOffset(QObject *parent = nullptr) : QObject(parent) {}

    double value() const { return m_value; }
    // Signals only when the value changes.
    void setValue(double value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT valueChanged();
    }

Q_SIGNALS:
    void valueChanged();

private:
    double m_value = 0;
};

} // namespace quillo
