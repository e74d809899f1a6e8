#pragma once

#include "backup/CompactProgressState.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <optional>

class QPropertyAnimation;
class QWidget;

namespace quillo {

// Shrinks the main window (the one MainWindowPresenter remembers) to the compact progress strip
// for one running operation, and gives it back its frame, level and window buttons when that
// operation ends or the user expands it. No second window is made. One per main window content
// view; GUI thread.
//
// Window levels: Qt knows only "stays on top", so level 3 (floating) is a window with
// Qt::WindowStaysOnTopHint and every other level is 0 (normal). Under Wayland the compositor
// decides stacking and placement: floating and keeping the top-left corner are best effort
// there, and exact on X11.
class CompactProgressController : public QObject
{
    Q_OBJECT

public:
    static constexpr QSize kCompactContentSize{420, 110};
    static constexpr int kNormalLevel = 0;
    static constexpr int kFloatingLevel = 3;
    static constexpr int kFrameAnimationMs = 200;

    explicit CompactProgressController(QObject *parent = nullptr);
    ~CompactProgressController() override;

    const CompactProgressState &state() const { return m_state; }
    // The main window's level before it was compacted; 0 at first.
    int savedLevel() const { return m_savedLevel; }

    // Shows the first of the active subjects: the state changes now, the window on a later turn
    // of the event loop (after the content has switched to the strip). Nothing happens without a
    // remembered main window, with a minimised one, while already compact or with no subjects.
    void enter(const QList<CompactProgressSubject> &activeSubjects);
    // Returns the window to normal when the shown subject is no longer among the active ones;
    // the strip never switches to another subject.
    void activeSubjectsChanged(const QList<CompactProgressSubject> &activeSubjects);
    // Returns the window to normal at once (Expand).
    void exit();

    static int windowLevel(const QWidget &window);
    static void setWindowLevel(QWidget &window, int level);
    // Hides or shows the window's close, minimise and maximise buttons; showing puts back the
    // ones the window had when they were hidden.
    void setWindowButtonsHidden(bool hidden, QWidget &window);
    // Frame changes animate only for a visible, not minimised window of an application that is
    // not hidden, while the desktop does not ask for reduced motion.
    static bool shouldAnimate(const QWidget &window);

Q_SIGNALS:
    void stateChanged();

private:
    void applyCompactFrame(QWidget &window);
    void restoreWindow(const std::optional<QRect> &savedFrame);
    void setFrame(QWidget &window, const QRect &frame);
    void clearState();

    CompactProgressState m_state;
    int m_savedLevel = kNormalLevel;
    std::optional<Qt::WindowFlags> m_hiddenButtons;
    QPointer<QPropertyAnimation> m_frameAnimation;
};

} // namespace quillo
