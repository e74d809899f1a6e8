#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <limits>
#include <optional>

namespace quillo {

// The editor engine's processing load as a whole percentage and its peak since the load became
// known, published at most ten times a second. One per editor sheet; GUI thread.
class EditorLoadMeter : public QObject
{
    Q_OBJECT

public:
    static constexpr double kInterval = 0.1; // seconds between publications
    static constexpr int kMaximum = 999;

    using QObject::QObject;

    std::optional<int> percent() const { return m_percent; }
    std::optional<int> peakPercent() const { return m_peakPercent; }

    // A new load (1 = the whole block time; none while no load is known) at `now` seconds of
    // a monotonic clock. A load that is not finite is no reading.
    void update(std::optional<double> load, double now);

    // The value text ("42%", "–" without a load).
    static QString valueText(std::optional<int> percent);

Q_SIGNALS:
    void changed();

private:
    std::optional<int> m_percent;
    std::optional<int> m_peakPercent;
    int m_peak = 0;
    double m_lastPublished = -std::numeric_limits<double>::infinity();
};

// The header's "CPU 42%" from a load meter: the value coloured by how high it is, the peak in
// its tooltip. GUI thread.
class EditorLoadReadout : public QWidget
{
public:
    static inline const QString kHelp = QStringLiteral(
        "Audio processing load: time to compute each audio block vs. the time available. "
        "100 % = dropouts.");

    explicit EditorLoadReadout(EditorLoadMeter &meter, QWidget *parent = nullptr);

    QString valueText() const { return EditorLoadMeter::valueText(m_meter->percent()); }
    QColor valueColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont readoutFont() const;
    void refresh();

    QPointer<EditorLoadMeter> m_meter;
};

} // namespace quillo
