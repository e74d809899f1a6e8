#pragma once

#include <QMainWindow>

namespace quillo {

struct AppServices;

// The main window of the application (GUI thread): its menu bar and content view.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(AppServices &services, QWidget *parent = nullptr);

    static constexpr QSize kDefaultSize{1085, 700};

Q_SIGNALS:
    // The content view appeared (each time the window is shown after being hidden) or
    // disappeared; the application starts and stops its launch clean-up with it.
    void contentShown();
    void contentHidden();

private:
    AppServices &m_services;
};

} // namespace quillo
