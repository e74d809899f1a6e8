#pragma once

#include "design/AnimatedValue.h"

#include <QObject>

namespace quillo {

// The breathing look of active things (tab pills, learn outlines, LEDs). While active, and
// motion is allowed, the content swings between full and 35 % opacity (0.6 s each way, eased
// in and out), glowing while at full opacity. With reduced motion an active content stays at
// full opacity with a steady glow. Inactive: full opacity, no glow. Changes other than the
// swing ease out over 0.15 s. Owned by the control that pulses; GUI thread.
class M8PulseModifier : public QObject
{
    Q_OBJECT

public:
    static constexpr double kDimmedOpacity = 0.35;
    static constexpr int kSwingMs = 600;
    static constexpr double kGlowRadius = 3.0;

    // The resting look for a state: opacity and whether the glow is on.
    struct Look {
        double opacity;
        bool glowActive;

        bool operator==(const Look &) const = default;
    };
    static Look look(bool active, bool reduceMotion, bool dimmed);

    explicit M8PulseModifier(QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The current, animated values: paint the content at opacity() and its glow
    // (M8GlowModifier with kGlowRadius) at glowStrength().
    double opacity() const;
    double glowStrength() const;
    bool isSwinging() const { return m_swinging; }

    // Jumps to the end of a running ease-out (tests, and content shown at once).
    void finish();

Q_SIGNALS:
    // An animated value moved: repaint.
    void changed();

private:
    void update();

    bool m_active = false;
    bool m_swinging = false;
    AnimatedValue m_dim;  // 0 full, 1 dimmed
    AnimatedValue m_glow; // glow strength while not swinging
};

} // namespace quillo
