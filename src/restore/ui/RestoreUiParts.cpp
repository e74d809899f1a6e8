#include "restore/ui/RestoreUiParts.h"

#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/LineText.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QPainter>

namespace quillo {

namespace RestoreUi {

LineText *monoText(const QString &text, M8Theme::TextRole role, QFont::Weight weight, Ink ink,
                   Qt::TextElideMode elide)
{
    return new LineText(text, {[role, weight] {
                                   return Theme::current().m8Typography().monoFont(
                                       M8Theme::baseSize(role), weight);
                               },
                               [ink] { return Theme::current().m8Palette().*ink; }, elide});
}

LineText *bodyText(const QString &text, Ink ink)
{
    return new LineText(text, {[] { return Theme::current().m8Typography().bodyFont(); },
                               [ink] { return Theme::current().m8Palette().*ink; }});
}

LineText *displayText(const QString &text, Ink ink)
{
    return new LineText(text, {[] { return Theme::current().m8Typography().displayFont(); },
                               [ink] { return Theme::current().m8Palette().*ink; }});
}

QWidget *loadingRow(const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(new BusyIndicator);
    layout->addWidget(bodyText(text, &M8Theme::Palette::ink2));
    layout->addStretch(1);
    return row;
}

QString samplesNotFound(qsizetype missing)
{
    if (missing < 1)
        return {};
    return QStringLiteral(", ") + QString::number(missing) +
           QStringLiteral(" not found in this backup");
}

} // namespace RestoreUi

RestoreCheckMark::RestoreCheckMark(bool checked, QWidget *parent)
    : QWidget(parent), m_checked(checked)
{
    setFixedSize(18, 18);
    // The card it stands in tells whether it is selected.
    markAsDecoration(*this);
}

void RestoreCheckMark::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const M8Theme::Palette &p = Theme::current().m8Palette();
    const QColor accent = Theme::current().m8Accent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_checked ? accent : p.border0, 1));
    painter.setBrush(m_checked ? QBrush(accent) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, 2, 2);
    if (m_checked) {
        QFont mark = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mark.setPointSizeF(15);
        mark.setBold(true);
        painter.setFont(mark);
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("✓"));
    }
}

} // namespace quillo
