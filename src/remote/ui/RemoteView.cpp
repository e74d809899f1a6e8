#include "remote/ui/RemoteView.h"

#include "remote/M8KeyMachine.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/ui/M8ScreenLayerView.h"

#include <QKeyEvent>
#include <QPainter>

namespace quillo {

namespace {

// The M8's own screen sizes: the first frame's aspect until a frame tells.
constexpr QSize kDefaultScreen(320, 240);

} // namespace

RemoteView::RemoteView(M8RemoteViewModel &remote, AppSettings &settings, KeyMapStore &keys,
                       KeyboardLayoutLabels &layoutLabels, QWidget *parent)
    : M8ScreenPlaceholder(QStringLiteral("REMOTE"), parent), m_remote(remote), m_settings(settings),
      m_keys(keys), m_layoutLabels(layoutLabels), m_screenLayer(new M8ScreenLayerView(this))
{
    m_screenLayer->hide();
    m_screenLayer->setOnBackground([this](std::uint32_t background) {
        m_background = background;
        update();
    });
    connect(m_screenLayer, &M8ScreenLayerView::framePresented, this, &RemoteView::placeScreen);
    setFocusPolicy(Qt::StrongFocus);
    connect(&remote, &M8RemoteViewModel::stateChanged, this, &RemoteView::refresh);
    refresh();
}

bool RemoteView::event(QEvent *event)
{
    // The M8's keys go to the M8 while live, before any shortcut of the app takes them; chords
    // with Ctrl or Super stay shortcuts.
    if (event->type() == QEvent::ShortcutOverride &&
        m_remote.state().kind == M8RemoteState::Kind::live) {
        auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<M8KeyEvent> translated = M8KeyEventFront(m_keyFront).translate(*key);
        if (translated && translated->kind != M8KeyEvent::Kind::flagsChanged &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
            M8KeyMachine::handles(translated->keyCode)) {
            event->accept();
            return true;
        }
    }
    return M8ScreenPlaceholder::event(event);
}

void RemoteView::keyPressEvent(QKeyEvent *event)
{
    if (!playKey(event))
        M8ScreenPlaceholder::keyPressEvent(event);
}

void RemoteView::keyReleaseEvent(QKeyEvent *event)
{
    if (!playKey(event))
        M8ScreenPlaceholder::keyReleaseEvent(event);
}

void RemoteView::focusOutEvent(QFocusEvent *event)
{
    m_keyFront.reset();
    M8ScreenPlaceholder::focusOutEvent(event);
}

bool RemoteView::playKey(QKeyEvent *event)
{
    const std::optional<M8KeyEvent> translated = m_keyFront.translate(*event);
    if (!translated || m_remote.handleKey(*translated))
        return false;
    event->accept();
    return true;
}

void RemoteView::setFramebuffer(std::shared_ptr<M8FrameSource> framebuffer)
{
    m_background = framebuffer ? std::optional(framebuffer->background()) : std::nullopt;
    m_screenLayer->setVisible(framebuffer != nullptr);
    m_screenLayer->setFramebuffer(std::move(framebuffer));
    placeScreen();
    update();
}

void RemoteView::resizeEvent(QResizeEvent *event)
{
    M8ScreenPlaceholder::resizeEvent(event);
    placeScreen();
}

void RemoteView::paintEvent(QPaintEvent *event)
{
    if (!m_screenLayer->framebuffer()) {
        M8ScreenPlaceholder::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(0xFF000000u | m_background.value_or(0)));
}

// As large as fits, centred, in the M8 screen's aspect.
void RemoteView::placeScreen()
{
    const QSize source =
        m_screenLayer->sourceSize().isEmpty() ? kDefaultScreen : m_screenLayer->sourceSize();
    const QSize fitted = source.scaled(size(), Qt::KeepAspectRatio);
    const QRect place(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                      fitted);
    if (m_screenLayer->geometry() != place)
        m_screenLayer->setGeometry(place);
}

void RemoteView::refresh()
{
    using Kind = M8RemoteState::Kind;
    const bool live = m_remote.state().kind == Kind::live;
    if (live != (m_screenLayer->framebuffer() != nullptr))
        setFramebuffer(live ? m_remote.framebuffer() : nullptr);
    // The M8's screen takes the keys as soon as it shows.
    if (live && isVisible())
        setFocus(Qt::OtherFocusReason);
    switch (m_remote.state().kind) {
    case Kind::noM8:
        setDetail(QStringLiteral("NO M8 CONNECTED"));
        break;
    case Kind::diskMode:
        setDetail(QStringLiteral("M8 IN DISK MODE"));
        break;
    case Kind::ready:
        setDetail(QStringLiteral("M8 READY"));
        break;
    case Kind::connecting:
        setDetail(QStringLiteral("CONNECTING…"));
        break;
    case Kind::live:
        setDetail(QStringLiteral("LIVE"));
        break;
    case Kind::portBusy:
        setDetail(QStringLiteral("PORT BUSY"));
        break;
    case Kind::portGone:
        setDetail(QStringLiteral("PORT GONE"));
        break;
    case Kind::lost:
        setDetail(QStringLiteral("CONNECTION LOST"));
        break;
    }
}

} // namespace quillo
