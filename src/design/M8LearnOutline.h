#pragma once

#include "design/M8MIDILearnContext.h"
#include "design/M8PulseModifier.h"

#include <QObject>
#include <QRectF>

class QPainter;

namespace quillo {

class GlowCache;

// The learn-mode outline around a MIDI-learnable control: nothing for the roles normal and
// inert; for mappable a 1 pt accent line, for selected a 2 pt one that pulses, on a rounded
// rectangle (radius 4) reaching 2 pt beyond the control. Needs an overhang of kReach around the
// control. Owned by the control; GUI thread.
class M8LearnOutline : public QObject
{
    Q_OBJECT

public:
    static constexpr double kOutset = 2;
    static constexpr double kRadius = 4;

    // Line width for a role; 0 draws nothing.
    static double lineWidth(M8MIDILearnContext::Role role);
    // The outline's rectangle around a control's `content`.
    static QRectF rect(const QRectF &content)
    {
        return content.adjusted(-kOutset, -kOutset, kOutset, kOutset);
    }
    // How far it reaches beyond the control, with the pulse's glow.
    static int reach();

    explicit M8LearnOutline(QObject *parent = nullptr);

    M8MIDILearnContext::Role role() const { return m_role; }
    void setRole(M8MIDILearnContext::Role role);

    void draw(QPainter &painter, const QRectF &content, GlowCache &cache) const;

    M8PulseModifier &pulse() { return m_pulse; }

Q_SIGNALS:
    // Repaint.
    void changed();

private:
    M8MIDILearnContext::Role m_role = M8MIDILearnContext::Role::normal;
    M8PulseModifier m_pulse;
};

// The accent dot that marks a control with a MIDI binding, 5 pt across, centred on a point (the
// control's top trailing corner).
namespace M8MIDIDot {
inline constexpr double kSize = 5;
QRectF rect(const QPointF &centre);
void draw(QPainter &painter, const QPointF &centre);
} // namespace M8MIDIDot

} // namespace quillo
