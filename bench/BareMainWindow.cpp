// The anchor of bench_process_start: a program that shows a bare QMainWindow of Quillo's size
// and runs the event loop, as Quillo's main does with its own window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Quillo")));
    window.resize(1085, 700); // MainWindow::kDefaultSize
    window.show();
    return QApplication::exec();
}
