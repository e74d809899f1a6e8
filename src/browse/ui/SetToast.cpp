/*
 * Turns the sets model's optional message into a small plate that fades in, swaps its text and
 * fades out. A change of the toast runs sync, which picks the fade for the case at hand, fills in
 * the text and the Undo offer, then has showFades apply the opacities. One fade covers the whole
 * plate and another the message alone, so a new message can fade in while the plate stays. The
 * widget hides itself in showFades, once the plate's fade has come to rest at 0.
 */
#include "browse/ui/SetToast.h"

#include "browse/BrowseSetsModel.h"
#include "design/AnimatedValue.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/OpacityFade.h"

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
      m_undo(new M8GhostButton(QStringLiteral("Undo"), {}, M8ButtonSize::sm)),
      m_told(new M8Announcement({}, this)), m_fade(new AnimatedValue(0.0, this)),
      m_messageFade(new AnimatedValue(1.0, this))
{
    // Nothing to see: the message beside it shows what it tells.
    m_told->setFixedSize(0, 0);
    m_told->hide();
    auto *row = new QHBoxLayout(this);
    // The bottom margin includes kBottomPadding, which paintEvent leaves unpainted, so the row has
    // 8 above and 8 below it within the plate.
    row->setContentsMargins(12, 8, 12, 8 + kBottomPadding);
    row->setSpacing(12);
    row->addWidget(m_message, 0, Qt::AlignVCenter);
    row->addWidget(m_undo, 0, Qt::AlignVCenter);
    connect(m_undo, &M8GhostButton::clicked, this, [this] { m_sets.undoSetRemoval(); });
    connect(&sets, &BrowseSetsModel::setToastChanged, this, &SetToast::sync);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(m_fade, &AnimatedValue::valueChanged, this, &SetToast::showFades);
    connect(m_messageFade, &AnimatedValue::valueChanged, this, &SetToast::showFades);
    setVisible(false);
    sync();
}

QString SetToast::message() const
{
    return m_sets.setToast().value_or(QString());
}

void SetToast::sync()
{
    const std::optional<QString> &toast = m_sets.setToast();
    // Fading out, it takes no more clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, !toast);
    if (!toast) {
        // What it said stays while it fades out.
        m_fade->easeTo(0.0);
        showFades();
        return;
    }
    // Judged by the target, not the value: a message that comes at opacity 0.4 on the way out
    // still counts as appearing and turns the fade round.
    const bool appearing = m_fade->target() == 0.0;
    if (appearing) {
        m_messageFade->setValue(1.0);
        m_fade->easeTo(1.0);
    } else if (*toast != m_message->text()) {
        m_messageFade->setValue(0.0);
        m_messageFade->easeTo(1.0);
    }
    m_message->setText(*toast);
    m_undo->setVisible(m_sets.lastSetRemoval().has_value());
    // Each message is told as it comes, where the focus is not; unless the window that asked
    // for it tells it.
    m_told->hide();
    m_told->setText(*toast);
    setVisible(true);
    m_told->setVisible(m_sets.isSetToastTold());
    showFades();
    adjustSize();
    Q_EMIT changed();
}

void SetToast::showFades()
{
    setFadeOpacity(*this, m_fade->value());
    setFadeOpacity(*m_message, m_messageFade->value());
    // The target counts too: as a fade-in starts the value is still 0, which alone would hide the
    // toast again.
    if (m_fade->value() <= 0.0 && m_fade->target() == 0.0)
        setVisible(false);
}

void SetToast::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A toast 50 high gets a plate from 0.5 to 33.5: 16 off the bottom, then half a pixel in, so
    // the 1-wide outline falls on whole pixels.
    const QRectF plate =
        QRectF(rect()).adjusted(0, 0, 0, -kBottomPadding).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(plate, kToastRadius, kToastRadius);
    painter.fillPath(shape, palette.bg2);
    painter.setPen(QPen(palette.border0, 1));
    painter.drawPath(shape);
}

} // namespace quillo
