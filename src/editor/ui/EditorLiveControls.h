#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

class SampleEditorPlayback;

// COMP's MAKEUP as shown: the manual make-up, or in AUTO the live make-up the compressor
// applies (to a tenth of a dB), else the fallback. Follows the playback's make-up, dropping
// repeats, and hands each new value and caption to `show`. GUI thread.
class SampleMakeupFollower : public QObject
{
    Q_OBJECT

public:
    struct Shown {
        double value = 0;
        QString caption;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    // `value` to the nearest tenth, halves away from zero, in single precision.
    static std::optional<float> quantised(std::optional<float> value);
    static Shown shown(std::optional<double> makeupDB, std::optional<float> live, double fallback);

    SampleMakeupFollower(SampleEditorPlayback &playback, std::function<void(const Shown &)> show,
                         QObject *parent = nullptr);
    // The recipe's make-up (none: AUTO) and the AUTO value before any live one.
    void setMakeup(std::optional<double> makeupDB, double fallback);
    const std::optional<float> &live() const { return m_live; }

private:
    void follow();
    void present();

    QPointer<SampleEditorPlayback> m_playback;
    std::function<void(const Shown &)> m_show;
    std::optional<double> m_makeupDB;
    double m_fallback = 0;
    std::optional<float> m_live;
};

} // namespace quillo
