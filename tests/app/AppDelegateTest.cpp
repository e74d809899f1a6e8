/*
 * Drives the application's quit path against a backup that is really running, checking what the
 * user is asked, when cards are ejected and when the quit handler fires. A test queues its
 * answers, then requests the quit; a timer finds the open box, records it and presses the queued
 * button. Two manual clocks split time: settle() moves the model's, while the delegate's lease
 * wait moves only when a test advances quitClock. The copy gate stays closed until released, so a
 * started backup keeps its card held for as long as a test needs.
 */
#include "app/AppDelegate.h"

#include "backup/BackupViewModel.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/ProcessRunner.h"
#include "core/VolumeScanner.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Popover.h"
#include "design/components/M8PrimaryButton.h"
#include "support/BackupModelRig.h"
#include "support/InjectedVolumes.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using QuitFlow::State;
using test::waitUntil;

// What a message box showed, and the button pressed on it.
struct ShownBox {
    // For a confirm dialog this is its title and informativeText its message; for a QMessageBox
    // they are the properties of the same names.
    QString text;
    QString informativeText;
    QStringList buttons; // sorted
    QString defaultButton;
    // Empty when the box has no check box.
    QString checkBox;
    // The queued answer, recorded even if the box turns out to have no such button.
    QString pressed;
};

// A real backup model over two M8 card folders that the injected volume list reports as
// mounted removable FAT volumes, real rsync with its copy run held at its first line until
// released or stopped, and the delegate under test with the model's manual clock. Message
// boxes the delegate opens are answered from a queue.
class AppDelegateTest : public ::testing::Test, public test::BackupModelRig
{
protected:
    AppDelegateTest()
    {
        for (const auto &[folder, uuid] : {std::pair{"M8A", kFirst}, std::pair{"M8B", kSecond}}) {
            const QString path = tree.mkdir(folder);
            // Ten bytes: the nine letters and the literal's terminating zero.
            tree.writeFile(QString(folder) + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
            tree.writeFile(QString(folder) + "/Songs/a.m8s", "song a");
            tree.writeFile(QString(folder) + "/Samples/kick.wav", "kick");
            allVolumes.append({path, QString("/dev/fake") + folder});
            volumes.setDisk(path, test::InjectedVolumes::fatCard(uuid, folder));
        }
        for (const MountedVolume &volume : allVolumes)
            volumes.list(volume);
        copies.close(); // until releaseCopy()

        newDelegate();

        // An interval of 0 fires whenever the event loop has nothing else to do, including the
        // nested loop of a modal box. That is how a box gets answered while requestQuit() is still
        // waiting on it.
        answerer.setInterval(0);
        QObject::connect(&answerer, &QTimer::timeout, [this] { answerOpenBox(); });
        answerer.start();
    }

    ~AppDelegateTest() override
    {
        // Opened first, so that a copy still held at the gate can run on while the model is torn
        // down. The delegate goes before the model.
        releaseCopy();
        delegate.reset();
        model.reset();
    }

    // The delegate as the application wires it, quitting into a counter.
    void newDelegate()
    {
        // Destroyed before its successor is built; assigning the new pointer alone would let two
        // delegates exist at once.
        delegate.reset();
        delegate = std::make_unique<AppDelegate>();
        delegate->wire({&settings, cards.get(), nullptr, nullptr, nullptr, nullptr});
        delegate->setClock(quitClock);
        // Counts instead of ending the process, so a test can tell no quit from one and from two.
        delegate->setQuitHandler([this] { ++quits; });
        quits = 0;
    }

    // A failed ASSERT here leaves only this helper, not the calling test; the same holds for
    // startBackup().
    void scan()
    {
        const QFuture<void> scan = cards->scanForCards();
        ASSERT_TRUE(waitUntil([&] { return scan.isFinished(); }));
        ASSERT_EQ(cards->m8Cards().size(), 2);
    }

    // Starts a backup of the first card and waits until rsync is copying.
    void startBackup()
    {
        model->run().requestBackup(card(kFirst));
        model->run().startBackup(card(kFirst));
        // The arrival count is kept until resetArrived(), so a second backup in one test must
        // reset it first or this wait passes at once.
        ASSERT_TRUE(waitUntil([&] { return copies.arrived() > 0; }));
        ASSERT_TRUE(lock.isBusy(VolumeUUID{kFirst}));
    }

    void releaseCopy() { copies.open(); }

    // Lets the backup task run to its end, letting its delayed calls fall due.
    bool settle(const std::function<bool()> &done)
    {
        // Each poll moves the model's clock 100 ms and then checks `done`, so ten polls let a
        // one-second delay fall due. quitClock is left alone: waiting here brings the lease limit
        // no nearer.
        return waitUntil(
            [&] {
                clock.advance(100ms);
                return done();
            },
            60000);
    }

    SDCard card(const QString &uuid) const
    {
        for (const SDCard &card : cards->m8Cards()) {
            if (card.diskUtilUUID == uuid)
                return card;
        }
        // An unknown UUID gives a default card, not a failure.
        return {};
    }

    QStringList versions(const QString &uuid) const
    {
        // Counts finished versions by folder name; a set folder that does not exist also gives an
        // empty list.
        return QDir(settings.backupBaseURL() + "/" + card(uuid).setFolderName())
            .entryList({"backup-*"}, QDir::Dirs);
    }

    // The questions come as the design's confirm dialogs.
    bool answerOpenQuestion(QWidget *widget)
    {
        auto *question = qobject_cast<M8ConfirmDialog *>(widget);
        // With no answer queued the question is left open, which lets a test handle it by itself.
        if (!question || !question->isVisible() || answers.empty())
            return false;
        const auto [button, tick] = answers.front();
        // Taken off the queue before the button is pressed: the press may lead straight to another
        // box, whose answer must then be at the front.
        answers.pop_front();
        QList<M8TextButton *> buttons{question->cancelButton(), question->confirmButton()};
        if (question->alternativeButton())
            buttons.append(question->alternativeButton());
        ShownBox shown{question->title(),
                       question->message().value_or(QString()),
                       {},
                       question->defaultButton()->title(),
                       question->checkBox() ? question->checkBox()->text() : QString(),
                       button};
        for (const M8TextButton *each : buttons)
            shown.buttons.append(each->title());
        shown.buttons.sort();
        if (tick && question->checkBox())
            question->checkBox()->setChecked(true);
        // Recorded before the press, so boxes stay in the order they opened even if the press
        // brings up the next one.
        shownBoxes.push_back(shown);
        for (M8TextButton *each : buttons) {
            if (each->title() == button) {
                each->accessiblePress();
                return true;
            }
        }
        // A wrong button name fails the test but still closes the question, since otherwise the
        // quit request would wait on it without end.
        ADD_FAILURE() << "no button " << button.toStdString();
        question->done(-1);
        return true;
    }

    void answerOpenBox()
    {
        // Handles at most one box per timer tick and returns, because a press can destroy widgets
        // that are still in this list.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (answerOpenQuestion(widget))
                return;
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible() || answers.empty())
                continue;
            const auto [button, tick] = answers.front();
            answers.pop_front();
            ShownBox shown{box->text(),
                           box->informativeText(),
                           {},
                           box->defaultButton() ? box->defaultButton()->text() : QString(),
                           box->checkBox() ? box->checkBox()->text() : QString(),
                           button};
            // Sorted: the desktop's button layout decides their order on screen.
            for (QAbstractButton *each : box->buttons())
                shown.buttons.append(each->text());
            shown.buttons.sort();
            if (tick && box->checkBox())
                box->checkBox()->setChecked(true);
            shownBoxes.push_back(shown);
            for (QAbstractButton *each : box->buttons()) {
                if (each->text() == button) {
                    each->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << button.toStdString();
            // Ends the box with a result that is neither Accepted nor Rejected.
            box->done(-1);
            return;
        }
    }

    // Presses `button` on the next box that opens; `tick` ticks its check box first.
    void answer(const QString &button, bool tick = false) { answers.push_back({button, tick}); }

    static constexpr const char *kFirst = "AAAA-1111";
    static constexpr const char *kSecond = "BBBB-2222";

    // Another name for the rig's own member, so resetting it in the destructor destroys the rig's
    // model.
    std::unique_ptr<BackupViewModel> &model = backup;
    // Both cards, kept so that a test can mount them again after unmountAll().
    QList<MountedVolume> allVolumes;
    ManualClock quitClock; // the delegate's lease waits; `clock` is the model's
    std::unique_ptr<AppDelegate> delegate;
    int quits = 0;
    QTimer answerer;
    // First in, first out: the button's text and whether to tick the check box.
    std::deque<std::pair<QString, bool>> answers;
    std::vector<ShownBox> shownBoxes;
};

// The question is answered before requestQuit() returns, so the state can be checked directly. One
// version on disk afterwards shows that the copy ran to its end and was not restarted or
// discarded.
TEST_F(AppDelegateTest, DontCloseKeepsTheBackupRunningToItsEnd)
{
    scan();
    startBackup();
    answer("Don't Close");
    delegate->requestQuit();

    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, "Operation in Progress");
    EXPECT_EQ(shownBoxes[0].informativeText,
              "Closing now cancels the running operation. An unfinished backup is discarded; a "
              "finished one is kept.");
    EXPECT_EQ(shownBoxes[0].buttons, QStringList({"Close Anyway", "Don't Close"}));
    EXPECT_EQ(shownBoxes[0].defaultButton, "Don't Close");
    EXPECT_EQ(delegate->quitState(), State::running);
    EXPECT_EQ(model->cardState(kFirst), CardState::running());

    releaseCopy();
    ASSERT_TRUE(settle([&] { return !model->run().hasRunningTask(kFirst); }));
    EXPECT_EQ(versions(kFirst).size(), 1);
    EXPECT_EQ(quits, 0);
}

// "Close Anyway" and a SIGTERM, which cannot ask, end the same way.
TEST_F(AppDelegateTest, CloseAnywayAndSigtermCancelTheBackupAndQuitOnceTheCardIsFree)
{
    // The gate stays closed in both passes, so the backup can end only by being cancelled. The
    // first pass leaves no version behind, which gives the second the same starting point.
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Close Anyway");
        newDelegate();
        // Must come before the signal is raised: SIGTERM's default action would end the test
        // process.
        delegate->listenForSystemQuitRequests();
        copies.resetArrived();
        shownBoxes.clear();
        scan();
        startBackup();
        if (bySignal) {
            ::raise(SIGTERM);
            ASSERT_TRUE(waitUntil([&] { return delegate->quitState() != State::running; }));
            EXPECT_TRUE(shownBoxes.empty());
        } else {
            answer("Close Anyway");
            delegate->requestQuit();
            ASSERT_EQ(shownBoxes.size(), 1u);
        }
        EXPECT_EQ(delegate->quitState(), State::waitingForLeases);
        EXPECT_EQ(quits, 0); // the backup still holds its card

        // Short of the 5 s limit: only the freed card can let the application quit. The clock
        // stands still until the card is free, so the next poll, one interval on, finds it free.
        ASSERT_TRUE(settle([&] { return lock.activeVolumeUUIDs().isEmpty(); }));
        EXPECT_EQ(quits, 0);
        quitClock.advance(AppDelegate::kLeasePollInterval);
        ASSERT_TRUE(settle([&] { return quits > 0; }));
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
        EXPECT_TRUE(versions(kFirst).isEmpty());
        EXPECT_EQ(delegate->quitState(), State::terminated);
        // The card is freed before the task has finished its own work, so the final card state has
        // to be waited for separately.
        ASSERT_TRUE(settle([&] { return !model->run().hasRunningTask(kFirst); }));
        EXPECT_EQ(model->cardState(kFirst), CardState::cancelled("Backup was cancelled."));
        EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
    }
}

TEST_F(AppDelegateTest, ACardThatStaysHeldDelaysTheQuitByFiveSecondsAtMost)
{
    // Held by the test with no task behind it, so no cancelling can free it and only the time
    // limit can end the wait.
    const Lease stuck = lock.acquire(VolumeUUID{kSecond}, OperationKind::restore);
    delegate->requestQuit(AppDelegate::QuitSource::sessionManager);
    EXPECT_EQ(delegate->quitState(), State::waitingForLeases);
    // Stops one poll interval short of the limit; the later advance by one interval reaches it
    // exactly.
    quitClock.advance(AppDelegate::kLeaseWaitLimit - AppDelegate::kLeasePollInterval);
    EXPECT_EQ(quits, 0);
    // If this request restarted the wait, the last interval would not be enough and the count
    // below would stay 0.
    delegate->requestQuit(); // a second request changes nothing
    EXPECT_EQ(quits, 0);
    quitClock.advance(AppDelegate::kLeasePollInterval);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(shownBoxes.empty());
    lock.release(stuck);
}

TEST_F(AppDelegateTest, EjectAndQuitStaysOpenWhenTheSecondCardCannotBeEjected)
{
    settings.setAskToEjectOnQuit(true);
    scan();
    // Ejecting this card fails on each try, while the first card still succeeds.
    ejector.failingMountPath = card(kSecond).mountPath;
    // A card the user named goes by its name.
    settings.setBackupSetLabels({{card(kFirst).setFolderName(), "Live rig"}});
    answer("Eject and Quit");
    // Queued up front, since the error box appears only later, while settle() is running.
    answer("OK");
    delegate->requestQuit();
    ASSERT_TRUE(settle([&] { return shownBoxes.size() == 2; }));

    EXPECT_EQ(shownBoxes[0].text,
              "Eject Live rig, " + card(kSecond).volumeName + " before quitting?");
    EXPECT_EQ(shownBoxes[0].buttons, QStringList({"Cancel", "Eject and Quit", "Quit"}));
    EXPECT_EQ(shownBoxes[0].defaultButton, "Eject and Quit");
    EXPECT_EQ(shownBoxes[0].checkBox, "Don't ask again");
    EXPECT_EQ(shownBoxes[1].text, "Could Not Eject");
    EXPECT_EQ(shownBoxes[1].informativeText,
              "Failed to eject: The volume is busy.\nThe app stays open.");
    // Failed tries are listed too: the first card goes at once, the second is tried three times
    // before the error box. The delays between tries pass because settle() moves the model's
    // clock.
    EXPECT_EQ(ejector.ejected, QStringList({card(kFirst).mountPath, card(kSecond).mountPath,
                                            card(kSecond).mountPath, card(kSecond).mountPath}));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(delegate->quitState(), State::running);
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    EXPECT_TRUE(settings.askToEjectOnQuit());
}

TEST_F(AppDelegateTest, TheEjectQuestionIsAskedOnlyWhenWantedAndRemembersDontAskAgain)
{
    struct Case {
        const char *name;
        bool ask;
        bool cards;
        QString button; // empty: no question
        bool tick;
        bool quits;
        bool askAfterwards;
    };
    // The fifth row shows that the tick counts even when the quit is cancelled: asked, ticked, no
    // quit, and the setting is off afterwards.
    const Case cases[] = {
        {"no M8 card", true, false, "", false, true, true},
        {"not asked", false, true, "", false, true, false},
        {"Quit", true, true, "Quit", false, true, true},
        {"Cancel", true, true, "Cancel", false, false, true},
        {"Cancel, don't ask again", true, true, "Cancel", true, false, false},
        {"Eject and Quit", true, true, "Eject and Quit", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        newDelegate();
        shownBoxes.clear();
        ejector.ejected.clear();
        settings.setAskToEjectOnQuit(c.ask);
        volumes.unmountAll();
        for (const MountedVolume &volume : c.cards ? allVolumes : QList<MountedVolume>())
            volumes.list(volume);
        // Not scan(), which insists on two cards; the first case has none.
        const QFuture<void> scanned = cards->scanForCards();
        ASSERT_TRUE(waitUntil([&] { return scanned.isFinished(); }));
        // Queued only when a question is expected; a leftover answer would be pressed on a later
        // case's box.
        if (!c.button.isEmpty())
            answer(c.button, c.tick);
        delegate->requestQuit();
        // Only the last case has ejecting to wait for; the others have already left or never
        // entered that state.
        ASSERT_TRUE(settle([&] { return delegate->quitState() != State::ejecting; }));

        EXPECT_EQ(shownBoxes.size(), c.button.isEmpty() ? 0u : 1u);
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        EXPECT_EQ(settings.askToEjectOnQuit(), c.askAfterwards);
        EXPECT_EQ(ejector.ejected.size(), c.button == "Eject and Quit" ? 2 : 0);
    }
}

// The quit question opened from a small list window keeps the keys while it waits: another
// window of the program taking the focus (as one closing hands its keys back to the window it
// came from) leaves the focus on Cancel and the list open under it, and Tab moves among the
// question's buttons.
TEST_F(AppDelegateTest, TheQuitQuestionKeepsTheFocusWhileItWaits)
{
    scan();
    settings.setAskToEjectOnQuit(true);
    QWidget other;
    auto *otherButton = new QPushButton(QStringLiteral("Other"), &other);
    other.show();
    QWidget editor;
    auto *addToSet = new QPushButton(QStringLiteral("ADD TO SET"), &editor);
    editor.show();
    QApplication::setActiveWindow(&editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    auto *list = new M8DropdownList({{1, QStringLiteral("DRUMS")}}, 1, 120);
    // A guarded pointer, so the check further down reads null instead of a dangling address if the
    // popover was closed and deleted.
    QPointer<M8Popover> popover = new M8Popover(list, addToSet, QStringLiteral("ADD TO SET"));
    popover->showBelow(addToSet);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));

    // Runs inside the question's own event loop, because requestQuit() below does not return until
    // the question closes. No answer is queued, so the timer leaves the question to this code.
    QTimer::singleShot(0, [&] {
        M8ConfirmDialog *question = nullptr;
        const auto focusedInQuestion = [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *shown = qobject_cast<M8ConfirmDialog *>(widget);
                    shown && shown->isVisible())
                    question = shown;
            return question && QApplication::focusWidget() == question->cancelButton();
        };
        ASSERT_TRUE(waitUntil(focusedInQuestion));
        EXPECT_EQ(question->parentWidget(), popover.data());
        QApplication::setActiveWindow(&other);
        otherButton->setFocus(Qt::ActiveWindowFocusReason);
        // Makes sure the focus really left the question; otherwise the next wait would pass
        // without testing anything.
        ASSERT_EQ(QApplication::focusWidget(), otherButton);
        EXPECT_TRUE(waitUntil(focusedInQuestion));
        EXPECT_EQ(QApplication::activeWindow(), question);
        EXPECT_TRUE(popover && popover->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->window(), question);
        EXPECT_NE(QApplication::focusWidget(), question->cancelButton());
        // Closes the question, which lets requestQuit() return and the checks after it run.
        question->cancelButton()->accessiblePress();
    });
    delegate->requestQuit();
    EXPECT_EQ(delegate->quitState(), State::running);
    EXPECT_EQ(quits, 0);
}

} // namespace
} // namespace quillo
