/*
 * Lays out a settings line with an optional notice below it and paints the row's background.
 * Highlight and focus both feed paintEvent(), so a change of either asks for a repaint;
 * setStopName() sets the focus policy, from which the accessible role is derived as well.
 */
#include "app/settings/ShortcutHitRow.h"

#include "design/M8Accessible.h"
#include "design/Theme.h"
#include "design/components/M8SettingsRow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quillo {

ShortcutHitRow::ShortcutHitRow(const QString &id, M8SettingsRow *line, QWidget *notice,
                               QWidget *parent)
    : QWidget(parent), m_id(id), m_line(line), m_notice(notice)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding,
                               kVerticalPadding);
    column->setSpacing(kSpacing);
    column->addWidget(line);
    if (notice)
        column->addWidget(notice);
}

void ShortcutHitRow::setNotice(QWidget *notice)
{
    // The old notice is hidden and taken out of the layout at once, since deleteLater() leaves it
    // alive until control returns to the event loop.
    if (m_notice) {
        m_notice->hide();
        layout()->removeWidget(m_notice);
        m_notice->deleteLater();
    }
    m_notice = notice;
    if (notice)
        layout()->addWidget(notice);
}

void ShortcutHitRow::setHighlight(Highlight highlight)
{
    if (highlight == m_highlight)
        return;
    m_highlight = highlight;
    update();
}

void ShortcutHitRow::setStopName(const QString &name)
{
    setFocusPolicy(name.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    if (name != accessibleName())
        setAccessibleNameOutsideFocus(*this, name);
}

void ShortcutHitRow::paintEvent(QPaintEvent *)
{
    // Focus alone paints at the cursor opacity: with Highlight::none and the focus the fill gets
    // 0.08, while a flashed row gets 0.18 whether focused or not.
    if (m_highlight == Highlight::none && !hasFocus())
        return;
    QColor fill = Theme::current().m8Accent();
    fill.setAlphaF(float(m_highlight == Highlight::flashed ? kFlashOpacity : kCursorOpacity));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void ShortcutHitRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void ShortcutHitRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace quillo
