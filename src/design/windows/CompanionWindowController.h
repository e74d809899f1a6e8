#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quillo {

// The base of the secondary windows (log view, comparison, sample editor …). Registers its
// window with MainWindowPresenter while it is shown, so it hides and shows with the main
// window.
class CompanionWindowController : public QObject
{
    Q_OBJECT

public:
    explicit CompanionWindowController(QObject *parent = nullptr);
    ~CompanionWindowController() override;

    // The window; nullptr before the first show and after it closed.
    QWidget *window() const { return m_window; }

protected:
    QPointer<QWidget> m_window;
};

} // namespace quillo
