/*
 * Holds the quit rules as one switch over state and event, with no state of its own: the caller
 * keeps the State, passes it in and acts on what comes back. The facts count at two points only, a
 * request made while running and the answer that asks for an eject.
 */
#include "app/QuitFlow.h"

namespace quillo::QuitFlow {
namespace {

// A request while nothing is under way. The eject question is never asked while a card is
// busy, and a forced request asks nothing at all.
State onRequest(bool forced, const Facts &facts)
{
    // Comes first so that one busy volume outweighs the rest: a forced request then waits for it,
    // and a normal one gets the busy alert even with cards to eject.
    if (facts.busyVolumes > 0)
        return forced ? State::waitingForLeases : State::busyAlertShown;
    if (forced || !facts.hasSettings || !facts.askToEjectOnQuit || facts.mountedM8Cards == 0)
        return State::terminated;
    return State::ejectQuestionShown;
}

} // namespace

State next(State state, Event event, const Facts &facts)
{
    switch (state) {
    case State::running:
        if (event == Event::request || event == Event::forcedRequest)
            return onRequest(event == Event::forcedRequest, facts);
        break;
    case State::busyAlertShown:
        if (event == Event::dontClose)
            return State::running;
        if (event == Event::closeAnyway || event == Event::forcedRequest)
            return State::waitingForLeases;
        break;
    case State::ejectQuestionShown:
        if (event == Event::cancel)
            return State::running;
        if (event == Event::quit || event == Event::forcedRequest)
            return State::terminated;
        // Without a backup model there is nothing to carry out the eject, so the answer simply
        // quits.
        if (event == Event::ejectAndQuit)
            return facts.hasBackupModel ? State::ejecting : State::terminated;
        break;
    case State::waitingForLeases:
        if (event == Event::leasesCleared || event == Event::leaseDeadline)
            return State::terminated;
        break;
    case State::ejecting:
        if (event == Event::ejectsDone)
            return State::terminated;
        // Back to running, so a later request starts over with the facts of that time.
        if (event == Event::ejectFailed)
            return State::running;
        // The eject under way holds its card; the wait below covers it.
        if (event == Event::forcedRequest)
            return State::waitingForLeases;
        break;
    case State::terminated:
        break;
    }
    return state;
}

QString ejectQuestion(const QStringList &volumeNames)
{
    return QStringLiteral("Eject ") + volumeNames.join(QStringLiteral(", ")) +
           QStringLiteral(" before quitting?");
}

QString couldNotEjectText(const QStringList &failures)
{
    return failures.join(u'\n') + QStringLiteral("\nThe app stays open.");
}

} // namespace quillo::QuitFlow
