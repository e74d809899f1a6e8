// Plug-in editor windows on a real X server (Xvfb, xcb): the test bundle's X11 interface
// embedded through suil, the generic view for plug-ins without one, transport keys typed with
// xdotool.
#include "design/components/M8Dropdown.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "editor/ui/GenericPluginView.h"
#include "editor/ui/PluginEditorWindows.h"
#include "keys/KeyMapStore.h"
#include "platform/Lv2Host.h"
#include "support/Lv2TestPlugins.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

namespace quillo::test::plugin_editor_windows_x11 {
namespace {

using TransportKey = PluginEditorWindows::TransportKey;
using RowKind = GenericPluginView::RowKind;

const std::string kGain = "urn:quillo:test:gain";
const std::string kGtkOnly = "urn:quillo:test:gtk-only";
const std::string kOverdrive = "http://drobilla.net/plugins/mda/Overdrive";
constexpr std::uint32_t kGainPort = 4;

// Runs xdotool with `arguments`; true when it succeeded.
bool xdotool(const QStringList &arguments)
{
    // This blocks until xdotool ends, and no Qt events are handled meanwhile, so callers wait for
    // the effect afterwards. A program that cannot start or crashes gives a negative code and thus
    // false.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Moves the pointer away first: a synchronous move to where it already is waits in vain.
bool clickAt(const QPoint &global, int button = 1)
{
    // One xdotool run carries out the whole chain in order: to the corner, to the target, then the
    // click. Button 1 is the left one and 3 the right.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0"),
                    QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QString::number(button)});
}

// Counts the releases of `key` (not automatic repeats) the application sees: by then the keys
// typed before it have all been handled.
class KeyReleases : public QObject
{
public:
    // A filter on the application object sees the events of all objects in its thread, whichever
    // window has the focus.
    explicit KeyReleases(int key) : m_key(key) { qApp->installEventFilter(this); }
    ~KeyReleases() override { qApp->removeEventFilter(this); }

    bool seen() const { return m_seen; }
    void clear() { m_seen = false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // While a key is held, X11 repeats arrive as pairs of release and press; without the
            // repeat check the first of them would pass for the real release.
            if (key->key() == m_key && !key->isAutoRepeat())
                m_seen = true;
        }
        // The base class returns false, so the event goes on to its receiver and watching changes
        // nothing.
        return QObject::eventFilter(watched, event);
    }

private:
    int m_key;
    // A flag is enough, and a number would mislead: one release can pass the filter several times
    // on its way to the window and the focused widget.
    bool m_seen = false;
};

// Waits until `window` is the application's active window (a tool window counts as active
// while a sibling is, so isActiveWindow cannot tell).
bool activated(QWidget *window)
{
    return waitUntil([&] { return QApplication::activeWindow() == window; });
}

class PluginEditorWindowsX11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once with `windows` still null, which is why TearDown tests it.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool";
        useTestPlugins();
        editor.resize(600, 400);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, kEventWaitMs));
        windows = std::make_unique<PluginEditorWindows>(&editor, keys);
        windows->onClose = [this] { ++closes; };
        // Returning true reports the key as taken by the editor.
        windows->onTransportKey = [this](TransportKey key) {
            transportKeys.push_back(key);
            return true;
        };
    }

    void TearDown() override
    {
        if (windows)
            windows->closeAll();
        windows.reset();
        // Lets events posted while closing run now, while the plug-ins and the editor window still
        // exist.
        QTest::qWait(0);
    }

    Lv2Plugin &load(const std::string &uri)
    {
        plugins.push_back(Lv2Plugin::load(uri, 48000, 256));
        // The reference stays valid when later loads make the vector grow, since only the pointers
        // move and not the plug-ins.
        return *plugins.back();
    }

    // Runs the window opens still queued: each shows its window or frees its interface.
    void runQueuedOpens() { QCoreApplication::sendPostedEvents(windows.get(), QEvent::MetaCall); }

    // Opens `slot` for `plugin` and waits for its window.
    QWidget *openShown(int slot, Lv2Plugin &plugin)
    {
        // Opening only queues the window, so it has to be awaited. The result is null when it does
        // not appear or is not exposed in time, and callers must check for that.
        windows->open(slot, PluginEditorWindows::title(slot, QString::fromStdString(plugin.name())),
                      &plugin);
        if (!waitUntil([&] { return windows->window(slot) && windows->window(slot)->isVisible(); }))
            return nullptr;
        QWidget *window = windows->window(slot);
        return QTest::qWaitForWindowExposed(window, kEventWaitMs) ? window : nullptr;
    }

    TestTree tree;
    QSettings settings{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    KeyMapStore keys{settings};
    // Declared before `windows`, hence destroyed after it: open windows hold pointers to these
    // plug-ins.
    std::vector<std::unique_ptr<Lv2Plugin>> plugins; // outlive the windows
    QWidget editor;
    std::unique_ptr<PluginEditorWindows> windows;
    int closes = 0;
    std::vector<TransportKey> transportKeys;
};

TEST_F(PluginEditorWindowsX11Test, EmbedsTheX11InterfaceWhoseClickSetsTheGainAndWhoseSizeItFollows)
{
    Lv2Plugin &gain = load(kGain);
    QWidget *window = openShown(0, gain);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(windows->embedded(0));
    EXPECT_EQ(windows->uiInstances(), 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("FX 1 · Test Gain"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(window->parentWidget(), &editor);
    EXPECT_EQ(window->size(), QSize(200, 120)); // what the interface asked for
    // Equal minimum and maximum mean that the user cannot resize the window; its size follows the
    // interface alone.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QPoint middle = editor.screen()->availableGeometry().center();
    // A window and a screen of even or odd size can have centres a pixel apart in each direction,
    // so the distance may be up to 2.
    EXPECT_LE((window->geometry().center() - middle).manhattanLength(), 2);
    // Kept for the check after the growth: the window must grow from its top left corner and not
    // be centred again.
    const QPoint topLeft = window->pos();

    ASSERT_TRUE(clickAt(window->mapToGlobal(QPoint(40, 40))));
    ASSERT_TRUE(waitUntil([&] { return gain.control(kGainPort) == 3.0f; }));
    // The new gain goes back to the interface, which grows and asks for it.
    ASSERT_TRUE(waitUntil([&] { return window->size() == QSize(320, 200); }));
    EXPECT_EQ(window->pos(), topLeft);

    window->close();
    // Checked without waiting, so close() itself has to report the closing and free the interface.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(windows->uiInstances(), 0);
    EXPECT_EQ(windows->window(0), nullptr);
}

TEST_F(PluginEditorWindowsX11Test, AnInterfaceWhoseIdleAsksToCloseClosesItsWindow)
{
    Lv2Plugin &gain = load(kGain);
    QWidget *window = openShown(2, gain);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(clickAt(window->mapToGlobal(QPoint(40, 40)), 3));
    // The window closes from the interface's idle call and not within the click, so this has to
    // wait.
    ASSERT_TRUE(waitUntil([&] { return windows->window(2) == nullptr; }));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(windows->uiInstances(), 0);
    EXPECT_EQ(gain.control(kGainPort), 1.0f); // the right click wrote nothing
}

TEST_F(PluginEditorWindowsX11Test, SizesFromTheInterfaceAreFollowedOnlyBeyondTheTolerance)
{
    Lv2Plugin &gtk = load(kGtkOnly);
    QWidget *window = openShown(0, gtk);
    ASSERT_NE(window, nullptr);
    // This plug-in has no embedded interface that could ask for sizes itself, so the calls below
    // are the only source of changes.
    window->setFixedSize(400, 300);
    struct Case {
        const char *name;
        double width, height;
        QSize expected;
    };
    // The cases build on one another: a refused size leaves the window as the case before left it.
    // 40 by 300 is refused as a whole although its height fits, 400.3 by 300.2 is too close to 400
    // by 300 to count, and 401 by 300 is followed.
    const Case cases[] = {
        {"too narrow", 40, 300, {400, 300}},
        {"too low", 400, 49, {400, 300}},
        {"within half a point", 400.3, 300.2, {400, 300}},
        {"one point wider", 401, 300, {401, 300}},
        {"both", 500, 250, {500, 250}},
    };
    for (const Case &c : cases) {
        const QPoint topLeft = window->pos();
        windows->followSize(0, c.width, c.height);
        EXPECT_EQ(window->size(), c.expected) << c.name;
        EXPECT_EQ(window->pos(), topLeft) << c.name;
    }
}

TEST_F(PluginEditorWindowsX11Test, TwoOpensGiveOneWindowAndTheLaterInterfaceIsFreed)
{
    Lv2Plugin &gain = load(kGain);
    windows->open(0, QStringLiteral("FX 1 · Test Gain"), &gain);
    windows->open(0, QStringLiteral("FX 1 · Test Gain"), &gain);
    // Neither open has run its queued part yet, so the slot still looks free to the second one and
    // two interfaces exist for a moment.
    EXPECT_EQ(windows->uiInstances(), 2); // both requests made their interface
    ASSERT_TRUE(waitUntil([&] { return windows->window(0) != nullptr; }));
    // The wait ends as soon as the first window exists; this runs the second open, which finds the
    // slot taken and frees its own interface.
    runQueuedOpens();
    EXPECT_EQ(windows->uiInstances(), 1);
    QWidget *first = windows->window(0);
    windows->open(0, QStringLiteral("FX 1 · Test Gain"), &gain); // open: raised, nothing made
    runQueuedOpens();
    EXPECT_EQ(windows->window(0), first);
    EXPECT_EQ(windows->uiInstances(), 1);
    const auto topLevels = QApplication::topLevelWidgets();
    // Looks through all top-level windows, because a stray second window would not be reachable
    // through window(0).
    EXPECT_EQ(std::count_if(
                  topLevels.begin(), topLevels.end(),
                  [](QWidget *w) { return w->isVisible() && w->windowTitle().startsWith("FX 1"); }),
              1);
}

TEST_F(PluginEditorWindowsX11Test, CloseAllClosesEveryWindowAndDropsOpensOnTheirWay)
{
    Lv2Plugin &gain = load(kGain);
    Lv2Plugin &gtk = load(kGtkOnly);
    Lv2Plugin &overdrive = load(kOverdrive);
    ASSERT_NE(openShown(0, gain), nullptr);
    ASSERT_NE(openShown(1, gtk), nullptr);
    ASSERT_NE(openShown(3, overdrive), nullptr);
    // Activation is reported by the X server some time after the window shows, so the front slot
    // must be awaited.
    EXPECT_TRUE(waitUntil([&] { return windows->frontSlot() == 3; })); // activated last

    windows->closeAll();
    EXPECT_EQ(closes, 3);
    for (const int slot : {0, 1, 3})
        EXPECT_EQ(windows->window(slot), nullptr) << slot;
    EXPECT_EQ(windows->keySlot(), std::nullopt);
    EXPECT_EQ(windows->frontSlot(), std::nullopt);
    EXPECT_EQ(windows->uiInstances(), 0);

    // A chain change while an open is on its way: the window never appears.
    windows->open(0, QStringLiteral("FX 1 · Test Gain"), &gain);
    // The open above has made its interface but not its window. Closing now must cancel it, so
    // that running the queue afterwards shows nothing and no interface remains.
    windows->closeAll();
    runQueuedOpens();
    EXPECT_EQ(windows->window(0), nullptr);
    EXPECT_EQ(windows->uiInstances(), 0);
}

TEST_F(PluginEditorWindowsX11Test, KeySlotIsTheActiveWindowAndFrontSlotTheLastActivated)
{
    Lv2Plugin &gtk = load(kGtkOnly);
    Lv2Plugin &overdrive = load(kOverdrive);
    QWidget *first = openShown(0, gtk);
    QWidget *second = openShown(2, overdrive);
    ASSERT_TRUE(first && second);
    // Going back to the first window proves that the front slot follows activation and not the
    // order of opening.
    for (auto [window, slot] : {std::pair{first, 0}, std::pair{second, 2}, std::pair{first, 0}}) {
        window->activateWindow();
        ASSERT_TRUE(activated(window));
        EXPECT_EQ(windows->keySlot(), slot);
        EXPECT_EQ(windows->frontSlot(), slot);
    }
    editor.activateWindow();
    ASSERT_TRUE(activated(&editor));
    EXPECT_EQ(windows->keySlot(), std::nullopt);
    // With the editor active no plug-in window receives keys, but slot 0 is still remembered as
    // the last one in front.
    EXPECT_EQ(windows->frontSlot(), 0);
}

TEST_F(PluginEditorWindowsX11Test, TransportKeysTypedIntoAWindowGoToTheEditor)
{
    Lv2Plugin &gtk = load(kGtkOnly);
    QWidget *window = openShown(1, gtk);
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(activated(window));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    // Waiting after each key keeps the order certain and stops a late space from being counted
    // with the Return.
    ASSERT_TRUE(waitUntil([&] { return transportKeys.size() == 1; }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return transportKeys.size() == 2; }));
    EXPECT_EQ(transportKeys, (std::vector{TransportKey::space, TransportKey::return_}));

    // Held down: one call, not one per repeat.
    transportKeys.clear();
    // Must exist before the key goes down, or the release could be missed. The key is held for 0.8
    // seconds so that repeats can set in.
    KeyReleases spaceUp(Qt::Key_Space);
    ASSERT_TRUE(
        xdotool({QStringLiteral("keydown"), QStringLiteral("space"), QStringLiteral("sleep"),
                 QStringLiteral("0.8"), QStringLiteral("keyup"), QStringLiteral("space")}));
    ASSERT_TRUE(waitUntil([&] { return spaceUp.seen(); }));
    EXPECT_EQ(transportKeys.size(), 1u);

    // Another key, and keys typed into the editor's own window, are left alone.
    transportKeys.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
    editor.activateWindow();
    ASSERT_TRUE(activated(&editor));
    // The flag is still set from the held key; left so, the wait below would end before the new
    // space arrived.
    spaceUp.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    // Keys are handled in the order typed, so once this release is seen the "a" has been dealt
    // with too, and an empty list really means that neither was passed on.
    ASSERT_TRUE(waitUntil([&] { return spaceUp.seen(); }));
    EXPECT_TRUE(transportKeys.empty());
}

TEST_F(PluginEditorWindowsX11Test, TextFieldsInAWindowKeepTheirKeys)
{
    Lv2Plugin &gtk = load(kGtkOnly);
    QWidget *window = openShown(0, gtk);
    ASSERT_NE(window, nullptr);
    auto *field = new QLineEdit(window);
    field->show();
    window->activateWindow();
    ASSERT_TRUE(activated(window));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    // The blank must end up in the field's text; had the window taken it as a transport key,
    // typing a space there would be impossible.
    ASSERT_TRUE(waitUntil([&] { return field->text() == QStringLiteral(" "); }));
    EXPECT_TRUE(transportKeys.empty());
}

TEST_F(PluginEditorWindowsX11Test, WindowsHideWhileTheAppIsInactive)
{
    Lv2Plugin &gtk = load(kGtkOnly);
    QWidget *window = openShown(0, gtk);
    ASSERT_NE(window, nullptr);
    // The signal is emitted by hand, so no real change of focus is needed, and its handlers run
    // before the next line.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(window->isVisible());
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PluginEditorWindowsX11Test,
       PlugInsWithoutAnX11InterfaceGetTheGenericViewWhoseRowsMoveTheirPorts)
{
    Lv2Plugin &gtk = load(kGtkOnly);
    QWidget *window = openShown(0, gtk);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(windows->embedded(0));
    EXPECT_EQ(windows->uiInstances(), 0);
    auto *view = window->findChild<GenericPluginView *>();
    ASSERT_NE(view, nullptr);

    auto *gainKnob = qobject_cast<M8Knob *>(view->control(4));
    auto *boost = qobject_cast<M8LEDToggle *>(view->control(5));
    auto *stages = qobject_cast<M8Dropdown *>(view->control(6));
    auto *mode = qobject_cast<M8Dropdown *>(view->control(7));
    auto *tone = qobject_cast<M8Knob *>(view->control(8));
    // The casts give null for a widget of another kind, so this also checks that each port got the
    // right control: knobs for ranges, a toggle, and dropdowns for stages and mode.
    ASSERT_TRUE(gainKnob && boost && stages && mode && tone);
    EXPECT_EQ(view->control(0), nullptr); // audio ports have no row

    QStringList stageLabels, modeLabels;
    for (const M8MenuOption &option : stages->options())
        stageLabels << option.label;
    for (const M8MenuOption &option : mode->options())
        modeLabels << option.label;
    EXPECT_EQ(stageLabels, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(modeLabels, (QStringList{"Soft", "Warm", "Hard"})); // by value
    EXPECT_EQ(stages->selection().toDouble(), 2.0);               // the default

    // Emitting the widgets' signals stands for the user's gestures. The dropdowns pass the port's
    // value and not the position in the list: picking 4.0 sets port 6 to 4.
    Q_EMIT gainKnob->valueProposed(2.5);
    Q_EMIT boost->toggled(true);
    Q_EMIT stages->selectionPicked(QVariant(4.0));
    Q_EMIT mode->selectionPicked(QVariant(1.0));
    // The tone knob works on the natural logarithm of its port: about 6.21 proposed becomes 500 at
    // the port, and its lower end is log(20). The way through the logarithm costs precision, hence
    // the tolerance of 0.01.
    Q_EMIT tone->valueProposed(std::log(500.0));
    EXPECT_FLOAT_EQ(gtk.control(4), 2.5f);
    EXPECT_FLOAT_EQ(gtk.control(5), 1.0f);
    EXPECT_FLOAT_EQ(gtk.control(6), 4.0f);
    EXPECT_FLOAT_EQ(gtk.control(7), 1.0f);
    EXPECT_NEAR(gtk.control(8), 500.0f, 0.01f);
    EXPECT_TRUE(boost->isOn());
    EXPECT_DOUBLE_EQ(tone->lower(), std::log(20.0));

    // mda's Overdrive has no interface at all: a knob for each control input.
    Lv2Plugin &overdrive = load(kOverdrive);
    QWidget *mdaWindow = openShown(1, overdrive);
    ASSERT_NE(mdaWindow, nullptr);
    // Slots count from 0 but titles from 1, so slot 1 reads FX 2.
    EXPECT_EQ(mdaWindow->windowTitle(), QStringLiteral("FX 2 · MDA Overdrive"));
    auto *mdaView = mdaWindow->findChild<GenericPluginView *>();
    ASSERT_NE(mdaView, nullptr);
    for (const Lv2ControlPort &port : overdrive.controlPorts()) {
        if (!port.input)
            continue;
        auto *knob = qobject_cast<M8Knob *>(mdaView->control(port.index));
        ASSERT_NE(knob, nullptr) << port.symbol;
        // The middle lies within the port's range whatever its limits are, so no clamping can
        // disturb the comparison.
        const double middle = (port.minimum + port.maximum) / 2.0;
        Q_EMIT knob->valueProposed(middle);
        EXPECT_FLOAT_EQ(overdrive.control(port.index), static_cast<float>(middle)) << port.symbol;
    }
}

} // namespace
} // namespace quillo::test::plugin_editor_windows_x11

namespace quillo::test::plugin_editor_windows_offscreen {
namespace {

// Run by its own CTest entry on the offscreen platform (as on Wayland: no X11 to embed into).
TEST(PluginEditorWindowsOffX11, EveryPlugInGetsTheGenericView)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "for platforms without X11";
    useTestPlugins();
    TestTree tree;
    QSettings settings(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    KeyMapStore keys(settings);
    QWidget editor;
    // Declared before the window manager so that it is destroyed after it. On X11 this same
    // plug-in gets its own interface embedded, so the generic view here comes from the platform
    // and not from the plug-in.
    const auto gain = Lv2Plugin::load("urn:quillo:test:gain", 48000, 256);
    PluginEditorWindows windows(&editor, keys);
    windows.open(0, PluginEditorWindows::title(0, QStringLiteral("Test Gain")), gain.get());
    ASSERT_TRUE(waitUntil([&] { return windows.window(0) != nullptr; }));
    EXPECT_FALSE(windows.embedded(0));
    EXPECT_EQ(windows.uiInstances(), 0);
    auto *view = windows.window(0)->findChild<GenericPluginView *>();
    ASSERT_NE(view, nullptr);
    auto *knob = qobject_cast<M8Knob *>(view->control(4));
    ASSERT_NE(knob, nullptr);
    Q_EMIT knob->valueProposed(0.5);
    EXPECT_FLOAT_EQ(gain->control(4), 0.5f);
    windows.closeAll();
}

} // namespace
} // namespace quillo::test::plugin_editor_windows_offscreen
