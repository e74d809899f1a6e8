/*
 * Checks the quit decisions as a plain function: QuitFlow::next takes a state, an event and a set
 * of facts and returns the state that follows, so no window, timer or card is needed. The facts
 * shared by several rows are constants, and a table runs one transition per row with nothing
 * carried from one row to the next. A second test pins the wording built for the eject question
 * and for a failed eject.
 */
#include "app/QuitFlow.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using QuitFlow::Event;
using QuitFlow::Facts;
using QuitFlow::State;

// Facts left unnamed take their defaults, and the rows lean on that: kCardsAsk reaches the eject
// question and then ejecting only because settings and a backup model count as present unless
// denied. Designated initializers must follow the order in which Facts declares its fields.
constexpr Facts kIdle{};
constexpr Facts kBusy{.busyVolumes = 1};
constexpr Facts kCardsAsk{.askToEjectOnQuit = true, .mountedM8Cards = 2};
// Asking is on and a card is mounted, so the missing settings alone keep the question from
// showing.
constexpr Facts kCardsNoSettings{
    .hasSettings = false, .askToEjectOnQuit = true, .mountedM8Cards = 1};
// Both reasons to hold up a quit at once, which pins their order: the busy alert wins.
constexpr Facts kBusyCardsAsk{.askToEjectOnQuit = true, .busyVolumes = 1, .mountedM8Cards = 2};
constexpr Facts kCardsNoModel{
    .askToEjectOnQuit = true, .mountedM8Cards = 1, .hasBackupModel = false};

// The state and event can outweigh the facts: leasesCleared ends the wait though kBusy still
// counts one busy volume, and a forced request while ejecting waits for leases though kCardsAsk
// names no busy volume. An answer that comes in the wrong state, such as closeAnyway while
// running, leaves the state as it was.
TEST(QuitFlowTest, EachStateMovesOnOnlyWithItsOwnEvents)
{
    // Rows are filled by position, and `from` and `to` share a type, so swapping these two fields
    // would still compile and would reverse each transition.
    struct Case {
        const char *name;
        State from;
        Event event;
        Facts facts;
        State to;
    };
    const Case cases[] = {
        {"nothing busy, not asked", State::running, Event::request, kIdle, State::terminated},
        {"cards but asking is off",
         State::running,
         Event::request,
         {.askToEjectOnQuit = false, .mountedM8Cards = 1},
         State::terminated},
        {"asking but no card",
         State::running,
         Event::request,
         {.askToEjectOnQuit = true},
         State::terminated},
        {"no settings", State::running, Event::request, kCardsNoSettings, State::terminated},
        {"cards to eject", State::running, Event::request, kCardsAsk, State::ejectQuestionShown},
        {"busy", State::running, Event::request, kBusy, State::busyAlertShown},
        {"busy beats the eject question", State::running, Event::request, kBusyCardsAsk,
         State::busyAlertShown},
        {"forced while busy", State::running, Event::forcedRequest, kBusy, State::waitingForLeases},
        {"forced with cards asks nothing", State::running, Event::forcedRequest, kCardsAsk,
         State::terminated},
        {"Don't Close", State::busyAlertShown, Event::dontClose, kBusy, State::running},
        {"Close Anyway", State::busyAlertShown, Event::closeAnyway, kBusy, State::waitingForLeases},
        {"forced over the busy alert", State::busyAlertShown, Event::forcedRequest, kBusy,
         State::waitingForLeases},
        {"second request over the busy alert", State::busyAlertShown, Event::request, kBusy,
         State::busyAlertShown},
        {"leases cleared", State::waitingForLeases, Event::leasesCleared, kBusy, State::terminated},
        {"5 s passed", State::waitingForLeases, Event::leaseDeadline, kBusy, State::terminated},
        {"late Don't Close while waiting", State::waitingForLeases, Event::dontClose, kBusy,
         State::waitingForLeases},
        {"Quit", State::ejectQuestionShown, Event::quit, kCardsAsk, State::terminated},
        {"Cancel", State::ejectQuestionShown, Event::cancel, kCardsAsk, State::running},
        {"Eject and Quit", State::ejectQuestionShown, Event::ejectAndQuit, kCardsAsk,
         State::ejecting},
        {"Eject and Quit without a backup model", State::ejectQuestionShown, Event::ejectAndQuit,
         kCardsNoModel, State::terminated},
        {"forced over the eject question", State::ejectQuestionShown, Event::forcedRequest,
         kCardsAsk, State::terminated},
        {"all ejected", State::ejecting, Event::ejectsDone, kCardsAsk, State::terminated},
        {"an eject failed", State::ejecting, Event::ejectFailed, kCardsAsk, State::running},
        {"forced while ejecting", State::ejecting, Event::forcedRequest, kCardsAsk,
         State::waitingForLeases},
        {"request while ejecting", State::ejecting, Event::request, kCardsAsk, State::ejecting},
        {"stray answer while running", State::running, Event::closeAnyway, kBusy, State::running},
        {"terminated stays", State::terminated, Event::request, kBusy, State::terminated},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message; as EXPECT_EQ does not stop the test, the remaining
        // rows still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuitFlow::next(c.from, c.event, c.facts), c.to);
    }
}

TEST(QuitFlowTest, QuestionTexts)
{
    // Names are joined with a comma and a space in the order given; a single name gets no
    // separator.
    EXPECT_EQ(QuitFlow::ejectQuestion({"M8", "Spare"}), "Eject M8, Spare before quitting?");
    EXPECT_EQ(QuitFlow::ejectQuestion({"M8"}), "Eject M8 before quitting?");
    // Each reason gets its own line, unchanged, and the closing sentence follows on a line of its
    // own.
    EXPECT_EQ(QuitFlow::couldNotEjectText(
                  {"Cannot eject while another operation is running.", "Failed to eject: busy"}),
              "Cannot eject while another operation is running.\nFailed to eject: busy\nThe app "
              "stays open.");
}

} // namespace
} // namespace quillo
