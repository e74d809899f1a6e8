#pragma once

#include <QString>
#include <QStringList>

namespace quillo {

// The states one quit request moves through, and what moves it on. Pure: the application
// delegate shows the questions and does the work each state asks for.
namespace QuitFlow {

enum class State {
    running,            // no quit under way
    busyAlertShown,     // "Operation in Progress"
    ejectQuestionShown, // "Eject … before quitting?"
    waitingForLeases,   // work cancelled; quits once the cards are free, or after 5 s
    ejecting,           // the cards are ejected one after the other
    terminated,         // the application quits
};

enum class Event {
    request,       // a quit that may ask (menu, tray, closing the main window)
    forcedRequest, // a quit that cannot ask (signal, session end): acts as "Close Anyway"
    dontClose,     // answers to the busy alert
    closeAnyway,
    ejectAndQuit, // answers to the eject question
    quit,
    cancel,
    leasesCleared, // no card is held any more
    leaseDeadline, // 5 s passed with cards still held
    ejectsDone,    // every card ejected
    ejectFailed,   // at least one card could not be ejected
};

// What the application knows when a quit is requested.
struct Facts {
    bool hasSettings = true;
    bool askToEjectOnQuit = false;
    int busyVolumes = 0;
    int mountedM8Cards = 0;
    bool hasBackupModel = true;
};

// The state after `event`; an event that does not belong to `state` changes nothing (a
// late answer, a second request while one is under way).
State next(State state, Event event, const Facts &facts);

// "Eject A, B before quitting?"
QString ejectQuestion(const QStringList &volumeNames);
// The failures, one a line, then "The app stays open.".
QString couldNotEjectText(const QStringList &failures);

} // namespace QuitFlow

} // namespace quillo
