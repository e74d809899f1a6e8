/*
 * Draws one toned status line: a custom-painted bar at the left and a wrapping text child that
 * holds the words, the focus and the accessible name. The child asks for its colour through a
 * callback that reads the current tone, so a change of tone needs only a repaint. The outer widget
 * paints the focus ring although the child has the focus, which is why it filters the child's
 * focus events.
 */
#include "edits/ui/PendingEditsSheetStatusLine.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/WrappedText.h"
#include "edits/ui/PendingEditsSheetTexts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

PendingEditsSheetStatusLine::PendingEditsSheetStatusLine(const QString &text, M8Tone tone,
                                                         QWidget *parent)
    : QWidget(parent), m_tone(tone)
{
    // The left margin of 11 clears the 3-wide bar by 8.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(11, 4, 0, 4);
    row->setSpacing(0);
    m_text = new WrappedText(text, {[] { return font(); }, [this] { return colour(m_tone); }});
    m_text->installEventFilter(this);
    row->addWidget(m_text, 1);
    // The text is already in place; this call adds the accessible name.
    setText(text);
}

QString PendingEditsSheetStatusLine::text() const
{
    return m_text->text();
}

void PendingEditsSheetStatusLine::setText(const QString &text)
{
    m_text->setText(text);
    // Read without its mark.
    const QString spoken = PendingEditsSheetTexts::spokenLine(text);
    m_text->setAccessibleName(spoken == text ? QString() : spoken);
}

void PendingEditsSheetStatusLine::setTone(M8Tone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
    m_text->update();
}

void PendingEditsSheetStatusLine::setTabStop(bool stop)
{
    m_text->setFocusPolicy(stop ? Qt::TabFocus : Qt::NoFocus);
}

QWidget *PendingEditsSheetStatusLine::stop() const
{
    return m_text;
}

bool PendingEditsSheetStatusLine::eventFilter(QObject *watched, QEvent *event)
{
    // Only asks for a repaint of the ring; the event still goes on to the text.
    if (watched == m_text &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

QColor PendingEditsSheetStatusLine::colour(M8Tone tone)
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    switch (tone) {
    case M8Tone::ok:
        return p.ok;
    case M8Tone::warn:
        return p.warn;
    case M8Tone::err:
        return p.err;
    case M8Tone::accent:
        return Theme::current().m8AccentText();
    case M8Tone::neutral:
        break;
    }
    return p.ink2;
}

QFont PendingEditsSheetStatusLine::font()
{
    QFont font = Theme::current().m8Typography().monoFont(
        M8Theme::baseSize(M8Theme::TextRole::caption), QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

void PendingEditsSheetStatusLine::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    // Inset by 4 at both ends, like the text: a height of 30 gives a bar 22 high.
    bar.addRoundedRect(QRectF(0, 4, 3, height() - 8), 2, 2);
    painter.fillPath(bar, colour(m_tone));
    if (KeyboardFocus::showsRing(*m_text)) {
        painter.setPen(QPen(Theme::current().m8Accent(), 2));
        // Half of the 2-wide pen falls outside its path, so the inset of 1 keeps the ring from
        // being clipped.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

} // namespace quillo
