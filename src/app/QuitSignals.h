#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillo {

// Turns SIGTERM and SIGINT into a Qt signal on the GUI thread: the handler only writes the
// signal number to a socket pair, which a QSocketNotifier reads. One at a time per process;
// the previous handlers come back when it ends.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    int m_readFd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quillo
