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

private:
    AppServices &m_services;
};

} // namespace quillo
