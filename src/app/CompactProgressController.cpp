/*
 * Turns the main window into a small always-on-top strip and back by changing its flags and
 * geometry in place. enter() records the subject, frame and level, announces the new state and
 * leaves the resizing to a queued applyCompactFrame(). Both ways back, exit() and
 * activeSubjectsChanged(), copy the saved frame, clear the state and then call restoreWindow().
 */
#include "app/CompactProgressController.h"

#include "design/ReduceMotion.h"
#include "design/windows/MainWindowPresenter.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QWidget>
#include <QWindow>

namespace quillo {

namespace {

constexpr Qt::WindowFlags kButtonHints =
    Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
// CustomizeWindowHint makes the absence of the button hints count; the title hint keeps the title
// bar.
constexpr Qt::WindowFlags kCustomHints = Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Changes the flags of a shown window in place: QWidget::setWindowFlags() would re-create, and
// so hide, the native window.
void changeWindowFlags(QWidget &window, Qt::WindowFlags flags)
{
    if (window.windowFlags() == flags)
        return;
    // Both calls are needed: the first updates the widget's own record, which later windowFlags()
    // reads rely on, the second the native window. Without a native window nothing is on screen
    // yet, so the plain setter will do.
    if (QWindow *handle = window.windowHandle()) {
        window.overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window.setWindowFlags(flags);
    }
}

// The widths of the window frame around the content on each side.
QMargins frameMargins(const QWidget &window)
{
    // With content of 420x110 at (100, 130) in a frame of 422x141 at (99, 100) this gives 1, 30, 1
    // and 1. QRect's right and bottom lie one pixel inside the edge, which cancels out in the
    // differences.
    const QRect frame = window.frameGeometry();
    const QRect content = window.geometry();
    return {content.left() - frame.left(), content.top() - frame.top(),
            frame.right() - content.right(), frame.bottom() - content.bottom()};
}

} // namespace

CompactProgressController::CompactProgressController(QObject *parent) : QObject(parent)
{}

CompactProgressController::~CompactProgressController() = default;

void CompactProgressController::enter(const QList<CompactProgressSubject> &activeSubjects)
{
    QWidget *window = MainWindowPresenter::mainWindow();
    if (!window || window->isMinimized())
        return;
    if (!m_state.enter(activeSubjects, window->frameGeometry()))
        return;
    // Read only once the state has accepted: a second call while compact would otherwise save the
    // floating level as the one to return to.
    m_savedLevel = windowLevel(*window);
    Q_EMIT stateChanged();

    // Queued so that listeners of stateChanged can first show the strip and lower the minimum
    // size, which would stop the shrinking. The window may be gone by then, hence the QPointer.
    QMetaObject::invokeMethod(
        this,
        [this, guarded = QPointer<QWidget>(window)] {
            if (guarded)
                applyCompactFrame(*guarded);
        },
        Qt::QueuedConnection);
}

void CompactProgressController::activeSubjectsChanged(
    const QList<CompactProgressSubject> &activeSubjects)
{
    if (!m_state.shown || activeSubjects.contains(*m_state.shown))
        return;
    // Copied out first, because clearState() wipes the saved frame.
    const std::optional<QRect> saved = m_state.savedFrame;
    clearState();
    restoreWindow(saved);
}

void CompactProgressController::exit()
{
    const std::optional<QRect> saved = m_state.savedFrame;
    clearState();
    restoreWindow(saved);
}

void CompactProgressController::applyCompactFrame(QWidget &window)
{
    // The user may have expanded again before this turn came.
    if (!m_state.shown)
        return;
    // Measured while the window still has its usual decoration. Margins of 1, 30, 1 and 1 make
    // 420x110 into a frame of 422x141, placed at the old top-left corner.
    const QMargins margins = frameMargins(window);
    const QRect compact(window.frameGeometry().topLeft(), kCompactContentSize.grownBy(margins));
    setWindowButtonsHidden(true, window);
    // Off before the window shrinks, so that the strip's size is not taken for the window's own.
    MainWindowPresenter::setFrameSavingEnabled(false);
    setWindowLevel(window, kFloatingLevel);
    setFrame(window, compact);
}

void CompactProgressController::restoreWindow(const std::optional<QRect> &savedFrame)
{
    if (!savedFrame)
        return;
    QWidget *window = MainWindowPresenter::mainWindow();
    if (!window)
        return;
    setWindowLevel(*window, m_savedLevel);
    setWindowButtonsHidden(false, *window);
    setFrame(*window, *savedFrame);
    MainWindowPresenter::setFrameSavingEnabled(true);
}

int CompactProgressController::windowLevel(const QWidget &window)
{
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? kFloatingLevel : kNormalLevel;
}

// Any level other than kFloatingLevel clears the hint, so 1 is treated like 0.
void CompactProgressController::setWindowLevel(QWidget &window, int level)
{
    changeWindowFlags(
        window, window.windowFlags().setFlag(Qt::WindowStaysOnTopHint, level == kFloatingLevel));
}

void CompactProgressController::setWindowButtonsHidden(bool hidden, QWidget &window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    if (hidden) {
        // Kept from the first hiding only; a second one would store the set without buttons.
        if (!m_hiddenButtons)
            m_hiddenButtons = flags & (kButtonHints | kCustomHints);
        changeWindowFlags(window, (flags & ~kButtonHints) | kCustomHints);
    } else if (m_hiddenButtons) {
        // Both groups are cleared before the stored ones return, so a window that had only a close
        // button gets just that back, and the customize hint stays only if it was there before.
        changeWindowFlags(window, (flags & ~(kButtonHints | kCustomHints)) | *m_hiddenButtons);
        m_hiddenButtons.reset();
    }
}

bool CompactProgressController::shouldAnimate(const QWidget &window)
{
    return window.isVisible() && !window.isMinimized() &&
           QGuiApplication::applicationState() != Qt::ApplicationHidden && !reduceMotion();
}

void CompactProgressController::setFrame(QWidget &window, const QRect &frame)
{
    // A running animation would go on writing its own geometry over the new one.
    if (m_frameAnimation)
        m_frameAnimation->stop();
    // Top-level geometry is the content's; the frame keeps its margins around it.
    const QRect content = frame.marginsRemoved(frameMargins(window));
    if (!shouldAnimate(window)) {
        window.setGeometry(content);
        return;
    }
    auto *animation = new QPropertyAnimation(&window, "geometry", &window);
    animation->setDuration(kFrameAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Starts from where the window is now, so a change in the middle of an animation goes on
    // without a jump. The window is the animation's parent and takes it along when destroyed.
    animation->setStartValue(window.geometry());
    animation->setEndValue(content);
    m_frameAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Emits only when there was something to clear. m_savedLevel is left alone because restoreWindow()
// reads it afterwards.
void CompactProgressController::clearState()
{
    if (m_state == CompactProgressState())
        return;
    m_state = CompactProgressState();
    Q_EMIT stateChanged();
}

} // namespace quillo
