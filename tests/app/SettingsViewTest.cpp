/*
 * Drives the settings page as a user would, by clicking its controls, and also changes settings
 * directly, then checks what is stored and what the widgets show. The fixture gives a test its own
 * settings file in a temporary tree, and the views made by one test share that state, so a change
 * made through one has to reach the other. Tests reach a control through its section and its row
 * label, switching section on the way. Three tests attach the process-wide theme to the fixture's
 * settings and have to detach it before the fixture goes away. The later tests measure the
 * laid-out page, so they run the event loop before reading sizes.
 */
#include "app/settings/SettingsView.h"

#include "app/UpdaterController.h"
#include "app/settings/SettingsRows.h"
#include "app/settings/SettingsSectionTag.h"
#include "app/settings/SettingsSections.h"
#include "app/settings/ShortcutsSettingsView.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SettingsNavItem.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8SettingsSection.h"
#include "design/components/M8SwatchPicker.h"
#include "design/components/M8TextButton.h"
#include "design/components/M8Toggle.h"
#include "design/components/WrappedText.h"
#include "keys/KeyMapStore.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "support/FakeMIDIInput.h"
#include "support/TestTree.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include "Gallery.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using Tag = SettingsSectionTag;

// Two settings views (the window's and the tab's) over one temporary settings file.
class SettingsViewTest : public ::testing::Test
{
protected:
    // Members are built in the order of their declaration, not of this list. The objects here take
    // references to earlier ones, so moving a declaration in the class can hand out a reference to
    // something not yet built.
    SettingsViewTest()
        : defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
          settings(defaults), keys(defaults), updater(settings), midiStore(defaults),
          midiHub(midiInputs.factory())
    {}

    // The view refers to the fixture's objects and does not own them. Tests hold it in a local
    // variable, so it is destroyed at the end of the test body, before the fixture's members.
    std::unique_ptr<SettingsView> makeView()
    {
        auto view = std::make_unique<SettingsView>(settings, updater, lock, keys);
        view->setMIDIStore(&midiStore);
        view->setMIDIHub(&midiHub);
        // Starts from the hooks the view already has and replaces two of them, so the others keep
        // what the view set up.
        SettingsView::Hooks hooks = view->hooks();
        // Answers yes whatever desktop runs the tests; without it the tray toggle could be
        // disabled on a machine with no system tray and its click would do nothing.
        hooks.trayAvailable = [] { return true; };
        // Takes the place of a folder dialog, which would wait for a person. It counts the call,
        // makes a real folder in the tree and stores its path, so a test can check both the call
        // and its effect.
        hooks.chooseFolder = [this](AppSettings &s, QWidget *) {
            ++chooserCalls;
            s.setBackupBaseDirPath(tree.mkdir(QStringLiteral("Chosen")));
            return true;
        };
        view->setHooks(hooks);
        view->resize(900, 640);
        view->show();
        return view;
    }

    // Finds a row by its visible label in the given section. An unknown label records a failure
    // naming it and returns null.
    static M8SettingsRow *rowOf(SettingsView &view, Tag tag, const QString &label)
    {
        // Selects only when the section changes, so two lookups in the same section work on the
        // content already there and an earlier row pointer is not put at risk by a new selection.
        if (view.activeSection() != tag)
            view.selectSection(tag);
        M8SettingsRow *row = settingsRows::findRow(view.sectionContent(), label);
        if (!row)
            ADD_FAILURE() << "no row " << label.toStdString();
        return row;
    }
    // Gives an empty string both for a row without a description and for one whose description is
    // hidden. Visibility is asked relative to the row, so the answer also holds for a view that
    // was never shown.
    static QString description(M8SettingsRow *row)
    {
        return row->descriptionText() && row->descriptionText()->isVisibleTo(row)
                   ? row->descriptionText()->text()
                   : QString();
    }
    // Reads the settings object itself, past AppSettings, so a test sees the stored form: a bool
    // comes back as "true" or "false", the number 6 as "6", and a missing key as an empty string.
    QString stored(QLatin1String key) { return defaults.value(key).toString(); }

    // The tree stays first: the settings file lies inside it, so it has to be built before the
    // settings object and destroyed after it.
    test::TestTree tree;
    QSettings defaults;
    AppSettings settings;
    OperationLock lock;
    KeyMapStore keys;
    UpdaterController updater;
    MIDIMappingStore midiStore;
    // Declared before the hub, whose constructor takes this object's factory.
    test::FakeMIDIInputs midiInputs;
    MIDIHub midiHub;
    // Counts runs of the replaced folder hook, which is how a test shows that a click on a
    // disabled button went nowhere.
    int chooserCalls = 0;
};

TEST_F(SettingsViewTest, SidebarListsTenSectionsAtAFixedWidthAndAClickSwitches)
{
    auto view = makeView();
    // The order is part of the check, and the click further down picks MIDI by its position in
    // this list.
    const QStringList titles{"General", "Appearance", "Backup", "Verification", "Notifications",
                             "Updates", "Advanced",   "MIDI",   "Shortcuts",    "About"};
    QStringList shown;
    for (M8SettingsNavItem *item : view->navItems())
        shown << item->label();
    EXPECT_EQ(shown, titles);
    EXPECT_EQ(view->activeSection(), Tag::general);
    EXPECT_TRUE(view->navItems().first()->isSelected());
    EXPECT_EQ(view->minimumSizeHint(), QSize(820, 560));
    EXPECT_EQ(view->sizeHint(), QSize(820, 560));

    // Tries the minimum width and a wide window. The detail side has to take the rest but for one
    // pixel beside the sidebar: at 820 that is at least 599, at 1400 at least 1179.
    for (int width : {820, 1400}) {
        view->resize(width, 600);
        // The layout is applied when pending events run, so the widths are read after that.
        QCoreApplication::processEvents();
        EXPECT_EQ(view->sidebar()->width(), 220) << width;
        EXPECT_GE(view->detail()->width(), width - 221) << width;
    }
    // Asks for less than the minimum; the window has to hold at 820 rather than shrink to 300.
    view->resize(300, 200);
    EXPECT_GE(view->width(), 820);

    // Index 7 counts from zero, so this is the eighth entry.
    M8SettingsNavItem *midi = view->navItems().at(7);
    QTest::mouseClick(midi, Qt::LeftButton, {}, midi->rect().center());
    EXPECT_EQ(view->activeSection(), Tag::midi);
    EXPECT_TRUE(midi->isSelected());
    EXPECT_FALSE(view->navItems().first()->isSelected());
    // The cast gives null when the content is not a section frame. The assertion stops the test
    // there, before the title is read through the pointer.
    auto *section = qobject_cast<M8SettingsSection *>(view->sectionContent());
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->title(), "MIDI");

    // The shortcuts page has no section frame.
    view->selectSection(Tag::shortcuts);
    EXPECT_NE(view->shortcuts(), nullptr);
    EXPECT_EQ(qobject_cast<M8SettingsSection *>(view->sectionContent()), nullptr);
    // The page's own heading is the only one: the frame adds none around it.
    for (const M8SettingsSection *inner : view->findChildren<M8SettingsSection *>())
        EXPECT_TRUE(view->shortcuts()->isAncestorOf(inner));

    // A new view (the tab selected again) starts on General.
    auto again = makeView();
    EXPECT_EQ(again->activeSection(), Tag::general);
}

// Raw values have to match to the letter. The refused ones cover a capitalised title, another
// letter case, a trailing blank, an empty text and a singular form.
TEST_F(SettingsViewTest, SectionTagsAcceptExactlyTheTenRawValues)
{
    // Goes from tag to raw value and back, so two tags sharing one raw value would fail here.
    for (Tag tag : kSettingsSectionTags)
        EXPECT_EQ(settingsSectionTagFromRawValue(rawValue(tag)), tag);
    for (const char *raw : {"General", "MIDI", "midi ", "", "shortcut"})
        EXPECT_EQ(settingsSectionTagFromRawValue(QString::fromLatin1(raw)), std::nullopt) << raw;
    EXPECT_EQ(settingsSectionTitle(Tag::notifications), "Notifications");
    EXPECT_EQ(settingsSectionTitle(Tag::midi), "MIDI");
}

// Nothing is written before the view is made, so the values shown are the defaults for missing
// keys. A changed default has to be changed here too.
TEST_F(SettingsViewTest, FreshInstallationShowsTheDefaults)
{
    auto view = makeView();
    // Reads the toggle of a row, switching to its section first. The control must be of the
    // expected type, as the cast result is used at once.
    const auto on = [&](Tag tag, const char *label) {
        return qobject_cast<M8Toggle *>(rowOf(*view, tag, QString::fromUtf8(label))->control())
            ->isOn();
    };
    const auto selection = [&](Tag tag, const char *label) {
        return qobject_cast<M8Segmented *>(rowOf(*view, tag, QString::fromUtf8(label))->control())
            ->selection()
            .toString();
    };
    EXPECT_FALSE(on(Tag::general, "Launch on login"));
    EXPECT_FALSE(on(Tag::general, "Tray icon"));
    EXPECT_TRUE(on(Tag::general, "Ask to eject on quit"));
    EXPECT_EQ(selection(Tag::appearance, "Appearance"), "system");
    EXPECT_EQ(qobject_cast<M8SwatchPicker *>(rowOf(*view, Tag::appearance, "Accent")->control())
                  ->selection(),
              M8Theme::Accent::amber);
    EXPECT_EQ(selection(Tag::appearance, "Typography"), "mono");
    EXPECT_EQ(selection(Tag::appearance, "Text size"), "md");
    EXPECT_FALSE(on(Tag::backup, "Back up when connected"));
    EXPECT_TRUE(on(Tag::backup, "Rotate old backups"));
    EXPECT_EQ(qobject_cast<M8NumberStepper *>(
                  rowOf(*view, Tag::backup, "Rotations per device")->control())
                  ->value(),
              5);
    EXPECT_FALSE(on(Tag::backup, "Auto-eject on completion"));
    EXPECT_FALSE(on(Tag::verification, "Checksum pass"));
    EXPECT_EQ(selection(Tag::verification, "On mismatch"), "flag");
    EXPECT_TRUE(on(Tag::notifications, "Play sound"));
    EXPECT_TRUE(on(Tag::updates, "Check for M8 firmware"));
    EXPECT_FALSE(on(Tag::advanced, "Recognize other SD cards"));
    EXPECT_TRUE(on(Tag::advanced, "Identify M8 when connected"));
    EXPECT_TRUE(on(Tag::advanced, "Dither 16-bit files"));
}

// Every control of every section: operated in one view, it stores its value at once, and the
// other view (window or tab) shows the new value on the same section.
TEST_F(SettingsViewTest, EveryControlWritesItsKeyAndTheOtherViewFollows)
{
    // Both views exist before anything is operated, so the second cannot pass by reading the new
    // value when it is made.
    auto window = makeView();
    auto tab = makeView();

    struct Case {
        Tag tag;
        const char *label;
        QLatin1String key;
        // Operates the control once; the value the store then holds.
        std::function<void(QWidget *)> operate;
        // The text in the store after one operation. It differs from the value before it, so a
        // click that does nothing fails: the rotation count starts at 5 and one plus click must
        // store "6".
        const char *expected;
        // What the control shows, to compare the two views.
        std::function<QString(QWidget *)> shown;
    };
    const auto clickToggle = [](QWidget *w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    };
    const auto toggleShown = [](QWidget *w) {
        return QString::number(qobject_cast<M8Toggle *>(w)->isOn());
    };
    // Makes a click on the option at this index. The index is captured by value because the
    // returned function runs later from the table, when this call has long ended.
    const auto segment = [](int index) {
        return [index](QWidget *w) {
            auto *control = qobject_cast<M8Segmented *>(w);
            QTest::mouseClick(w, Qt::LeftButton, {}, control->optionRect(index).center().toPoint());
        };
    };
    const auto segmentShown = [](QWidget *w) {
        return qobject_cast<M8Segmented *>(w)->selection().toString();
    };
    const auto stepperShown = [](QWidget *w) {
        return QString::number(qobject_cast<M8NumberStepper *>(w)->value());
    };
    // Asks the stepper for its layout at the moment of the click, so the plus part is hit wherever
    // it then lies.
    const auto plus = [](QWidget *w) {
        auto *stepper = qobject_cast<M8NumberStepper *>(w);
        QTest::mouseClick(w, Qt::LeftButton, {},
                          stepper->currentLayout().increment.center().toPoint());
    };
    // The cases run in order over the same settings, and earlier changes stay. The rotation count
    // has to come before the rotation switch: once rotation is off the stepper is disabled, and a
    // plus click would leave the count at 5.
    const Case cases[] = {
        {Tag::general, "Launch on login", AppSettings::kLaunchOnLoginKey, clickToggle, "true",
         toggleShown},
        {Tag::general, "Tray icon", AppSettings::kMenuBarModeKey, clickToggle, "true", toggleShown},
        {Tag::general, "Ask to eject on quit", AppSettings::kAskToEjectOnQuitKey, clickToggle,
         "false", toggleShown},
        {Tag::appearance, "Appearance", AppSettings::kAppearanceKey, segment(2), "dark",
         segmentShown},
        {Tag::appearance, "Accent", AppSettings::kM8AccentKey,
         [](QWidget *w) {
             // Index 4 is the fifth dot, and clicking it must store violet in place of the default
             // amber.
             QTest::mouseClick(w, Qt::LeftButton, {},
                               M8SwatchPicker::dotRect(4).center().toPoint());
         },
         "violet",
         [](QWidget *w) { return rawValue(qobject_cast<M8SwatchPicker *>(w)->selection()); }},
        {Tag::appearance, "Typography", AppSettings::kM8TypeModeKey, segment(1), "sans",
         segmentShown},
        {Tag::appearance, "Text size", AppSettings::kM8TypeScaleKey, segment(4), "xl",
         segmentShown},
        {Tag::backup, "Back up when connected", AppSettings::kAutoBackupOnConnectKey, clickToggle,
         "true", toggleShown},
        {Tag::backup, "Rotations per device", AppSettings::kKeepCountKey, plus, "6", stepperShown},
        {Tag::backup, "Rotate old backups", AppSettings::kRotateBackupsKey, clickToggle, "false",
         toggleShown},
        {Tag::backup, "Auto-eject on completion", AppSettings::kAutoEjectOnCompletionKey,
         clickToggle, "true", toggleShown},
        {Tag::verification, "Checksum pass", AppSettings::kVerifyAfterBackupKey, clickToggle,
         "true", toggleShown},
        {Tag::verification, "On mismatch", AppSettings::kVerifyMismatchActionRawKey, segment(0),
         "retry", segmentShown},
        {Tag::notifications, "Completion", AppSettings::kNotifyOnCompletionKey, clickToggle,
         "false", toggleShown},
        {Tag::notifications, "Failure", AppSettings::kNotifyOnFailureKey, clickToggle, "false",
         toggleShown},
        {Tag::notifications, "Play sound", AppSettings::kPlaySoundOnCompletionKey, clickToggle,
         "false", toggleShown},
        {Tag::updates, "Check for M8 firmware", AppSettings::kCheckM8FirmwareKey, clickToggle,
         "false", toggleShown},
        {Tag::advanced, "Recognize other SD cards", AppSettings::kRecognizeOtherCardsKey,
         clickToggle, "true", toggleShown},
        {Tag::advanced, "Identify M8 when connected", AppSettings::kIdentifyM8OnConnectKey,
         clickToggle, "false", toggleShown},
        {Tag::advanced, "Dither 16-bit files", AppSettings::kDitherOnExportKey, clickToggle,
         "false", toggleShown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both controls are looked up before the click, so the other view has to update a control
        // it already shows. Looking it up afterwards could hide a missed change, as selecting a
        // section may read the settings again.
        QWidget *control = rowOf(*window, c.tag, QString::fromUtf8(c.label))->control();
        QWidget *other = rowOf(*tab, c.tag, QString::fromUtf8(c.label))->control();
        c.operate(control);
        // No event loop pass comes between the click and these checks, so a control that stored
        // its value later, or a view that followed later, would fail.
        EXPECT_EQ(stored(c.key), QString::fromLatin1(c.expected));
        EXPECT_EQ(c.shown(other), c.shown(control));
    }
}

TEST_F(SettingsViewTest, RotationOffDisablesTheStepperAndKeepsItsCount)
{
    auto view = makeView();
    settings.setKeepCount(9);
    M8SettingsRow *rotate = rowOf(*view, Tag::backup, "Rotate old backups");
    M8SettingsRow *keep = rowOf(*view, Tag::backup, "Rotations per device");
    auto *stepper = qobject_cast<M8NumberStepper *>(keep->control());
    // The stepper carries its opacity effect in both states, at 1.0 when enabled; removing the
    // effect on enabling would leave this with a null pointer.
    const auto opacity = [stepper] {
        return qobject_cast<QGraphicsOpacityEffect *>(stepper->graphicsEffect())->opacity();
    };
    EXPECT_EQ(stepper->value(), 9);

    // Changes the setting directly rather than through the toggle. The rows and the stepper
    // fetched above have to follow in place, since they are used to the end of the test.
    settings.setRotateBackups(false);
    EXPECT_EQ(description(rotate), "Nothing is pruned. Disk usage grows with every backup.");
    EXPECT_EQ(description(keep), "Rotation is off. All completed backups are kept.");
    EXPECT_FALSE(stepper->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(), 0.4);
    // A disabled widget takes no mouse clicks, so the count has to stay at 9 and be there again
    // when rotation returns.
    QTest::mouseClick(stepper, Qt::LeftButton, {},
                      stepper->currentLayout().increment.center().toPoint());
    EXPECT_EQ(settings.keepCount(), 9);

    settings.setRotateBackups(true);
    EXPECT_EQ(description(rotate),
              "Prunes the oldest backups of a device when a backup completes.");
    EXPECT_EQ(description(keep), "Backups kept per device. Older ones are pruned on completion.");
    EXPECT_TRUE(stepper->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_EQ(stepper->value(), 9);

    // The ends of the range hold.
    for (const auto &[start, end, click] : {std::tuple{30, 30, true}, std::tuple{1, 1, false}}) {
        settings.setKeepCount(start);
        // True picks plus and false picks minus. A plus click at 30 has to leave 30, and a minus
        // click at 1 has to leave 1.
        const QRectF part =
            click ? stepper->currentLayout().increment : stepper->currentLayout().decrement;
        QTest::mouseClick(stepper, Qt::LeftButton, {}, part.center().toPoint());
        EXPECT_EQ(settings.keepCount(), end);
    }
}

TEST_F(SettingsViewTest, ChooseIsGreyedWhileACardIsHeldAndTheWellFollowsTheFolder)
{
    auto view = makeView();
    // The control of this row is a container, so the button and the text showing the folder are
    // looked up among its children.
    QWidget *folder = rowOf(*view, Tag::backup, "Backup directory")->control();
    auto *choose = folder->findChild<M8GhostButton *>();
    auto *well = folder->findChild<LineText *>();
    ASSERT_NE(choose, nullptr);
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->text(), settings.backupBaseURL());
    EXPECT_TRUE(choose->isEnabled());

    // Holds a card by its identifier alone; no card is mounted. The button therefore has to react
    // to the lock, not to a list of cards.
    const Lease lease = lock.acquire(VolumeUUID{QStringLiteral("CARD-1")}, OperationKind::backup);
    EXPECT_FALSE(choose->isEnabled());
    QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());
    EXPECT_EQ(chooserCalls, 0);
    // The other controls stay enabled.
    EXPECT_TRUE(rowOf(*view, Tag::backup, "Back up when connected")->control()->isEnabled());
    lock.release(lease);

    // Looks both widgets up again after the release, so the rest of the test does not depend on
    // the earlier ones having outlived it.
    choose = rowOf(*view, Tag::backup, "Backup directory")->control()->findChild<M8GhostButton *>();
    well = rowOf(*view, Tag::backup, "Backup directory")->control()->findChild<LineText *>();
    EXPECT_TRUE(choose->isEnabled());
    QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());
    // One click means one run of the hook. The hook changes only the setting, so the new text in
    // the row shows that the view follows it.
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(settings.backupBaseDirPath(), tree.path(QStringLiteral("Chosen")));
    EXPECT_EQ(well->text(), tree.path(QStringLiteral("Chosen")));
    // The folder is read with Choose…, the row's one stop.
    EXPECT_EQ(choose->accessibleDescription(), tree.path(QStringLiteral("Chosen")));

    // No stored folder: the default one in the home folder.
    settings.setBackupBaseDirPath(QString());
    EXPECT_EQ(well->text(), QDir::homePath() + QStringLiteral("/Backups"));
    EXPECT_EQ(choose->accessibleDescription(), QDir::homePath() + QStringLiteral("/Backups"));
}

// Builds the view by hand because makeView installs a hook that reports a tray. The view is never
// shown; enabled state and description can be read without that.
TEST_F(SettingsViewTest, TrayIconIsRefusedWithoutASystemTray)
{
    auto view = std::make_unique<SettingsView>(settings, updater, lock, keys);
    SettingsView::Hooks hooks = view->hooks();
    hooks.trayAvailable = [] { return false; };
    view->setHooks(hooks);
    M8SettingsRow *tray = rowOf(*view, Tag::general, "Tray icon");
    EXPECT_FALSE(tray->control()->isEnabled());
    EXPECT_EQ(description(tray), "This desktop has no system tray.");
}

// Pictures of every section in both schemes at text sizes M and XL, to look at.
TEST_F(SettingsViewTest, PicturesOfEverySection)
{
    // The theme outlives the test, while these settings belong to the fixture. While attached, the
    // appearance and text size set below reach the drawn widgets.
    Theme::current().follow(&settings);
    // One binding and one named input are in place before the view is made, so the MIDI section
    // has entries to draw.
    MIDIBinding learned;
    learned.source = {0, MIDISource::Kind::cc, 20};
    learned.controlID = QStringLiteral("trim.fadeIn.time");
    learned.invert = true;
    midiStore.setBindings({learned});
    midiInputs.names = {QStringLiteral("Knobs")};
    auto view = makeView();
    for (const char *appearance : {"dark", "light"}) {
        for (M8Theme::TypeScale scale : {M8Theme::TypeScale::md, M8Theme::TypeScale::xl}) {
            settings.setAppearance(QString::fromLatin1(appearance));
            settings.setM8TypeScale(scale);
            for (Tag tag : kSettingsSectionTags) {
                view->selectSection(tag);
                // Wrapped descriptions take their height over a few layout passes.
                for (int pass = 0; pass < 3; ++pass)
                    QCoreApplication::processEvents();
                // The name holds section, scheme and text size, so the four pictures of a section
                // do not overwrite one another.
                EXPECT_TRUE(test::saveToGallery(
                    *view,
                    QStringLiteral("settings-%1-%2-%3")
                        .arg(rawValue(tag), QString::fromLatin1(appearance), rawValue(scale))));
            }
        }
    }
    // Detaches the theme before the fixture destroys the settings. The checks above do not end the
    // test when they fail, so this line is still reached.
    Theme::current().follow(nullptr);
}

} // namespace
} // namespace quillo

namespace quillo {
namespace {

// A section scrolls only when its content, wrapped at the page's width, is taller than the view.
TEST_F(SettingsViewTest, SectionsScrollOnlyWhenTheirWrappedContentIsTaller)
{
    auto view = makeView();
    view->resize(1085, 640);
    view->show();
    // Looked up once and used for the whole loop, which relies on the sections sharing one scroll
    // area.
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    const struct {
        SettingsSectionTag tag;
        bool scrolls;
    } cases[] = {
        {SettingsSectionTag::general, false},
        {SettingsSectionTag::appearance, false},
        {SettingsSectionTag::backup, false},
        {SettingsSectionTag::midi, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.tag));
        view->selectSection(c.tag);
        // Wrapped text gets its height only after its width is set, so one pass may still leave
        // the old scroll range.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The range ends at the content height less the visible height. Content of 700 in a view
        // of 640 gives 60 and scrolls; content that fits gives 0.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
    }
}

} // namespace
} // namespace quillo

namespace quillo {
namespace {

// At the smallest window and the largest text, every section, the shortcuts with every group
// open, stays within the page's width: nothing runs past the right edge.
TEST_F(SettingsViewTest, EverySectionFitsTheSmallestWindowAtEveryTextSize)
{
    Theme::current().follow(&settings);
    auto view = makeView();
    view->resize(SettingsView::kMinimumSize);
    for (M8Theme::TypeScale scale : {M8Theme::TypeScale::md, M8Theme::TypeScale::xl}) {
        settings.setM8TypeScale(scale);
        for (Tag tag : kSettingsSectionTags) {
            SCOPED_TRACE(rawValue(tag).toStdString() + " " + rawValue(scale).toStdString());
            view->selectSection(tag);
            // The pointer is null while there is no shortcuts page, so the check keeps the loop
            // usable for the other sections. Closed groups would keep their rows out of the
            // measurement.
            if (ShortcutsSettingsView *page = view->shortcuts())
                for (const QString &group : page->groupTitles())
                    page->setExpanded(group, true);
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::processEvents();
            QWidget *viewport = view->detail()->viewport();
            for (const M8Control *control : view->sectionContent()->findChildren<M8Control *>()) {
                // Hidden controls and those without width have no place on the page to measure.
                if (!control->isVisibleTo(view.get()) || control->width() == 0)
                    continue;
                // Brings the control's corner into the viewport's coordinates, however deeply it
                // is nested, so its edges can be compared with the visible area. Only left and
                // right are checked, as a section may scroll vertically.
                const QRect placed(control->mapTo(viewport, QPoint()), control->size());
                EXPECT_GE(placed.left(), 0) << control->metaObject()->className();
                // The right edge of a QRect is its last pixel column. In a viewport 600 wide, a
                // control at 580 that is 20 wide ends at 599 and passes; one pixel more fails.
                EXPECT_LE(placed.right(), viewport->width() - 1)
                    << control->metaObject()->className() << " "
                    << control->accessibleName().toStdString();
            }
        }
    }
    Theme::current().follow(nullptr);
}

// At the smallest window and the largest text, every text button of every section keeps its
// whole title: the row's description wraps before the button gives way.
TEST_F(SettingsViewTest, EveryButtonKeepsItsTitleInTheSmallestWindow)
{
    Theme::current().follow(&settings);
    auto view = makeView();
    view->resize(SettingsView::kMinimumSize);
    // Uses the largest of the text sizes tried here, where titles need the most width and the row
    // has the least to spare.
    settings.setM8TypeScale(M8Theme::TypeScale::xl);
    for (Tag tag : kSettingsSectionTags) {
        SCOPED_TRACE(rawValue(tag).toStdString());
        view->selectSection(tag);
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        for (const M8TextButton *button : view->sectionContent()->findChildren<M8TextButton *>()) {
            if (button->isVisibleTo(view.get()) && button->width() > 0) {
                // The size hint is taken as the width the whole title needs, so a narrower button
                // has been squeezed by its row.
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << button->title().toStdString();
            }
        }
    }
    // Needed here for the same reason as in the other tests that attach the theme: the next test
    // has other settings, and these are about to be destroyed.
    Theme::current().follow(nullptr);
}

} // namespace
} // namespace quillo
