#pragma once

#include "core/Clock.h"
#include "core/M8ThemeTypes.h"
#include "design/M8ThemePalette.h"
#include "design/components/M8LevelHold.h"
#include "design/components/M8PressableButton.h"

#include <QColor>

#include <optional>

namespace quillo {

// A traffic light for one audio level: an 8 pt dot that is dim without signal, green in range,
// orange when hot and red at full scale or while the owner's clip latch is set. A short peak
// hold (M8LevelHold) keeps a brief peak visible. Without levels it shows a dash. A click (or
// Space) on a latched dot asks the owner to clear the latch; the dot keeps its hold. The tone is
// worked out from the clock whenever the dot is drawn; there is no timer. GUI thread.
class M8LevelDot : public M8PressableButton
{
    Q_OBJECT

public:
    // What the level is judged against: an input target level, or full scale for an output.
    struct Side {
        enum class Kind { input, output };

        Kind kind = Kind::output;
        double targetDB = 0; // input only

        static Side input(double targetDB) { return {Kind::input, targetDB}; }
        static Side output() { return {Kind::output, 0}; }

        bool operator==(const Side &other) const
        {
            return kind == other.kind && (kind == Kind::output || targetDB == other.targetDB);
        }
    };

    static constexpr double kWidth = 16;
    static constexpr double kMinimumHeight = 32;
    static constexpr double kDotSize = 8;

    // The hold after a reading: none clears it, a reading at or above the shown level restarts
    // it, a lower one (or NaN) lets it keep falling; a first NaN starts none.
    static std::optional<M8LevelHold> held(const std::optional<M8LevelHold> &hold,
                                           std::optional<float> reading, Clock::TimePoint now);
    // The tone at `now`: err while latched, then neutral without hold or at −60 dB or lower,
    // err from 0 dB, else ok/warn against the side's limit.
    static M8Tone tone(const Side &side, const std::optional<M8LevelHold> &hold, bool latched,
                       Clock::TimePoint now);
    static QColor toneColour(M8Tone tone, const M8Theme::Palette &palette);
    // "Good", "Hot", "Clipped", "No signal".
    static QString toneName(M8Tone tone);
    static QString help(const Side &side, bool available);

    explicit M8LevelDot(const Side &side = Side::output(), QWidget *parent = nullptr);

    const Side &side() const { return m_side; }
    void setSide(const Side &side);
    // What assistive technology calls the dot; empty: "Input level" or "Output level".
    void setAccessibleLabel(const QString &label);

    std::optional<float> peakDB() const { return m_peakDB; }
    // The latest peak reading, none when there is none. Cheap: stores, updates the hold and
    // schedules a repaint.
    void setPeakDB(std::optional<float> peakDB);

    bool isLatched() const { return m_latched; }
    void setLatched(bool latched);

    bool isAvailable() const { return m_available; }
    void setAvailable(bool available);

    const std::optional<M8LevelHold> &hold() const { return m_hold; }
    // The tone now.
    M8Tone currentTone() const;
    // The colour being drawn (it eases to a new tone's over 0.15 s).
    QColor shownColour() const;
    AnimatedValue &toneAnimation() { return m_toneMix; }

    QString accessibleValueText() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    bool accessiblePressable() const override { return m_latched; }
    bool accessibleShowsChild(const QWidget *) const override { return false; }

Q_SIGNALS:
    // The user clicked the dot while it was latched.
    void clearRequested();

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void click() override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void followTone();

    Side m_side;
    QString m_accessibleLabel;
    std::optional<float> m_peakDB;
    bool m_latched = false;
    bool m_available = true;
    std::optional<M8LevelHold> m_hold;
    M8Tone m_tone = M8Tone::neutral;
    QColor m_fromColour;
    AnimatedValue m_toneMix{1.0};
};

} // namespace quillo
