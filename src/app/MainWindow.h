#pragma once

#include <QMainWindow>

namespace quillo {

// The main window of the application (GUI thread). Owned by main().
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    static constexpr QSize kDefaultSize{1085, 700};
};

} // namespace quillo
