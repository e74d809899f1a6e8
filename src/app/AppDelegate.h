#pragma once

#include <QObject>

namespace quillo {

// Launching, closing the last window and quitting (GUI thread). Every quit of the application
// goes through requestQuit().
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // Who asks to quit. Requests that cannot show a question (session end, a signal) act as
    // "Close Anyway".
    enum class QuitSource { user, sessionManager, signal };

    explicit AppDelegate(QObject *parent = nullptr);

    void requestQuit(QuitSource source = QuitSource::user);
};

} // namespace quillo
