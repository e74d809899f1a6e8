/*
 * Drives the firmware banner and the card's firmware line the way a user would, then reads back
 * their texts, buttons and dialogs. The fixture puts both widgets over one view model and one card
 * in a shown window. A test changes the device report, the store or the card's lock, lets queued
 * events run, and looks at the widgets again. Clicks are emitted as signals on a button found by
 * its title, so they run from the button through the view model and back to the widgets. Results
 * that come later are awaited with waitUntil before the test relies on them.
 */
#include "cards/CardRegistry.h"
#include "core/OperationLock.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/WrappedText.h"
#include "firmware/ui/FirmwareBanner.h"
#include "firmware/ui/FirmwareEULASheet.h"
#include "firmware/ui/FirmwareMetaRow.h"
#include "support/FirmwareFixture.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Kind = FirmwareViewModel::Offer::Kind;
using test::waitUntil;

// SetUp notes the card under this volume and the removal test records its file under the same one,
// which ties the record to the card.
const QString kVolume = QStringLiteral("VOL1");

// Searches all descendants of `root` and returns the first match. Titles are compared exactly, so
// "Get" does not find "Get Firmware". A hidden button is skipped, so null means either absent or
// not shown. The type narrows the search: M8TextButton finds primary and ghost buttons alike.
template <class Button> Button *buttonTitled(const QWidget &root, const QString &title)
{
    for (Button *button : root.findChildren<Button *>()) {
        if (button->title() == title && button->isVisible())
            return button;
    }
    return nullptr;
}

// The banner and line of a connected M8 (model 02) reporting `reported`, offered 6.7.0 by a
// repository that cannot be reached.
class FirmwareViewsTest : public ::testing::Test, public test::FirmwareFixture
{
protected:
    // `tree` comes from the fixture base, which is built before this member, so the folder can be
    // made here. The card stands before the window so that it outlives the widgets constructed
    // with it.
    SDCard card{tree.mkdir(QStringLiteral("card")), QStringLiteral("M8"), QStringLiteral("CARD-1")};
    QWidget window;
    // Both widgets belong to `window` once its layout takes them in, so they are not deleted by
    // hand.
    FirmwareBanner *banner = nullptr;
    FirmwareMetaRow *line = nullptr;
    // Counts the calls of the callback handed to the banner; no backup is run.
    int backupRequests = 0;
    // Pages the banner asked to open, caught by the openURL hook instead of reaching a browser.
    QList<QUrl> opened;

    void SetUp() override
    {
        settings.setCheckM8Firmware(false);
        device(QStringLiteral("6.6.1"));
        // The release is put into the store by hand. Its repeated letters are used again further
        // down: a staged release with the same 'a', 'b' and 'c' values stands for this one, and
        // the 'c' value is the licence hash that accepting the licence stores.
        store.recordCheck(FirmwareRelease{QString(40, u'a'),
                                          {6, 7, 0, {}},
                                          QString(40, u'b'),
                                          10,
                                          QStringLiteral("The licence."),
                                          QString(64, u'c')},
                          std::nullopt, now());
        // SN1 is the serial that device() reports, which links this card to that device.
        model.noteMountedCard(M8MountedCard{card.id(), kVolume, QStringLiteral("SN1")});
        auto *column = new QVBoxLayout(&window);
        line = new FirmwareMetaRow(model, card);
        banner = new FirmwareBanner(model, card, [this] { ++backupRequests; });
        banner->openURL = [this](const QUrl &url) { opened.append(url); };
        column->addWidget(line);
        column->addWidget(banner);
        window.resize(700, 500);
        window.show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // A test that stops early may leave the gate closed with a download waiting on it, so it
        // is opened whatever the test did.
        transport->gate.open();
        QApplication::closeAllWindows();
    }

    // Reports the same device, SN1, with another firmware, which moves the banner between offers:
    // 6.6.1 leads to "Get Firmware" for 6.7.0, 6.5.2 to the text asking for 6.6 first.
    void device(const QString &firmware)
    {
        model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, firmware});
    }

    // Events run first so that the buttons match the latest state, and again afterwards so that
    // the result is on screen. Emitting the signal bypasses the widget's own input handling, hence
    // the explicit check that the button is enabled. A failed ASSERT ends this helper only, not
    // the test that called it.
    void click(const QString &title)
    {
        QApplication::processEvents();
        M8TextButton *button = buttonTitled<M8TextButton>(window, title);
        ASSERT_NE(button, nullptr) << qPrintable(title);
        ASSERT_TRUE(button->isEnabled()) << qPrintable(title);
        Q_EMIT button->clicked();
        QApplication::processEvents();
    }
};

TEST_F(FirmwareViewsTest, ShowsEachOfferInUpperCaseWithItsButtons)
{
    EXPECT_EQ(banner->texts(), (QStringList{QStringLiteral("FIRMWARE 6.7.0 FOR MODEL:02"),
                                            QStringLiteral("FROM DIRTYWAVE'S GITHUB, AFTER YOU "
                                                           "ACCEPT DIRTYWAVE'S EULA")}));
    EXPECT_TRUE(buttonTitled<M8PrimaryButton>(window, QStringLiteral("Get Firmware")));

    // The fraction is cut to a whole percent, not rounded: 0.4567 gives 45 and 0.999 gives 99, so
    // 100% is kept for a finished download.
    EXPECT_EQ(FirmwareBanner::downloadingTitle(0.4567),
              QStringLiteral("Downloading firmware \u2014 45%"));
    EXPECT_EQ(FirmwareBanner::downloadingTitle(0.999),
              QStringLiteral("Downloading firmware \u2014 99%"));
    EXPECT_EQ(FirmwareBanner::downloadingTitle(1),
              QStringLiteral("Downloading firmware \u2014 100%"));

    // A device below 6.6 cannot go straight to 6.7.0, so the banner offers instructions in place
    // of the download.
    device(QStringLiteral("6.5.2"));
    EXPECT_EQ(banner->texts().value(0),
              QStringLiteral("FIRMWARE 6.7.0 NEEDS 6.6 OR NEWER ON THE M8"));
    click(QStringLiteral("USB Instructions"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(FirmwareBanner::kRepositoryPage)});

    // "Not Now" turns the release down: no banner, and the line offers "Get" alone.
    device(QStringLiteral("6.6.1"));
    click(QStringLiteral("Not Now"));
    EXPECT_FALSE(banner->shownOffer());
    // isVisibleTo asks whether the banner itself is hidden, whatever the state of the window
    // around it.
    EXPECT_FALSE(banner->isVisibleTo(&window));
    EXPECT_TRUE(buttonTitled<M8GhostButton>(window, QStringLiteral("Get")));
    EXPECT_FALSE(buttonTitled<M8GhostButton>(window, QStringLiteral("Dismiss")));
}

TEST_F(FirmwareViewsTest, ABannerWithNothingToOfferTakesNoRoom)
{
    // A card no M8 reported: nothing is offered for it.
    const SDCard other{tree.mkdir(QStringLiteral("other")), QStringLiteral("M8"),
                       QStringLiteral("CARD-2")};
    // Lives on the stack although the layout makes it a child of `window`. It is destroyed first
    // and then leaves its parent, so it is not deleted twice.
    FirmwareBanner empty(model, other, [] {});
    auto *column = static_cast<QVBoxLayout *>(window.layout());
    column->addWidget(&empty);
    QApplication::processEvents();
    EXPECT_FALSE(empty.shownOffer());
    EXPECT_FALSE(empty.isVisibleTo(&window));
    column->removeWidget(&empty);
}

// Keys pressed as a keyboard presses them: on the widget with the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Looked up for each key, since the key before may have moved the focus or opened a sheet.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
    QApplication::processEvents();
}

TEST_F(FirmwareViewsTest, TheLicenceSheetDeclinesOnEscapeAndAcceptRunsTheDownloadOnce)
{
    // Opened by Return on the banner's button: the sheet has the keys, Tab and Shift+Tab go
    // round its own controls alone, Escape declines and the button has the keys again.
    QApplication::setActiveWindow(&window);
    // Qt gives a focus widget only in the active window, and press() sends its keys there, so the
    // rest depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    M8TextButton *get = buttonTitled<M8TextButton>(window, QStringLiteral("Get Firmware"));
    ASSERT_NE(get, nullptr);
    get->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    FirmwareEULASheet *sheet = banner->licenceSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->licence()->toPlainText(), QStringLiteral("The licence."));
    // The focus may reach the sheet only after more events, so it is awaited before the first Tab.
    ASSERT_TRUE(waitUntil([&] {
        return QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget());
    })) << "the focus is on "
        << QApplication::focusWidget();
    // Listed in the expected Tab order; the index arithmetic below relies on it.
    const QList<QWidget *> controls{sheet->licence(), sheet->declineButton(),
                                    sheet->acceptButton()};
    for (const bool forward : {true, false}) {
        // Starts from wherever the focus is. Three presses over three controls record four stops,
        // and the fourth has to be the first again. That duplicate is dropped before the order is
        // compared.
        QList<QWidget *> round{QApplication::focusWidget()};
        for (int i = 0; i < controls.size(); ++i) {
            press(Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            round.append(QApplication::focusWidget());
        }
        // Back where it started, past each control once, in order.
        EXPECT_EQ(round.first(), round.last()) << (forward ? "Tab" : "Shift+Tab");
        round.removeLast();
        const qsizetype start = controls.indexOf(round.first());
        ASSERT_GE(start, 0) << (forward ? "Tab" : "Shift+Tab") << " from " << round.first();
        for (qsizetype i = 0; i < round.size(); ++i) {
            const qsizetype step = forward ? i : -i;
            // Wraps the index in both directions. The remainder of a negative number is negative
            // in C++, so the size is added before the second remainder: Shift+Tab from 0 gives (-1
            // % 3 + 3) % 3 = 2, the accept button, and Tab from 2 gives 3 % 3 = 0.
            const qsizetype at =
                ((start + step) % controls.size() + controls.size()) % controls.size();
            EXPECT_EQ(round.at(i), controls.at(at))
                << (forward ? "Tab" : "Shift+Tab") << " stop " << i;
        }
    }
    press(Qt::Key_Escape);
    // Declining drops both the request and the action that was waiting for the answer, so no
    // download follows.
    EXPECT_FALSE(model.eulaRequest());
    EXPECT_FALSE(model.hasPendingAfterEULA());
    ASSERT_TRUE(waitUntil([&] { return !banner->licenceSheet(); }));
    EXPECT_FALSE(model.isDownloading());
    // Compared by pointer: the banner has to keep this very button while the sheet is open, or the
    // focus has nowhere to return to.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == get; }))
        << "the focus is on " << QApplication::focusWidget();

    click(QStringLiteral("Get Firmware"));
    ASSERT_TRUE(banner->licenceSheet());
    transport->gate.close(); // the download goes on until the banner has been read
    Q_EMIT banner->licenceSheet()->acceptButton()->clicked();
    // Holds before any further event is processed, so accepting starts the download directly.
    EXPECT_TRUE(model.isDownloading());
    // Exactly one entry, the licence hash from SetUp: the earlier decline stored nothing.
    EXPECT_EQ(store.contents().acceptedEULASHA256, QStringList{QString(64, u'c')});
    QApplication::processEvents();
    // The closed gate holds the transport, so the progress is still 0. This is downloadingTitle's
    // text in upper case.
    EXPECT_EQ(banner->texts().value(0), QStringLiteral("DOWNLOADING FIRMWARE \u2014 0%"));
    // The unreachable repository fails the download; its text shows until "Done".
    transport->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
    QApplication::processEvents();
    EXPECT_EQ(banner->texts(), QStringList{QStringLiteral("GITHUB NOT REACHABLE")});
    click(QStringLiteral("Done"));
    // "Done" clears the failure but not the release, which can be fetched again.
    EXPECT_EQ(banner->shownOffer()->kind, Kind::available);
}

TEST_F(FirmwareViewsTest, TheLineReadsWhatTheDeviceReportsAndWhatIsKnown)
{
    using Row = FirmwareViewModel::Row;
    struct Case {
        Row row;
        QString text;
        bool warns;
    };
    const FirmwareVersion latest{6, 7, 0, {}};
    const FirmwareVersion letter{6, 6, 0, QChar(u'A')};
    const QString six = QStringLiteral("6.6.0");
    // The third value marks a failed check. It warns only while no latest version is known: with
    // 6.7.0 known the text still mentions the failure, but nothing warns. In the letter row the
    // latest version comes first and the failure is left out, although that value is set there
    // too.
    const Case cases[] = {
        {{six, std::nullopt, true, false, false, {}}, "6.6.0 \u00B7 LAST CHECK FAILED", true},
        {{six, latest, true, false, false, {}},
         "6.6.0 \u00B7 LATEST 6.7.0 \u00B7 LAST CHECK FAILED",
         false},
        {{six, latest, false, false, false, {}}, "6.6.0 \u00B7 LATEST 6.7.0", false},
        {{six, letter, true, true, true, {}}, "LATEST 6.6.0 A \u00B7 YOUR M8 REPORTS 6.6.0", false},
        {{six, std::nullopt, false, false, false, {}}, "6.6.0", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FirmwareMetaRow::valueText(c.row), c.text);
        EXPECT_EQ(FirmwareMetaRow::warns(c.row), c.warns) << qPrintable(c.text);
    }
}

TEST_F(FirmwareViewsTest, RemovalAsksFirstAndKeepHidesOnlyThatFile)
{
    const QString name = QStringLiteral("M8_V6_6_0_MODEL02.bin");
    // Only a record, with no file written to the card. With 6.6.0 recorded and the device
    // reporting 6.6.1, the banner asks about removal instead of offering 6.7.0.
    store.recordCardFile({name, QString(64, u'd'), {6, 6, 0, {}}, QStringLiteral("6.6.0")},
                         kVolume);
    QApplication::processEvents();
    EXPECT_EQ(banner->texts(), (QStringList{QStringLiteral("YOUR M8 RUNS THE NEW FIRMWARE"),
                                            QStringLiteral("REMOVE ") + name.toUpper() +
                                                QStringLiteral(" FROM THE CARD?")}));

    // "KEEP" in the confirmation removes nothing.
    click(QStringLiteral("Remove"));
    ASSERT_TRUE(banner->removeConfirmation());
    // The dialog keeps the file name's own case, while the banner shows it in upper case.
    EXPECT_EQ(banner->removeConfirmation()->title(),
              QStringLiteral("REMOVE ") + name + QStringLiteral(" FROM THE CARD?"));
    Q_EMIT banner->removeConfirmation()->cancelled();
    ASSERT_TRUE(waitUntil([&] { return !banner->removeConfirmation(); }));
    EXPECT_EQ(store.cardFilesForVolume(kVolume).size(), 1);

    // "Keep" hides the offer of that file; the line keeps its button.
    click(QStringLiteral("Keep"));
    // No other offer takes its place, not even the one for 6.7.0.
    EXPECT_FALSE(banner->shownOffer()) << banner->texts().join(u'|').toStdString();
    EXPECT_TRUE(buttonTitled<M8GhostButton>(window, QStringLiteral("Remove File")));

    // "REMOVE" in the line's confirmation removes it (not on the card: only forgotten).
    click(QStringLiteral("Remove File"));
    ASSERT_TRUE(line->removeConfirmation());
    Q_EMIT line->removeConfirmation()->confirmed();
    // The record and the card's operation are awaited separately, as one may end before the other.
    // The button is looked for after both.
    ASSERT_TRUE(waitUntil([&] { return store.cardFilesForVolume(kVolume).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return cards->isCardIdle(card); }));
    QApplication::processEvents();
    EXPECT_FALSE(buttonTitled<M8GhostButton>(window, QStringLiteral("Remove File")));
}

TEST_F(FirmwareViewsTest, CopyWaitsForAnIdleCardAndBackUpFirstFollowsFreshness)
{
    // A staged release whose files are in place makes the offer ready.
    const QString folder = model.stagingFolder() + QStringLiteral("/6.7.0-aaaaaaa");
    QDir().mkpath(folder);
    QFile bin(folder + QStringLiteral("/M8_V6_7_0_MODEL02.bin"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write("firmware");
    bin.close();
    // Version, licence and letters match the release from SetUp, and the folder is named relative
    // to the staging folder.
    StagedFirmware staged{QString(40, u'a'),
                          QString(40, u'b'),
                          {6, 7, 0, {}},
                          QStringLiteral("6.7.0-aaaaaaa"),
                          {},
                          QStringLiteral("The licence."),
                          QString(64, u'c')};
    // 8 is the length of "firmware". The hash is filler, not that of the file, and the offer
    // becomes ready all the same; the test that really copies uses a true hash.
    staged.bins.insert(QStringLiteral("MODEL02"),
                       {QStringLiteral("M8_V6_7_0_MODEL02.bin"), QString(64, u'e'), 8});
    store.setStaged(staged);
    QApplication::processEvents();
    ASSERT_EQ(banner->shownOffer()->kind, Kind::ready);

    CardSession &session = cards->session(card.id());
    // Freshness alone decides here: an up-to-date backup hides "Back Up First", a missing one
    // brings it back.
    session.setFreshness(BackupFreshness::upToDate());
    QApplication::processEvents();
    EXPECT_FALSE(buttonTitled<M8GhostButton>(window, QStringLiteral("Back Up First")));
    session.setFreshness(BackupFreshness::noBackup());
    QApplication::processEvents();
    click(QStringLiteral("Back Up First"));
    EXPECT_EQ(backupRequests, 1);

    // Holding the lock as a backup makes the card busy without running one. The lease has to be
    // released for the copy to be allowed again.
    const Lease lease =
        cards->operationLock().acquire(VolumeUUID{card.id()}, OperationKind::backup);
    QApplication::processEvents();
    M8PrimaryButton *copy = buttonTitled<M8PrimaryButton>(window, QStringLiteral("Copy to Card"));
    ASSERT_TRUE(copy);
    // The button stays in view but disabled, and the last text gives the reason.
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(banner->texts().last(),
              QStringLiteral("THE CARD IS BUSY \u2014 COPY WHEN THE BACKUP IS DONE"));
    cards->operationLock().release(lease);
    QApplication::processEvents();
    // Looked up again instead of using `copy`, so the check holds even if the banner has replaced
    // its button.
    EXPECT_TRUE(buttonTitled<M8PrimaryButton>(window, QStringLiteral("Copy to Card"))->isEnabled());
    EXPECT_NE(banner->texts().last(),
              QStringLiteral("THE CARD IS BUSY \u2014 COPY WHEN THE BACKUP IS DONE"));
}

TEST_F(FirmwareViewsTest, EveryControlIsReachableByTabWithAName)
{
    window.activateWindow();
    QApplication::processEvents();
    QList<QWidget *> reached;
    QWidget *start = window.nextInFocusChain();
    // The focus chain is a ring, so the walk ends when it comes back to the window. It also holds
    // hidden widgets and ones Tab passes over, which are filtered out.
    for (QWidget *w = start; w && w != &window; w = w->nextInFocusChain()) {
        if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
            reached.append(w);
    }
    const QList<M8TextButton *> buttons = window.findChildren<M8TextButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (M8TextButton *button : buttons) {
        if (!button->isVisible())
            continue;
        EXPECT_TRUE(reached.contains(button)) << qPrintable(button->title());
        // Asks for the name as assistive tools would, so a button with a title but no accessible
        // name fails.
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(access);
        EXPECT_FALSE(access->text(QAccessible::Name).isEmpty()) << qPrintable(button->title());
    }
}

TEST_F(FirmwareViewsTest, AfterTheCopyTheStepsLeadOnAndAFailedEjectIsShownUntilOneSucceeds)
{
    const QByteArray bytes = "firmware";
    const QString folder = model.stagingFolder() + QStringLiteral("/6.7.0-aaaaaaa");
    QDir().mkpath(folder);
    QFile bin(folder + QStringLiteral("/M8_V6_7_0_MODEL02.bin"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(bytes);
    bin.close();
    StagedFirmware staged{QString(40, u'a'),
                          QString(40, u'b'),
                          {6, 7, 0, {}},
                          QStringLiteral("6.7.0-aaaaaaa"),
                          {},
                          QStringLiteral("The licence."),
                          QString(64, u'c')};
    // Hash and size are taken from the bytes written above, because this release is really copied
    // to the card.
    staged.bins.insert(QStringLiteral("MODEL02"),
                       {QStringLiteral("M8_V6_7_0_MODEL02.bin"), sha256Hex(bytes), bytes.size()});
    store.setStaged(staged);
    QApplication::processEvents();

    // The copy asks for the licence first; accepting runs it.
    click(QStringLiteral("Copy to Card"));
    ASSERT_TRUE(banner->licenceSheet());
    Q_EMIT banner->licenceSheet()->acceptButton()->clicked();
    // The offer can change to copied before the card is free again, so idleness is awaited as well
    // before the eject.
    ASSERT_TRUE(waitUntil([&] { return banner->shownOffer()->kind == Kind::copied; }));
    ASSERT_TRUE(waitUntil([&] { return cards->isCardIdle(card); }));
    QApplication::processEvents();
    const QStringList texts = banner->texts();
    EXPECT_EQ(texts.value(0), QStringLiteral("FIRMWARE COPIED TO THE CARD"));
    // The steps are read by their position in texts(), so one added or removed ahead of them
    // shifts these indexes.
    EXPECT_EQ(texts.value(2),
              QStringLiteral("SAVE YOUR PROJECT \u2014 6.6.0 AND 6.6.1 DO NOT SAVE IT FOR YOU"));
    EXPECT_EQ(texts.value(8), QStringLiteral("SELECT M8_V6_7_0_MODEL02.BIN AND CONFIRM"));

    // A non-empty text makes the eject fail; clearing it further down lets the next one succeed.
    ejector.failure = QStringLiteral("The volume is busy.");
    click(QStringLiteral("Eject Card"));
    ASSERT_TRUE(waitUntil([&] { return banner->ejectError().has_value(); }));
    QApplication::processEvents();
    EXPECT_EQ(banner->shownOffer()->kind, Kind::copied);
    // The failure is added after the steps, which stay on screen because the offer is still
    // copied.
    EXPECT_EQ(banner->texts().last(), *banner->ejectError());

    ejector.failure.clear();
    click(QStringLiteral("Eject Card"));
    ASSERT_TRUE(waitUntil([&] { return !banner->ejectError(); }));
    // The ejected card leaves the card status, and the staged release is ready for another copy.
    EXPECT_FALSE(model.cardStatus().contains(card.id()));
    EXPECT_EQ(banner->shownOffer()->kind, Kind::ready);
}

} // namespace
} // namespace quillo
