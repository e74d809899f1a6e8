#include "browse/ui/SetToast.h"

#include "browse/BrowseSetsModel.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

namespace {

constexpr double kToastRadius = 6;
constexpr double kToastMessageSize = 10;

QFont toastMessageFont()
{
    QFont font = Theme::current().m8Typography().monoFont(kToastMessageSize, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, SetToast::kTracking);
    return font;
}

} // namespace

SetToast::SetToast(BrowseSetsModel &sets, QWidget *parent)
    : QWidget(parent), m_sets(sets),
      m_message(
          new LineText({}, {&toastMessageFont, [] { return Theme::current().m8Palette().ink0; }})),
      m_undo(new M8GhostButton(QStringLiteral("Undo"), {}, M8ButtonSize::sm))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8 + kBottomPadding);
    row->setSpacing(12);
    row->addWidget(m_message, 0, Qt::AlignVCenter);
    row->addWidget(m_undo, 0, Qt::AlignVCenter);
    connect(m_undo, &M8GhostButton::clicked, this, [this] { m_sets.undoSetRemoval(); });
    connect(&sets, &BrowseSetsModel::setToastChanged, this, &SetToast::sync);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    sync();
}

QString SetToast::message() const
{
    return m_sets.setToast().value_or(QString());
}

void SetToast::sync()
{
    const std::optional<QString> &toast = m_sets.setToast();
    m_message->setText(toast.value_or(QString()));
    m_undo->setVisible(toast && m_sets.lastSetRemoval());
    setVisible(toast.has_value());
    adjustSize();
    Q_EMIT changed();
}

void SetToast::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate =
        QRectF(rect()).adjusted(0, 0, 0, -kBottomPadding).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(plate, kToastRadius, kToastRadius);
    painter.fillPath(shape, palette.bg2);
    painter.setPen(QPen(palette.border0, 1));
    painter.drawPath(shape);
}

} // namespace quillo
