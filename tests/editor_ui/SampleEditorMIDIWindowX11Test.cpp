// The sample editor's MIDI window on a real X server (Xvfb, xcb) with no window manager: keys
// typed with xdotool reach it through the server, as they reach a user's.
#include "design/M8MIDILearnControls.h"
#include "design/components/M8GhostButton.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorSheet.h"
#include "midi/MIDIBinding.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/ui/MIDIWindow.h"
#include "midi/ui/MIDIWindowPanel.h"
#include "support/FakeMIDIInput.h"
#include "support/Wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>

#include "EditorUiFixture.h"
#include <gtest/gtest.h>

namespace quillo::test {
namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Counts the releases of `key` anywhere in the program: by then the key has been handled.
class KeyReleases : public QObject
{
public:
    explicit KeyReleases(int key) : m_key(key) { qApp->installEventFilter(this); }
    ~KeyReleases() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease &&
            !static_cast<QKeyEvent *>(event)->isAutoRepeat() &&
            static_cast<QKeyEvent *>(event)->key() == m_key)
            ++count;
        return false;
    }

private:
    int m_key;
};

// Types `key` and waits until the program has handled it.
bool type(const QString &key, int qtKey)
{
    KeyReleases releases(qtKey);
    return xdotool({QStringLiteral("key"), key}) && waitUntil([&] { return releases.count > 0; });
}

// Gives the X input focus to `window` as a window manager would, with the time of the change
// told by a Shift tap heard in it (without it the program's own next activation may carry an
// older time and the server ignores it).
bool focusByServer(QWidget &window)
{
    return xdotool({QStringLiteral("windowfocus"), QString::number(window.winId())}) &&
           waitUntil([&] { return QApplication::activeWindow() == &window; }) &&
           type(QStringLiteral("shift"), Qt::Key_Shift);
}

bool inWindow(const QWidget *window)
{
    const QWidget *focused = QApplication::focusWidget();
    return focused && focused->window() == window;
}

class SampleEditorMIDIWindowX11Test : public EditorUiFixture
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool";
        // A mapping, so that the window has stops for Tab to go between.
        MIDIBinding binding;
        binding.source = {0, MIDISource::Kind::cc, 20};
        binding.controlID = QStringLiteral("trim.fadeIn.time");
        store.setBindings({binding});
        SampleEditorPresentation made = presentation(writeTone(QStringLiteral("tone.wav")));
        made.midiHub = &hub;
        made.midiStore = &store;
        sheet = presentLoaded(made);
        ASSERT_TRUE(sheet);
        editor = sheet->window();
        ASSERT_TRUE(focusByServer(*editor));
    }

    void TearDown() override
    {
        // Before the hub goes.
        controller.closeEditorWindow();
        drain();
    }

    MIDIWindow &midi() const
    {
        return static_cast<MIDIWindowPanel &>(*sheet->midiLearn().midiWindow()).window();
    }

    FakeMIDIInputs inputs;
    MIDIHub hub{inputs.factory()};
    MIDIMappingStore store{settingsFile};
    SampleEditorSheet *sheet = nullptr;
    QWidget *editor = nullptr;
};

// Opened by a key on MIDI or on MIDI learn, the window takes the keys and Tab moves in it; Esc
// closes it alone and gives the keys back to the control it was opened from.
TEST_F(SampleEditorMIDIWindowX11Test, OpenedByAKeyItTakesTheKeysAndEscapeGivesThemBack)
{
    struct Case {
        const char *name;
        QWidget *opener;
        QString key;
        int qtKey;
    };
    SampleEditorPageBar *bar = sheet->pageBar();
    const Case cases[] = {
        {"Return on MIDI", bar->midiButton(), QStringLiteral("Return"), Qt::Key_Return},
        {"Space on MIDI", bar->midiButton(), QStringLiteral("space"), Qt::Key_Space},
        {"Space on MIDI learn", bar->learnButton(), QStringLiteral("space"), Qt::Key_Space},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.opener->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return c.opener->hasFocus(); }));

        ASSERT_TRUE(type(c.key, c.qtKey));
        ASSERT_TRUE(waitUntil([&] { return midi().isOpen(); }));
        QWidget *panel = midi().panel();
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == panel; }));
        EXPECT_TRUE(waitUntil([&] { return inWindow(panel); }));

        const QWidget *before = QApplication::focusWidget();
        ASSERT_TRUE(type(QStringLiteral("Tab"), Qt::Key_Tab));
        EXPECT_TRUE(inWindow(panel));
        EXPECT_NE(QApplication::focusWidget(), before);

        ASSERT_TRUE(type(QStringLiteral("Escape"), Qt::Key_Escape));
        EXPECT_TRUE(waitUntil([&] { return !midi().isOpen(); }));
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor; }));
        EXPECT_TRUE(waitUntil([&] { return c.opener->hasFocus(); }));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_FALSE(sheet->midiLearn().learning());
    }
}

} // namespace
} // namespace quillo::test
