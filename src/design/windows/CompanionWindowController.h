#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace quillo {

class AppSettings;

// The base of the secondary windows that live beside the main window (the changes window, the
// sample editor). Builds its window on the first show, swaps content into it in the app's
// theme, saves and restores its frame, and registers the window with MainWindowPresenter while
// it is open so that it hides and shows with the main window. One owner (a subclass's shared
// instance); GUI thread.
class CompanionWindowController : public QObject
{
public:
    // Fixed when the controller is made.
    struct Options {
        QSize contentSize;         // of a newly built window, without a saved frame
        QSize minSize;             // the smallest size the user can resize to
        bool fullScreen = false;   // whether the window may go full screen
        QString frameAutosaveName; // the settings key of the saved frame

        friend bool operator==(const Options &, const Options &) = default;
    };

    explicit CompanionWindowController(Options options, QObject *parent = nullptr);
    ~CompanionWindowController() override;

    const Options &options() const { return m_options; }
    // The window; nullptr before the first show and after it closed.
    QWidget *window() const { return m_window; }
    // The content shown now; nullptr without a window.
    QWidget *content() const { return m_content; }

    // Shows `content` (taken over) in the window titled `title`, building and registering the
    // window when there is none; the previous content's teardown runs first. `settings` holds
    // the saved frame. Brings the window forward.
    void showThemed(QWidget *content, const QString &title, AppSettings &settings,
                    std::function<void()> teardown = {});

    // The window is about to close: for this controller's own window, runs the teardown,
    // unregisters the window, releases the content and drops the window. Any other window is
    // ignored. Subclasses call the base first, then look at window().
    virtual void windowWillClose(QWidget *closing);

private:
    QWidget *buildWindow(AppSettings &settings);
    void applyTheme();

    const Options m_options;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    std::function<void()> m_teardown;
};

} // namespace quillo
