/*
 * Moves the hover look between two rows: m_in drives the row under the pointer and m_out the one
 * it left. setHovered hands the levels over, and level() reads them back for the painting.
 */
#include "design/components/RowHoverFade.h"

#include <utility>

namespace quillo {

RowHoverFade::RowHoverFade(QObject *parent) : QObject(parent), m_in(0.0, this), m_out(0.0, this)
{
    connect(&m_in, &AnimatedValue::valueChanged, this, [this] {
        if (!m_hovered.isEmpty())
            Q_EMIT rowChanged(m_hovered);
    });
    connect(&m_out, &AnimatedValue::valueChanged, this, [this] {
        if (!m_left.isEmpty())
            Q_EMIT rowChanged(m_left);
    });
}

void RowHoverFade::setHovered(const QString &key)
{
    if (key == m_hovered)
        return;
    if (!m_left.isEmpty() && m_left != key) {
        const QString dropped = std::exchange(m_left, QString());
        m_out.setValue(0.0);
        // m_left is already empty here, so a repaint that asks for the dropped row's level gets 0.
        Q_EMIT rowChanged(dropped);
    }
    // The row left behind eases out from where it stands; a row entered again takes its look
    // back from there.
    const double from = m_left == key ? m_out.value() : 0.0;
    // `from` is read before m_out is overwritten here. Leaving A at 0.6 for B starts m_out at 0.6;
    // coming back while it stands at 0.4 starts m_in at 0.4.
    if (!m_hovered.isEmpty()) {
        m_left = m_hovered;
        m_out.setValue(m_in.value());
        m_out.easeTo(0.0);
    } else {
        m_left.clear();
        m_out.setValue(0.0);
    }
    m_hovered = key;
    m_in.setValue(from);
    if (!key.isEmpty())
        m_in.easeTo(1.0);
}

double RowHoverFade::level(const QString &key) const
{
    if (key.isEmpty())
        return 0;
    if (key == m_hovered)
        return m_in.value();
    if (key == m_left)
        return m_out.value();
    return 0;
}

} // namespace quillo
