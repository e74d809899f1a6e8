/*
 * Checks the status bar menu in two halves: what its lines say, and how they reach a real menu.
 * The lines come from static functions that turn a snapshot of link, audio and cards into items,
 * so they are tested with plain tables and no running app. The remaining tests use a controller
 * object: its stop action on the app's models, its behaviour without a system tray, and how it
 * updates the actions of a QMenu.
 */
#include "app/StatusBarController.h"

#include "app/QuilloApp.h"
#include "core/AppSettings.h"
#include "remote/M8RemoteViewModel.h"
#include "support/TestTree.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace quillo::status_bar_controller {
namespace {

using Item = StatusBarController::MenuItem;
using Action = Item::Action;

// Flattens the items to one string each, with "---" for a separator, so that a whole menu can be
// compared at once.
QStringList texts(const QList<Item> &items)
{
    QStringList result;
    for (const Item &item : items)
        result += item.isSeparator() ? QStringLiteral("---") : item.text;
    return result;
}

// The fixed end of the menu, appended to the expected lines of each row.
const QStringList kTail = {"---", "Open Main Window", "---", "Quit Quillo"};

SDCard card(const char *volume, const char *uuid, SDCard::Kind kind = SDCard::Kind::m8)
{
    return {QStringLiteral("/media/x/") + QString::fromLatin1(volume), QString::fromLatin1(volume),
            QString::fromLatin1(uuid), kind};
}

// Sets the kind alone and leaves the rest of the state at its defaults.
M8RemoteState link(M8RemoteState::Kind kind)
{
    M8RemoteState state;
    state.kind = kind;
    return state;
}

TEST(StatusBarMenuTest, LinesFollowTheLinkTheAudioAndTheCards)
{
    using MenuInput = StatusBarController::MenuInput;
    const M8RemoteState noM8{};
    const M8AudioStatus off{};
    struct Case {
        const char *name;
        MenuInput input;
        QStringList lines;
    };
    const SDCard live = card("LIVE", "AAAA-0000-11112222");
    const SDCard other = card("STICK", "BBBB-0000-33334444", SDCard::Kind::other);
    // The input fields run in this order: link, audio, cards, card states by UUID, backup counts
    // by UUID, and labels by set folder name. In the last row LIVE has a label and a count but no
    // state, so it reads "My Set", Idle and "1 backup". STICK has an empty label and falls back to
    // its volume name, and without a count it gets no second line. "No M8 detected" appears only
    // when there is neither a link nor a card.
    const Case cases[] = {
        {"nothing", {noM8, off, {}, {}, {}, {}}, QStringList{"No M8 detected"} + kTail},
        {"no remote model",
         {std::nullopt, std::nullopt, {}, {}, {}, {}},
         QStringList{"No M8 detected"} + kTail},
        {"remote without a card",
         {link(M8RemoteState::Kind::live), off, {}, {}, {}, {}},
         QStringList{"M8 on USB \u2014 Remote live"} + kTail},
        {"drive mode with its card",
         {link(M8RemoteState::Kind::diskMode), off, {live}, {}, {}, {}},
         QStringList{"M8 in USB drive mode", "LIVE \u2014 Idle"} + kTail},
        {"audio failed",
         {noM8, M8AudioStatus{M8AudioStatus::Kind::failed, "x"}, {}, {}, {}, {}},
         QStringList{"M8 audio failed", "Stop M8 Audio", "No M8 detected"} + kTail},
        {"label, other card, states and counts",
         {noM8,
          off,
          {live, other},
          {{other.diskUtilUUID, CardState::running()}},
          {{live.diskUtilUUID, CardBackupInfo{1, {}}}},
          {{live.setFolderName(), QStringLiteral("My Set")}, {other.setFolderName(), QString()}}},
         QStringList{"My Set \u2014 Idle", "  1 backup",
                     "STICK (other card) \u2014 Backing up\u2026"} +
             kTail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(StatusBarController::menuItems(c.input)), c.lines);
    }
    // Index 4 is the "audio failed" row, so a row inserted before it changes what is checked here.
    // Its menu has seven items, and the third from the end, at index 4, opens the main window.
    const QList<Item> items = StatusBarController::menuItems(cases[4].input);
    EXPECT_EQ(items[0], (Item{"M8 audio failed", false, Action::none}));
    EXPECT_EQ(items[1], (Item{"Stop M8 Audio", true, Action::stopRemoteAudio}));
    EXPECT_EQ(items.last(), (Item{"Quit Quillo", true, Action::quit}));
    EXPECT_EQ(items[items.size() - 3], (Item{"Open Main Window", true, Action::openMainWindow}));
}

TEST(StatusBarMenuTest, EveryStateHasItsText)
{
    using LK = M8RemoteState::Kind;
    // The missing device has an empty text here; the line "No M8 detected" comes from menuItems.
    const std::pair<LK, const char *> links[] = {
        {LK::diskMode, "M8 in USB drive mode"},
        {LK::lost, "M8 on USB \u2014 connection lost"},
        {LK::noM8, ""},
        {LK::ready, "M8 on USB \u2014 Remote ready"},
        {LK::connecting, "M8 on USB \u2014 Remote connecting\u2026"},
        {LK::live, "M8 on USB \u2014 Remote live"},
        {LK::portBusy, "M8 on USB \u2014 port in use by another app"},
        {LK::portGone, "M8 on USB \u2014 reconnecting\u2026"}};
    for (const auto &[kind, text] : links)
        EXPECT_EQ(StatusBarController::linkText(link(kind)), QString::fromUtf8(text));
    using AK = M8AudioStatus::Kind;
    // Each kind is given the detail "why", and no expected text contains it: the menu leaves the
    // reason out.
    const std::pair<AK, const char *> audio[] = {
        {AK::off, ""},
        {AK::starting, "M8 audio starting\u2026"},
        {AK::playing, "M8 audio playing"},
        {AK::micDenied, "M8 audio: microphone access denied"},
        {AK::deviceNotFound, "M8 audio: device not found"},
        {AK::outputIsM8, "M8 audio: the output is the M8"},
        {AK::failed, "M8 audio failed"}};
    for (const auto &[kind, text] : audio)
        EXPECT_EQ(StatusBarController::audioText(M8AudioStatus{kind, "why"}),
                  QString::fromUtf8(text));
    // The messages inside success and failed are likewise not part of the word.
    const std::pair<CardState, const char *> words[] = {
        {CardState::success("ok"), "Done"},
        {CardState::failed("x"), "Failed"},
        {CardState::countdown({}, {}), "Auto-backup pending"},
        {CardState::idle(), "Idle"},
        {CardState::confirming(), "Pending"},
        {CardState::running(), "Backing up\u2026"}};
    for (const auto &[state, word] : words)
        EXPECT_EQ(StatusBarController::stateWord(state), QString::fromUtf8(word));
}

TEST(StatusBarMenuTest, StopM8AudioTurnsTheSettingAndTheMonitorOff)
{
    test::TestTree tree;
    QuilloApp app{{.testHost = true, .settingsFile = tree.path("settings.ini")}};
    AppServices &services = app.services();
    // Setting and monitor are both switched on first, so the two false results below are the work
    // of the stop action.
    services.settings.setRemoteAudioOn(true);
    services.remote.audioMonitor().setWanted(true);
    StatusBarController controller;
    controller.setModels(&services.cards, &services.remote);
    controller.stopRemoteAudio();
    EXPECT_FALSE(services.settings.remoteAudioOn());
    EXPECT_FALSE(services.remote.audioMonitor().wanted());

    // Without a remote model the action does nothing.
    services.settings.setRemoteAudioOn(true);
    // The setting was just turned on again and stays on: without the remote model, not even the
    // stored setting is touched.
    controller.setModels(&services.cards, nullptr);
    controller.stopRemoteAudio();
    EXPECT_TRUE(services.settings.remoteAudioOn());
}

TEST(StatusBarMenuTest, WithoutATrayNothingIsInstalled)
{
    // The offscreen platform has no system tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    StatusBarController controller;
    controller.install();
    EXPECT_FALSE(controller.isInstalled());
    // A rebuild before installation is not counted and adds no actions, though the menu object
    // itself already exists.
    controller.rebuildMenu();
    EXPECT_EQ(controller.rebuildCount(), 0);
    EXPECT_TRUE(controller.menu()->actions().isEmpty());
}

// A line whose text changes keeps its action, so an open menu stays as it is; a line more, or
// a line of another kind, makes the actions anew.
TEST(StatusBarMenuTest, TextsChangeInPlaceAndOtherLinesMakeNewActions)
{
    StatusBarController controller;
    QMenu menu;
    // An item without any values is a separator, so this menu has three actions.
    const QList<Item> idle = {
        {"M8 \u2014 Idle", false, Action::none}, {}, {"Quit Quillo", true, Action::quit}};
    controller.showItems(menu, idle);
    // The pointers are kept because identity is what matters: equal texts on new actions would not
    // show that an open menu was left alone.
    const QList<QAction *> before = menu.actions();
    ASSERT_EQ(before.size(), 3);

    QList<Item> running = idle;
    running[0].text = "M8 \u2014 Backing up\u2026";
    controller.showItems(menu, running);
    EXPECT_EQ(menu.actions(), before);
    EXPECT_EQ(menu.actions()[0]->text(), running[0].text);
    int quits = 0;
    QObject::connect(&controller, &StatusBarController::quitRequested, [&] { ++quits; });
    // Triggered after the second showItems call. Exactly one signal shows that updating in place
    // neither lost the connection nor added another.
    menu.actions()[2]->trigger();
    EXPECT_EQ(quits, 1);

    struct Case {
        const char *name;
        QList<Item> items;
    };
    // Both rows use the same menu, so the second starts from the four lines that the first one
    // left.
    const Case cases[] = {
        {"a line more", {running[0], {"  2 backups", false, Action::none}, {}, running[2]}},
        {"another action on the last line",
         {running[0], {}, {"Open Main Window", true, Action::openMainWindow}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QAction *> shown = menu.actions();
        controller.showItems(menu, c.items);
        ASSERT_EQ(menu.actions().size(), c.items.size());
        // The old pointers are only compared, never followed, since their actions may be deleted
        // by now.
        EXPECT_NE(menu.actions().last(), shown.last());
        for (qsizetype i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(menu.actions()[i]->text(), c.items[i].text);
    }
}

} // namespace
} // namespace quillo::status_bar_controller
