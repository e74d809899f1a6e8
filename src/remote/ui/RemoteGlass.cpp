/*
 * Draws the words and buttons that lie over the M8's picture, and turns clicks, pointer moves and
 * focus changes on that area into callbacks and signals. RemoteGlass::refresh is the way in: it
 * reads the link's state from the view model, renames the glass for assistive technology and,
 * unless the link is live, shows and refreshes the overlay. The overlay then sets its looks, texts
 * and visibility from that same state. Nothing here listens to the model, so the owner has to call
 * refresh after a change of state, notice, shortcut or theme.
 */
#include "remote/ui/RemoteGlass.h"

#include "design/M8Accessible.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "remote/M8RemoteViewModel.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quillo {

namespace {

constexpr double kTitleGlowRadius = 5;
constexpr double kPadding = 24;

// The size depends on the current theme's type scale, so the font must be asked for again after a
// theme change. `tracking` is in pixels and is not scaled here.
QFont glassFont(double base, double tracking)
{
    const M8Theme::Typography &type = Theme::current().m8Typography();
    QFont font = M8Theme::font(
        {M8Theme::scaledSize(base, type.scale), QFont::Bold, M8Theme::FontDesign::monospaced});
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Measuring and painting share these flags; if they differed, the wrapped lines would not fit the
// height that heightForWidth reported.
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

RemoteGlassText::RemoteGlassText(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RemoteGlassText::setLook(const QFont &font, const QColor &colour, std::optional<QColor> glow)
{
    m_font = font;
    m_colour = colour;
    m_glow = glow;
    updateGeometry();
    update();
}

void RemoteGlassText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// The rectangle is far taller than the texts need, so the result is the height of the wrapped
// lines alone. It is rounded up, 40.2 to 41, so that the last line is not cut.
int RemoteGlassText::heightForWidth(int width) const
{
    const QRectF bounds =
        QFontMetricsF(m_font).boundingRect(QRectF(0, 0, width, 1e6), kTextFlags, m_text);
    return int(std::ceil(bounds.height()));
}

// Asks for room for the text on one line. The extra pixel is slack for rounding: an advance of
// 99.3 gives 101.
QSize RemoteGlassText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 1,
                 int(std::ceil(metrics.height())));
}

void RemoteGlassText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(m_font);
    if (m_glow && m_glow->alpha() > 0) {
        // The glyphs' outlines, blurred once per text and size.
        QPainterPath path;
        const QFontMetricsF metrics(m_font);
        const QRectF bounds = metrics.boundingRect(QRectF(rect()), kTextFlags, m_text);
        if (bounds.width() <= width()) {
            // addText wants the baseline, not the top edge, so the ascent is added to reach the
            // line that drawText paints over it.
            path.addText(QPointF(bounds.left(), bounds.top() + metrics.ascent()), m_font, m_text);
            m_glows.draw(painter, path, kTitleGlowRadius, *m_glow);
        }
    }
    painter.setPen(m_colour);
    painter.drawText(rect(), kTextFlags, m_text);
}

RemoteStatusOverlay::RemoteStatusOverlay(M8RemoteViewModel &remote, QWidget *parent)
    : QWidget(parent), m_remote(remote), m_notice(new QWidget(this)),
      m_noticeTitle(new RemoteGlassText(m_notice)), m_noticeDetail(new RemoteGlassText(m_notice)),
      m_ok(new M8GhostButton(QStringLiteral("OK"), {}, M8ButtonSize::sm, m_notice)),
      m_title(new RemoteGlassText(this)), m_detail(new RemoteGlassText(this)),
      m_eject(new M8PrimaryButton(QStringLiteral("EJECT CARD"), QStringLiteral("eject"),
                                  M8ButtonSize::md, this))
{
    auto *notice = new QVBoxLayout(m_notice);
    notice->setContentsMargins(0, 0, 0, 8);
    notice->setSpacing(4);
    notice->addWidget(m_noticeTitle);
    notice->addWidget(m_noticeDetail);
    notice->addWidget(m_ok, 0, Qt::AlignHCenter);
    // Equal stretches at top and bottom keep the visible pieces centred; hidden ones take no room
    // in the layout.
    auto *column = new QVBoxLayout(this);
    const int padding = int(kPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(m_notice);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    column->addWidget(m_eject, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_ok->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_eject->setToolTip(
        QStringLiteral("Eject the M8's card safely; the M8 goes back to REMOTE by itself"));
    connect(m_ok, &M8PressableButton::clicked, &remote, &M8RemoteViewModel::dismissNotice);
    connect(m_eject, &M8PressableButton::clicked, &remote, &M8RemoteViewModel::ejectCard);
    // The button takes ownership of the effect. refresh casts it back to this type unchecked, so
    // no other kind of effect may be put in its place.
    auto *dim = new QGraphicsOpacityEffect(m_eject);
    m_eject->setGraphicsEffect(dim);
}

// Looks are set again at each call so that a theme change shows. Outside a crt monitor the glow
// gets alpha 0, which paintEvent treats as no glow. The notice and the link's state are handled
// apart: either may be there without the other.
void RemoteStatusOverlay::refresh(const std::optional<QString> &connectShortcut)
{
    const Theme &t = Theme::current();
    const M8Theme::Monitor &monitor = t.monitor();
    const QColor accent = t.m8Accent();
    QColor glow = accent;
    glow.setAlphaF(monitor.kind == M8Theme::Monitor::Kind::crt ? 0.45f : 0.0f);
    m_noticeTitle->setLook(glassFont(11, 1.2), M8Theme::Palette::dark().warn);
    m_noticeDetail->setLook(glassFont(9, 1), monitor.offInk);
    m_title->setLook(glassFont(15, 1.5), accent, glow);
    m_detail->setLook(glassFont(10, 1.2), monitor.offInk);

    const std::optional<M8RemoteNotice> &notice = m_remote.notice();
    m_notice->setVisible(notice.has_value());
    if (notice) {
        const RemoteStateTexts texts = remoteNoticeTexts(*notice);
        m_noticeTitle->setText(texts.title);
        m_noticeDetail->setText(texts.detail.value_or(QString()));
    }
    const M8RemoteState &state = m_remote.state();
    const std::optional<RemoteStateTexts> texts = remoteStateTexts(state, connectShortcut);
    // portGone has no texts, so title and detail both hide; connecting has a title but no detail.
    m_title->setVisible(texts.has_value());
    m_detail->setVisible(texts && texts->detail);
    if (texts) {
        m_title->setText(texts->title);
        m_detail->setText(texts->detail.value_or(QString()));
    }
    const bool disk = state.kind == M8RemoteState::Kind::diskMode;
    m_eject->setVisible(disk);
    // A mounted card gives an opaque button; busy, mounting and ejecting leave it disabled at
    // opacity 0.4.
    if (disk) {
        const RemoteEjectButton button = remoteEjectButton(state.diskMode);
        m_eject->setTitle(button.title);
        m_eject->setEnabled(button.enabled);
        static_cast<QGraphicsOpacityEffect *>(m_eject->graphicsEffect())
            ->setOpacity(button.enabled ? 1.0 : 0.4);
    }
}

RemoteGlass::RemoteGlass(M8RemoteViewModel &remote, std::function<void()> focus, QWidget *parent)
    : QWidget(parent), m_remote(remote), m_focus(std::move(focus)),
      m_overlay(new RemoteStatusOverlay(remote, this))
{
    // Tab reaches it; a click asks for the keys through `focus` instead.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("M8 screen"));
    connect(&m_hover, &M8HoverModifier::hoveringChanged, this, &RemoteGlass::hoveredChanged);
}

void RemoteGlass::refresh(const std::optional<QString> &connectShortcut)
{
    const bool live = m_remote.state().kind == M8RemoteState::Kind::live;
    setAccessibleDescription(live ? QStringLiteral("Click to play the M8 from the keyboard")
                                  : QString());
    // The tab's first stop: while the link is not live it reads what the glass says.
    QString name = QStringLiteral("M8 screen");
    // Title and detail are joined as sentences: a lost link begins "M8 screen: CONNECTION LOST."
    // and the detail follows in its spoken form. A live link keeps the bare name.
    if (const std::optional<RemoteStateTexts> texts =
            live ? std::nullopt : remoteStateTexts(m_remote.state(), connectShortcut)) {
        name += QStringLiteral(": ") + texts->title + u'.';
        if (texts->detail)
            name += u' ' + accessibleSpokenSeparators(*texts->detail) + u'.';
    }
    setAccessibleNameOutsideFocus(*this, name);
    m_overlay->setVisible(!live);
    if (!live)
        m_overlay->refresh(connectShortcut);
}

void RemoteGlass::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    Q_EMIT focusChanged();
}

void RemoteGlass::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    Q_EMIT focusChanged();
}

void RemoteGlass::mousePressEvent(QMouseEvent *event)
{
    // Calling an empty std::function would throw, hence the second test. Presses of other buttons
    // are accepted too, so they do not travel on to the parent.
    if (event->button() == Qt::LeftButton && m_focus)
        m_focus();
    event->accept();
}

void RemoteGlass::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held Qt keeps sending moves from outside the widget, so the position is
    // tested and not assumed to be inside.
    m_hover.setPointerInside(rect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void RemoteGlass::enterEvent(QEnterEvent *event)
{
    m_hover.setPointerInside(true);
    QWidget::enterEvent(event);
}

void RemoteGlass::leaveEvent(QEvent *event)
{
    m_hover.setPointerInside(false);
    QWidget::leaveEvent(event);
}

void RemoteGlass::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay sits in no layout, so it is sized by hand here to cover the whole glass.
    m_overlay->setGeometry(rect());
}

} // namespace quillo
