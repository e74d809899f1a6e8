#include "design/M8Accessible.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8FlowTabs.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8LEDButton.h"
#include "design/components/M8LevelMeter.h"
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorMeterViews.h"
#include "editor/ui/SampleEditorCompCard.h"
#include "editor/ui/SampleEditorLimitCard.h"
#include "editor/ui/SampleEditorLimiterPopover.h"
#include "editor/ui/SampleEditorLoopPage.h"
#include "editor/ui/SampleEditorOutputColumn.h"
#include "editor/ui/SampleEditorOutputMeters.h"
#include "editor/ui/SampleEditorOutputPage.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorPlugins.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTempoControls.h"
#include "editor/ui/SampleEditorWaveformRow.h"
#include "editor/ui/SampleLimiterPanel.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "support/AnnouncedLines.h"
#include "support/Lv2TestPlugins.h"
#include "support/ScreenOrder.h"
#include "support/Unreadable.h"
#include "support/Wait.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "EditorUiFixture.h"

#include <algorithm>
#include <functional>
#include <typeinfo>

namespace quillo::test {

namespace {

using Page = SampleEditorSelection::EditorPage;

// A key as the platform delivers it (with its X11 code, which the editor's keys go by), pressed
// and released at the focus.
void typeAtFocus(int key, quint32 code, const QString &text = {})
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    for (const QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(kind, key, {}, code, 0, 0, text);
        if (focus)
            QApplication::sendEvent(focus, &event);
    }
}

// What a screen reader would stumble on among the shown elements under `element`: what
// test::unreadable() finds, and an operated element that Tab never reaches.
QStringList problemsUnder(QAccessibleInterface *element, const QList<QWidget *> &stops)
{
    // A control whose focus is a part inside it (a dropdown's button) counts once a part is.
    // So does one inside a control that takes the keys for its parts: a stop with no other stop
    // inside it.
    const auto reached = [&stops](QWidget *control) {
        return std::any_of(stops.begin(), stops.end(), [&stops, control](QWidget *stop) {
            const auto leaf = [&stops, stop] {
                return std::none_of(stops.begin(), stops.end(), [stop](QWidget *w) {
                    return w != stop && stop->isAncestorOf(w);
                });
            };
            return stop == control || control->isAncestorOf(stop) ||
                   (stop->isAncestorOf(control) && leaf());
        });
    };
    return unreadable(element, [&](QAccessibleInterface &shown, QStringList &out) {
        const QAccessible::Role role = shown.role();
        auto *widget = qobject_cast<QWidget *>(shown.object());
        if (isOperated(role) && widget && !shown.state().disabled && !reached(widget))
            out << QStringLiteral("not reached by Tab: %1 %2 (%3)")
                       .arg(int(role))
                       .arg(QString::fromLatin1(typeid(*widget).name()))
                       .arg(shown.text(QAccessible::Name));
    });
}

class SampleEditorAccessibilityTest : public EditorUiFixture
{
protected:
    // A second of tone from `file` in the editor, its window shown at 1200 × 760 and active.
    void presentShown(const QString &file)
    {
        presentLoaded(writeTone(file, 1.0));
        ASSERT_TRUE(controller.sheet());
        QWidget *window = controller.window();
        window->resize(1200, 760);
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, kEventWaitMs));
    }
};

TEST_F(SampleEditorAccessibilityTest, EveryPageNamesItsControlsAndTabReachesThem)
{
    useTestPlugins();
    presentLoaded(writeTone(QStringLiteral("a11y.wav"), 1.0));
    SampleEditorSheet *sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    controller.window()->resize(1200, 760);
    ASSERT_TRUE(waitUntil([sheet] { return sheet->plugins().effectCatalogLoaded(); }));
    // With a plug-in in FX 1, so that its slot row shows.
    for (const EffectCatalog::Entry &entry : sheet->plugins().effectCatalog())
        if (entry.uri == "urn:quillo:test:gain")
            sheet->model().inserts().insertEffect(entry, 0);
    ASSERT_EQ(sheet->model().processing().effects.size(), 1u);
    drain();
    const auto expectNoProblems = [&] {
        QStringList problems =
            problemsUnder(QAccessible::queryAccessibleInterface(controller.window()),
                          KeyboardFocus::tabStops(*controller.window()));
        problems.removeDuplicates();
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    };
    for (Page page : SampleEditorSelection::allPages()) {
        SCOPED_TRACE(::testing::Message() << "page " << int(page));
        sheet->model().selection().setPage(page);
        drain();
        expectNoProblems();
    }
    // The slice list, in its own panel below the SLICE page.
    sheet->viewSettings().setShowSliceList(true);
    sheet->model().slices().sliceEvenly(4);
    sheet->model().selection().setPage(Page::slice);
    drain();
    expectNoProblems();
    // The limiter's popover over the page.
    sheet->setShowLimiter(true);
    drain();
    expectNoProblems();
}

// The editor's own sliders (not inside a fader): Tab reaches them and the arrow keys move them.
TEST_F(SampleEditorAccessibilityTest, StandaloneSlidersTakeTheArrowKeys)
{
    presentLoaded(writeTone(QStringLiteral("keys.wav"), 1.0));
    QWidget *window = controller.window();
    window->resize(1200, 760);
    drain();
    const QList<QWidget *> stops = KeyboardFocus::tabStops(*window);
    for (const QString &name :
         {QStringLiteral("Input gain, dB"), QStringLiteral("Grid contrast, percent"),
          QStringLiteral("Waveform display zoom, times")}) {
        SCOPED_TRACE(name.toStdString());
        QWidget *slider = nullptr;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->accessibleName() == name && w->isVisible())
                slider = w;
        ASSERT_NE(slider, nullptr);
        EXPECT_TRUE(stops.contains(slider));
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(slider);
        ASSERT_TRUE(element);
        const QString before = element->text(QAccessible::Value);
        slider->setFocus(Qt::TabFocusReason);
        for (int press = 0; press < 10; ++press)
            QTest::keyClick(slider, Qt::Key_Up);
        drain();
        EXPECT_NE(element->text(QAccessible::Value), before);
    }
}

// The output's meters, the column's and the OUTPUT page's, read as the output's level: its peak
// while something plays, "Not playing" otherwise.
TEST_F(SampleEditorAccessibilityTest, TheOutputMetersReadTheOutputsLevel)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("meters.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    const struct {
        const char *what;
        M8LevelMeter &meter;
    } cases[] = {
        {"the column's", *sheet->waveformRow()->outputColumn()->levelMeter()},
        {"the OUTPUT page's", *sheet->outputPage()->meters()->levelMeter()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&c.meter);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::ProgressBar);
        EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Output level"));
        EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Not playing"));
        c.meter.setChannels({{-18.2, -24}, {-30, -36}});
        EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("\u221218 dB"));
    }
}

// A knob whose readout leaves its unit out for room is still read with it, in its name and its
// value; a tempo outside what the BPM knob sets reads as outside it.
TEST_F(SampleEditorAccessibilityTest, NarrowKnobsReadTheirUnitAndBPMItsRange)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("units.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    SampleEditorOutputPage &output = *sheet->outputPage();
    M8Knob &bpm = *sheet->loopPage()->tempoControls()->bpmKnob();
    sheet->setBPMField(QStringLiteral("8.0"));
    drain();
    const struct {
        const char *what;
        M8Knob &knob;
        QString name;
        QString value;
    } cases[] = {
        {"OUTPUT's Gain", *output.outGainKnob(), "Gain, dB", "+0.0 dB"},
        {"LIMIT's Ceil", *output.limitCard()->ceilingKnob(), "Ceil, dBFS", "\u22120.3 dBFS"},
        {"COMP's Thr", *output.compCard()->thresholdKnob(), "Thr, dB", ""},
        {"BPM below its range", bpm, "Bpm", "8.0, outside the knob's 20 to 400"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&c.knob.dial());
        EXPECT_EQ(read->text(QAccessible::Name), c.name);
        if (c.value.isEmpty()) {
            EXPECT_TRUE(read->text(QAccessible::Value).endsWith(" dB"))
                << read->text(QAccessible::Value).toStdString();
        } else {
            EXPECT_EQ(read->text(QAccessible::Value), c.value);
        }
    }
    EXPECT_EQ(bpm.formatted(bpm.value()), "8.0") << "the readout as it was";
}

// Every fader, slider and knob of the editor takes the same keys: End and Home go to the range's
// ends, Page Up is ten steps up and Page Down ten down, as Shift with an arrow; the display
// zoom's steps each read a factor of their own.
TEST_F(SampleEditorAccessibilityTest, AdjustableControlsTakeHomeEndAndThePageKeys)
{
    presentLoaded(writeTone(QStringLiteral("keys.wav"), 1.0));
    QWidget *window = controller.window();
    window->resize(1200, 760);
    drain();
    for (const QString &name :
         {QStringLiteral("Input gain, dB"), QStringLiteral("Output gain, dB"),
          QStringLiteral("Grid contrast, percent"), QStringLiteral("Waveform display zoom, times"),
          QStringLiteral("Fade in curve")}) {
        SCOPED_TRACE(name.toStdString());
        QWidget *control = nullptr;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(w);
            if (w->isVisible() && w->focusPolicy() & Qt::TabFocus && read &&
                read->text(QAccessible::Name) == name)
                control = w;
        }
        ASSERT_NE(control, nullptr);
        QAccessibleValueInterface *value =
            QAccessible::queryAccessibleInterface(control)->valueInterface();
        ASSERT_NE(value, nullptr);
        control->setFocus(Qt::TabFocusReason);
        const auto press = [control](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(control, key, modifiers);
            drain();
        };
        const auto now = [value] { return value->currentValue().toDouble(); };
        press(Qt::Key_End);
        EXPECT_DOUBLE_EQ(now(), value->maximumValue().toDouble());
        press(Qt::Key_Home);
        const double lowest = value->minimumValue().toDouble();
        EXPECT_DOUBLE_EQ(now(), lowest);
        for (int step = 0; step < 10; ++step)
            press(Qt::Key_Up);
        const double tenSteps = now();
        EXPECT_GT(tenSteps, lowest);
        press(Qt::Key_Home);
        press(Qt::Key_PageUp);
        EXPECT_DOUBLE_EQ(now(), tenSteps);
        press(Qt::Key_Home);
        press(Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_DOUBLE_EQ(now(), tenSteps);
        press(Qt::Key_PageDown);
        EXPECT_DOUBLE_EQ(now(), lowest);
    }

    QWidget *zoom = nullptr;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->accessibleName() == QStringLiteral("Waveform display zoom, times"))
            zoom = w;
    ASSERT_NE(zoom, nullptr);
    QAccessibleInterface *zoomRead = QAccessible::queryAccessibleInterface(zoom);
    zoom->setFocus(Qt::TabFocusReason);
    QTest::keyClick(zoom, Qt::Key_Home);
    drain();
    QStringList read{zoomRead->text(QAccessible::Value)};
    for (int step = 0; step < 48; ++step) {
        QTest::keyClick(zoom, Qt::Key_Up);
        drain();
        read << zoomRead->text(QAccessible::Value);
    }
    EXPECT_EQ(read.first(), QStringLiteral("0.06×"));
    EXPECT_EQ(read.last(), QStringLiteral("16×"));
    for (qsizetype i = 1; i < read.size(); ++i)
        EXPECT_NE(read[i], read[i - 1]) << "step " << i;
}

// The Tab stop of each fader and knob is the element a reader speaks: named with its unit, with
// its value, range and steps; one arrow key is one step, told once, by the focused element alone,
// as a spin box whose text (which a reader speaks on each step) is the value as the screen shows
// it. The output gain and limiter ceiling faders, the input gain thumb, the OUT gain knob and the
// grid contrast slider, whose owners set the value and its text after each step.
TEST_F(SampleEditorAccessibilityTest, TheFocusedControlTellsEachStepOnceAsShown)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("steps.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    QWidget *window = controller.window();
    const auto stopNamed = [window](const QString &name) -> QWidget * {
        for (QWidget *stop : KeyboardFocus::tabStops(*window))
            if (QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name) == name)
                return stop;
        return nullptr;
    };
    const struct {
        const char *name;
        Page page;
        bool limiter;
        std::function<QWidget *()> stop;
        QString stepped; // the text after one step down
    } cases[] = {
        {"output gain", Page::trim, false,
         [&] { return stopNamed(QStringLiteral("Output gain, dB")); },
         QStringLiteral("\u22120.1 dB")},
        {"limiter ceiling", Page::trim, true,
         [&] { return stopNamed(QStringLiteral("Limiter ceiling, dBFS")); },
         QStringLiteral("\u22120.4 dBFS")},
        {"input gain", Page::trim, false,
         [&] { return stopNamed(QStringLiteral("Input gain, dB")); },
         QStringLiteral("\u22120.1 dB")},
        {"OUT gain", Page::output, false,
         [sheet]() -> QWidget * { return &sheet->outputPage()->outGainKnob()->dial(); },
         QStringLiteral("\u22120.2 dB")}, // the output gain's, one step down already
        {"grid contrast", Page::trim, false,
         [&] { return stopNamed(QStringLiteral("Grid contrast, percent")); },
         QStringLiteral("35%")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheet->model().selection().setPage(c.page);
        sheet->setShowLimiter(c.limiter);
        drain();
        QWidget *stop = c.stop();
        ASSERT_NE(stop, nullptr);
        stop->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(stop->hasFocus());
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(stop);
        EXPECT_TRUE(read->state().focusable);
        EXPECT_TRUE(read->state().focused);
        EXPECT_EQ(read->role(), QAccessible::SpinBox);
        EXPECT_FALSE(read->text(QAccessible::Name).isEmpty());
        QAccessibleValueInterface *value = read->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_LT(value->minimumValue().toDouble(), value->maximumValue().toDouble());
        const QStringList actions = read->actionInterface()->actionNames();
        EXPECT_TRUE(actions.contains(QAccessibleActionInterface::increaseAction()));
        EXPECT_TRUE(actions.contains(QAccessibleActionInterface::decreaseAction()));

        const QString before = read->text(QAccessible::Value);
        const double shown = value->currentValue().toDouble();
        QStringList told;
        M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
            auto *widget = qobject_cast<QWidget *>(object);
            if (type == QAccessible::ValueChanged && widget &&
                (widget == stop || stop->isAncestorOf(widget)))
                told << (widget == stop ? read->text(QAccessible::Value)
                                        : QStringLiteral("from a part inside"));
        });
        QTest::keyClick(stop, Qt::Key_Down);
        drain();
        M8Accessible::setChangeWatcher({});
        ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
        EXPECT_NE(told.front(), before);
        EXPECT_EQ(told.front(), c.stepped);
        QAccessibleTextInterface *text = read->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(0, text->characterCount()), c.stepped);
        EXPECT_LT(value->currentValue().toDouble(), shown);
    }
}

// A reader speaks a stop's name and then its description: how a reset goes is said once, on the
// OUT page's limiter knobs as on every other.
TEST_F(SampleEditorAccessibilityTest, EveryStopSaysHowItResetsOnce)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("once.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    int resets = 0;
    for (Page page : SampleEditorSelection::allPages()) {
        SCOPED_TRACE(::testing::Message() << "page " << int(page));
        sheet->model().selection().setPage(page);
        drain();
        for (QWidget *stop : KeyboardFocus::tabStops(*controller.window())) {
            QAccessibleInterface *element = QAccessible::queryAccessibleInterface(stop);
            const QString spoken =
                element->text(QAccessible::Name) + u' ' + element->text(QAccessible::Description);
            const qsizetype said = spoken.count(QStringLiteral("Alt-click"));
            EXPECT_LE(said, 1) << spoken.toStdString();
            resets += int(said);
        }
    }
    EXPECT_GT(resets, 0) << "the resets are said somewhere";
}

// Return on LIMIT opens the limiter as a small window: the focus goes into its panel, Tab and
// Shift+Tab go round its controls, Escape closes it and gives the focus back to LIMIT.
TEST_F(SampleEditorAccessibilityTest, TheLimiterTakesTheKeysFromLimitAndGivesThemBack)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("limit.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    sheet->model().selection().setPage(Page::trim);
    drain();
    QWidget *limit = sheet->waveformRow()->outputColumn()->limitButton();
    SampleEditorLimiterPopover *popover = sheet->waveformRow()->limiterPopover();
    limit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(limit->hasFocus());

    QTest::keyClick(limit, Qt::Key_Return);
    ASSERT_TRUE(sheet->showLimiter());
    const QList<QWidget *> panelStops = KeyboardFocus::tabStops(*popover->panel());
    ASSERT_FALSE(panelStops.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), panelStops.first());
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QSet<QWidget *> reached;
        for (int press = 0; press < 2 * int(panelStops.size()) + 2; ++press) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused && popover->isAncestorOf(focused))
                << "Tab left the limiter for " << stopName(*focused).toStdString();
            reached << focused;
        }
        for (QWidget *stop : panelStops)
            EXPECT_TRUE(reached.contains(stop)) << stopName(*stop).toStdString();
    }

    // Escape closes it from each of its controls.
    for (QWidget *stop : panelStops) {
        SCOPED_TRACE(stopName(*stop).toStdString());
        if (!sheet->showLimiter()) {
            QTest::keyClick(limit, Qt::Key_Return);
            ASSERT_TRUE(sheet->showLimiter());
        }
        stop->setFocus(Qt::TabFocusReason);
        typeAtFocus(Qt::Key_Escape, 9, QStringLiteral("\x1b"));
        EXPECT_FALSE(sheet->showLimiter());
        EXPECT_TRUE(limit->hasFocus());
    }
    QTest::keyClick(limit, Qt::Key_Tab);
    EXPECT_FALSE(popover->isAncestorOf(QApplication::focusWidget())) << "closed, it holds no stop";
}

// A page chosen by its key (1 to 5) is told once, with its name, wherever the focus is; the page
// already shown is not told again.
TEST_F(SampleEditorAccessibilityTest, APageChosenByItsKeyIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("pages.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    sheet->model().selection().setPage(Page::trim);
    drain();
    AnnouncedLines lines;
    const struct {
        const char *digit;
        quint32 code; // X11
        QWidget *focus;
        QStringList told;
    } presses[] = {
        {"2", 11, sheet->waveform(), {"SLICE page"}},
        {"2", 11, sheet->waveform(), {}},
        {"5", 14, sheet->pageBar()->tabs(), {"OUTPUT page"}},
        {"1", 10, sheet->pageBar()->tabs(), {"TRIM page"}},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.digit);
        press.focus->setFocus(Qt::TabFocusReason);
        typeAtFocus(Qt::Key_0 + QString::fromLatin1(press.digit).toInt(), press.code,
                    QString::fromLatin1(press.digit));
        drain();
        EXPECT_EQ(lines.take(), press.told);
    }
    EXPECT_EQ(sheet->model().selection().page(), Page::trim);
}

// Controls whose labels repeat are named so that a listener tells them apart: the fades' time
// and curve on TRIM, and every control of each row of the slice list.
TEST_F(SampleEditorAccessibilityTest, RepeatedLabelsGetNamesThatSayWhich)
{
    presentLoaded(writeTone(QStringLiteral("names.wav"), 1.0));
    SampleEditorSheet *sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    controller.window()->resize(1200, 760);
    sheet->viewSettings().setShowSliceList(true);
    sheet->model().slices().sliceEvenly(4);
    const auto shownNames = [&] {
        QStringList names;
        for (QWidget *stop : KeyboardFocus::tabStops(*controller.window()))
            names << QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name);
        return names;
    };
    const struct {
        Page page;
        QStringList names;
    } cases[] = {
        {Page::trim,
         {"Fade in time, seconds", "Fade in curve", "Fade out time, seconds", "Fade out curve"}},
        {Page::slice,
         {"Slice 1 gain, dB", "Slice 1 fade in, seconds", "Slice 1 fade in curve",
          "Slice 1 fade out, seconds", "Slice 1 fade out curve", "Slice 1 reverse",
          "Slice 1 normalize", "Reset slice 1", "Slice 4 fade out curve", "Reset slice 4"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.page));
        sheet->model().selection().setPage(c.page);
        drain();
        const QStringList names = shownNames();
        for (const QString &name : c.names)
            EXPECT_EQ(names.count(name), 1) << name.toStdString();
        EXPECT_FALSE(names.contains(QStringLiteral("Curve")));
    }
}

// Tab and Shift+Tab go round each page, and SLICE with slices and their list, from the waveform
// back to it: every stop is a named control a listener can tell apart from the others, none a
// scroll area or a meter, which are read and not focused.
TEST_F(SampleEditorAccessibilityTest, TheWaveformTheWindowOpensOnCarriesTheSamplesFacts)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("facts.wav")));
    QWidget *waveform = controller.sheet()->waveform();
    ASSERT_TRUE(waitUntil([waveform] { return waveform->hasFocus(); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(waveform)->text(QAccessible::Description),
              "WAV, 44.1 kHz, 16-bit, Stereo, 1.000s.");
}

TEST_F(SampleEditorAccessibilityTest, TabGoesRoundEachPageThroughTheWaveformAndNamedControls)
{
    useTestPlugins();
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("round.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    ASSERT_TRUE(waitUntil([sheet] { return sheet->plugins().effectCatalogLoaded(); }));
    for (const EffectCatalog::Entry &entry : sheet->plugins().effectCatalog())
        if (entry.uri == "urn:quillo:test:gain")
            sheet->model().inserts().insertEffect(entry, 0);
    ASSERT_EQ(sheet->model().processing().effects.size(), 1u);
    QWidget *waveform = sheet->waveform();
    const auto goRound = [&](Qt::Key key) {
        waveform->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waveform->hasFocus());
        QStringList names;
        QStringList problems;
        bool back = false;
        for (int press = 0; press < 300 && !back; ++press) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (focused == waveform) {
                back = !names.isEmpty(); // the slices step under the waveform's focus
                continue;
            }
            QAccessibleInterface *element = QAccessible::queryAccessibleInterface(focused);
            const QString name = element->text(QAccessible::Name);
            const QString what = QString::fromLatin1(typeid(*focused).name());
            if (name.isEmpty())
                problems << QStringLiteral("nameless ") + what;
            if (qobject_cast<QAbstractScrollArea *>(focused) ||
                element->role() == QAccessible::ProgressBar)
                problems << QStringLiteral("a stop holding nothing: ") + what + u' ' + name;
            if (names.contains(name))
                problems << QStringLiteral("twice: ") + name;
            names << name;
        }
        EXPECT_TRUE(back) << "the round never came back to the waveform:\n"
                          << names.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    };
    for (Page page : SampleEditorSelection::allPages()) {
        SCOPED_TRACE(::testing::Message() << "page " << int(page));
        sheet->model().selection().setPage(page);
        drain();
        goRound(Qt::Key_Tab);
        goRound(Qt::Key_Backtab);
    }
    SCOPED_TRACE("slices and their list");
    sheet->viewSettings().setShowSliceList(true);
    sheet->model().slices().sliceEvenly(4);
    sheet->model().selection().setPage(Page::slice);
    drain();
    goRound(Qt::Key_Tab);
    goRound(Qt::Key_Backtab);
}

// Real Tab presses go round the TRIM page as the screen shows it, from the header down to the
// footer: the input column's gain and NORMALIZE in their place before the waveform beside them.
// The window and the sheet only hold the controls and are no stops of their own.
TEST_F(SampleEditorAccessibilityTest, TabGoesRoundTheTrimPageInScreenOrder)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("order.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    QWidget *window = controller.window();
    sheet->model().selection().setPage(Page::trim);
    drain();

    sheet->waveform()->setFocus(Qt::TabFocusReason);
    const QList<QWidget *> round = tabRound();
    EXPECT_FALSE(round.contains(window));
    EXPECT_FALSE(round.contains(sheet));
    QStringList names;
    for (QWidget *stop : round)
        names << stopName(*stop);
    for (const char *name : {"Pages", "Input gain, dB", "Norm", "Waveform", "Start, seconds",
                             "Fade out curve", "Play"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name)))
            << name << " in " << names.join(", ").toStdString();
    EXPECT_EQ(againstTheScreen(round).join('\n'), "");
}

// A reader is told a value as its text shows it, not the float behind it: the limiter's default
// ceiling (−0.2995… dB) and a trim start between the key steps; a step from there is told on
// the grid of its text too.
TEST_F(SampleEditorAccessibilityTest, ValuesAreToldRoundedAsTheyAreShown)
{
    ASSERT_NO_FATAL_FAILURE(presentShown(QStringLiteral("told.wav")));
    SampleEditorSheet *sheet = controller.sheet();
    QWidget *window = controller.window();
    sheet->model().selection().setPage(Page::trim);
    sheet->model().trim().setTrimStart(5444.0 / 44100, false);
    sheet->setShowLimiter(true);
    drain();
    const auto element = [window](const QString &name) -> QAccessibleInterface * {
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            QAccessibleInterface *found = QAccessible::queryAccessibleInterface(widget);
            if (widget->isVisible() && found && found->valueInterface() &&
                found->text(QAccessible::Name) == name)
                return found;
        }
        return nullptr;
    };
    struct Case {
        const char *name;
        double told;
        QString shown;
        double stepped; // after one step down
    };
    const Case cases[] = {
        {"Limiter ceiling, dBFS", -0.3, QStringLiteral("\u22120.3 dBFS"), -0.4},
        {"Start, seconds", 0.123, QStringLiteral("0.123s"), 0.113},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface *value = element(QString::fromLatin1(c.name));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->valueInterface()->currentValue().toDouble(), c.told);
        EXPECT_EQ(value->text(QAccessible::Value), c.shown);
        value->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        drain();
        EXPECT_EQ(value->valueInterface()->currentValue().toDouble(), c.stepped);
    }
}

TEST_F(SampleEditorAccessibilityTest, ThePeakReadoutsResetIsAButtonTabAndKeysPress)
{
    presentLoaded(writeTone(QStringLiteral("peak.wav"), 1.0));
    int resets = 0;
    SamplePeakReadout readout(controller.sheet()->model().playback(), [&resets] { ++resets; });
    EXPECT_TRUE(readout.focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&readout);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::PushButton);
    EXPECT_EQ(element->text(QAccessible::Name), SamplePeakReadout::kResetName);
    EXPECT_TRUE(element->text(QAccessible::Value).startsWith(QStringLiteral("TP ")));
    QTest::keyClick(&readout, Qt::Key_Space);
    QTest::keyClick(&readout, Qt::Key_Return);
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(resets, 3);
}

} // namespace

} // namespace quillo::test
