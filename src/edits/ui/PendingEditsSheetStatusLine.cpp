#include "edits/ui/PendingEditsSheetStatusLine.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

PendingEditsSheetStatusLine::PendingEditsSheetStatusLine(const QString &text, M8Tone tone,
                                                         QWidget *parent)
    : QWidget(parent), m_tone(tone)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(11, 4, 0, 4);
    row->setSpacing(0);
    m_text = new WrappedText(text, {[] { return font(); }, [tone] { return colour(tone); }});
    row->addWidget(m_text, 1);
}

QString PendingEditsSheetStatusLine::text() const
{
    return m_text->text();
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
    bar.addRoundedRect(QRectF(0, 4, 3, height() - 8), 2, 2);
    painter.fillPath(bar, colour(m_tone));
}

} // namespace quillo
