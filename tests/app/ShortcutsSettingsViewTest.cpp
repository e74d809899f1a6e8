/*
 * Drives the shortcuts page in a real window and checks what it shows together with what reaches
 * the key map store and the settings file. A key change starts with a click on a cell, which opens
 * a capture; the next key is then refused, put to the user as a question, or stored, and the
 * notice under the row tells which. Window keys go through pressKey, so menu shortcuts and the
 * capture compete for them, while most search keys are sent straight to the field. Searches and
 * opened groups can replace rows, so the helpers look widgets up by id at each use.
 */
#include "app/settings/ShortcutsSettingsView.h"

#include "app/settings/ShortcutFixedKeyCap.h"
#include "app/settings/ShortcutHitRow.h"
#include "app/settings/ShortcutKeyCell.h"
#include "app/settings/ShortcutRow.h"
#include "app/settings/ShortcutsDisclosure.h"
#include "core/Clock.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8DisclosureRow.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/WrappedText.h"
#include "keys/KeyEvents.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include "ShortcutKeyPresses.h"
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace quillo {
namespace {

using A = AppAction;
using namespace std::chrono_literals;
namespace xkb = test::xkb;

// X key codes of J and N, as pressKey passes them on. They differ from the codes the store keeps:
// N is 57 here and 45 in the stored text further down.
constexpr quint32 kJ = 44, kN = 57;
const QString kEditor = QStringLiteral("Sample editor");

// Builds the id that the page and the search hits use for a line: section, the control character
// U+001F, text. The section is needed because a text is looked up within its own group.
QString rowId(const QString &group, const QString &text)
{
    return group + QChar(0x1F) + text;
}

// The page in a main window whose menu bar has "Backup Selected Card" on Ctrl+B, with the key
// map store on a settings file, the US layout and a manual clock.
class ShortcutsPageTest : public ::testing::Test
{
protected:
    ShortcutsPageTest()
    {
        QMenu *file = m_window.menuBar()->addMenu(QStringLiteral("File"));
        m_backup = file->addAction(QStringLiteral("Backup Selected Card"));
        m_backup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
        QObject::connect(m_backup, &QAction::triggered, [this] { ++m_backups; });
        m_scroll = new QScrollArea;
        m_scroll->setWidgetResizable(true);
        m_window.setCentralWidget(m_scroll);
        m_window.resize(900, 600);
        // The page becomes a child of m_scroll and reads the window's menu bar, so both are set up
        // before it is made.
        makePage();
        m_window.show();
        m_window.activateWindow();
        // ASSERT macros return from their function and cannot be used in a constructor, so an
        // inactive window is reported but the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    // Makes a page on the fixture's store, layout and disclosure. A second call, after the old
    // page is deleted, shows what outlives a page: only what those objects hold.
    void makePage()
    {
        m_page = new ShortcutsSettingsView(m_scroll, m_store, m_layout, m_disclosure);
        // Flash times run on this clock, so they end when a test advances it and not with real
        // time.
        m_page->setClock(&m_clock);
        m_page->setMainMenu(m_window.menuBar());
        m_scroll->setWidget(m_page);
    }

    // The key goes to the window's focus widget. When a shortcut takes it in the first check, no
    // key press follows.
    void press(quint32 code, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        test::pressKey(m_window, code, key, modifiers);
    }

    // A click on the first key cell of `action` (its group must be open).
    void clickCell(AppAction action)
    {
        ASSERT_NE(m_page->keyCell(action), nullptr) << action.id().toStdString();
        click(m_page->keyCell(action));
    }

    std::optional<QString> label(AppAction action)
    {
        // A missing cell gives "(no cell)" rather than nullopt, so a check for "no key" cannot
        // pass merely because the group is closed.
        ShortcutKeyCell *cell = m_page->keyCell(action);
        return cell ? cell->label() : std::optional<QString>(QStringLiteral("(no cell)"));
    }

    // The notice under the row of the editor line `text`; empty when there is none.
    QString notice(const QString &text)
    {
        ShortcutHitRow *row = m_page->row(rowId(kEditor, text));
        if (!row || !row->notice())
            return {};
        return row->notice()->findChild<WrappedText *>(QStringLiteral("notice"))->text();
    }

    // The button type is a parameter because Cancel is a ghost button and Replace a primary one. A
    // missing row, notice or title gives null, which click() reports as a failure.
    template <typename Button> Button *noticeButton(const QString &text, const QString &title)
    {
        ShortcutHitRow *row = m_page->row(rowId(kEditor, text));
        if (!row || !row->notice())
            return nullptr;
        for (Button *button : row->notice()->findChildren<Button *>()) {
            if (button->title() == title)
                return button;
        }
        return nullptr;
    }

    // A click once the widget is laid out and shown (rebuilt rows are, by the next event loop
    // turn).
    static void click(QPointer<QWidget> widget)
    {
        ASSERT_NE(widget, nullptr);
        // The QPointer turns null if the page deletes the widget during the wait. The condition
        // then stays false and the assertion fails, instead of a click on a deleted object.
        ASSERT_TRUE(test::waitUntil([&] {
            return widget && widget->isVisible() && !widget->rect().isEmpty() &&
                   widget->width() > 1;
        }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Writes pending changes out, then reads the custom map as text through a second QSettings on
    // the same path. The text is empty when nothing is stored.
    QString storedCustom()
    {
        m_settings->sync();
        return QSettings(m_dir.filePath("Quillo.conf"), QSettings::IniFormat)
            .value(KeyMapStore::kCustomKey)
            .toString();
    }

    // The window is declared after the store, layout, disclosure and clock, so it and its page are
    // destroyed before them. An object the page uses must stay above m_window.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings =
        std::make_unique<QSettings>(m_dir.filePath("Quillo.conf"), QSettings::IniFormat);
    KeyMapStore m_store{*m_settings};
    KeyboardLayoutLabels m_layout{test::keyboard("us")};
    ShortcutsDisclosure m_disclosure;
    ManualClock m_clock;
    QMainWindow m_window;
    QAction *m_backup = nullptr;
    int m_backups = 0;
    QScrollArea *m_scroll = nullptr;
    ShortcutsSettingsView *m_page = nullptr;
};

TEST_F(ShortcutsPageTest, PresetPickerAndCustomRow)
{
    // An empty settings file gives the quillo preset. In the picker option 0 is that preset and
    // option 2 is Custom.
    EXPECT_EQ(m_page->presetPicker()->selection(), "quillo");
    EXPECT_FALSE(m_page->customRow()->isVisibleTo(m_page));
    m_page->setExpanded(kEditor, true);

    // A click on a key starts Custom from Standard, even when Esc then cancels.
    clickCell(A::addMarker);
    EXPECT_EQ(m_page->capturing(), A::addMarker);
    // The key set changes with the click, before a key arrives. The custom map itself stays empty,
    // hence "No key changed yet" and the disabled Reset all.
    EXPECT_EQ(m_store.keySet(), KeySet::custom());
    press(xkb::escape, Qt::Key_Escape);
    EXPECT_FALSE(m_page->capturing());
    EXPECT_EQ(m_page->presetPicker()->selection(), "custom");
    EXPECT_TRUE(m_page->customRow()->isVisibleTo(m_page));
    EXPECT_EQ(m_page->customRow()->labelText()->text(), "Custom (from Standard)");
    EXPECT_EQ(m_page->customRow()->descriptionText()->text(),
              "No key changed yet. Click a key, then press the new one — Esc cancels, ⌫ removes "
              "the key.");
    EXPECT_FALSE(m_page->resetAllButton()->isEnabled());
    EXPECT_EQ(m_store.custom(), CustomKeys{});

    // Logic with three changes: a preset hides the row, Custom brings it back as it was.
    CustomKeys logic{KeyPreset::logic, {}};
    // Removing a key counts as a change: three nullopt overrides give "3 keys changed".
    for (AppAction action : {A::addMarker, A::trimStart, A::trimEnd})
        logic.overrides.insert(action, std::nullopt);
    m_store.setCustom(logic);
    m_page->presetPicker()->clickOption(0);
    EXPECT_EQ(m_store.keySet(), KeySet::preset(KeyPreset::quillo));
    EXPECT_FALSE(m_page->customRow()->isVisibleTo(m_page));
    m_page->presetPicker()->clickOption(2);
    EXPECT_TRUE(m_page->customRow()->isVisibleTo(m_page));
    EXPECT_EQ(m_page->customRow()->labelText()->text(), "Custom (from Logic)");
    EXPECT_TRUE(m_page->customRow()->descriptionText()->text().startsWith(
        "3 keys changed from Logic. Click a key"));
    EXPECT_TRUE(m_page->resetAllButton()->isEnabled());
    // Going through a preset and back leaves the custom map as it was, base and overrides alike.
    EXPECT_EQ(m_store.custom(), logic);

    // Under a preset no row offers Reset; under Custom a changeable row keeps its place.
    m_page->presetPicker()->clickOption(1);
    // Counts the ghost buttons in a row. A notice's Cancel is one too, so this stands for the
    // Reset button only while the row has no notice.
    const auto resets = [this](const QString &text) {
        return m_page->row(rowId(kEditor, text))->findChildren<M8GhostButton *>().size();
    };
    EXPECT_EQ(resets("Zoom in, out, reset"), 0);
    m_page->presetPicker()->clickOption(2);
    EXPECT_EQ(resets("Zoom in, out, reset"), 1);
    // This line's keys are fixed, so it has no Reset even under Custom.
    EXPECT_EQ(resets("Undo, redo"), 0);
}

TEST_F(ShortcutsPageTest, CaptureRefusesTakesOverAndStoresKeys)
{
    // Without a capture Ctrl+B runs the menu item.
    press(xkb::b, Qt::Key_B, Qt::ControlModifier);
    // Shows that the menu shortcut works at all; otherwise the later checks that m_backups stays
    // at 1 would prove nothing.
    ASSERT_EQ(m_backups, 1);
    m_page->setExpanded(kEditor, true);
    const QString marker = QStringLiteral("Add a marker at the playhead");
    const QString normalize = QStringLiteral("Toggle normalize");

    clickCell(A::addMarker);
    EXPECT_EQ(notice(marker), "Press the new key — Esc cancels, ⌫ removes the key");
    // All cases are pressed in one capture, so each refusal must leave it running for the next
    // one. Only the note changes.
    const struct {
        const char *name;
        quint32 code;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *note;
    } refused[] = {
        {"function key", xkb::f5, Qt::Key_F5, {}, "KEY NOT SUPPORTED — press another key"},
        {"menu item", xkb::b, Qt::Key_B, Qt::ControlModifier,
         "Used by Backup Selected Card — press another key"},
        {"desktop", xkb::q, Qt::Key_Q, Qt::ControlModifier,
         "Used by the desktop — press another key"},
        {"fixed key", 52 /* z */, Qt::Key_Z, Qt::ControlModifier,
         "Used by Undo — press another key"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        press(c.code, c.key, c.modifiers);
        EXPECT_EQ(m_page->capturing(), A::addMarker);
        EXPECT_EQ(m_page->captureNote(), QString::fromUtf8(c.note));
        EXPECT_EQ(notice(marker), QString::fromUtf8(c.note));
    }
    // pressKey offers a key to shortcuts first, so an unchanged count shows that the capture kept
    // Ctrl+B from the menu item.
    EXPECT_EQ(m_backups, 1);
    // A modifier alone is no key: the capture waits on.
    press(xkb::leftShift, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(m_page->capturing(), A::addMarker);

    // A free key ends the capture, is stored at once and takes the notice away.
    press(kJ, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(m_page->capturing());
    EXPECT_EQ(label(A::addMarker), "Ctrl+Shift+J");
    EXPECT_EQ(notice(marker), "");

    // Backspace alone removes the key; with Alt it is the key.
    clickCell(A::addMarker);
    press(xkb::backspace, Qt::Key_Backspace);
    // The cell is still there but has no key: its label is nullopt and its cap a dash.
    EXPECT_EQ(label(A::addMarker), std::nullopt);
    EXPECT_EQ(m_page->keyCell(A::addMarker)->capText(), "—");
    clickCell(A::addMarker);
    press(xkb::backspace, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(label(A::addMarker), "Alt+⌫");

    // A second click on the capturing cell ends the capture.
    clickCell(A::addMarker);
    clickCell(A::addMarker);
    EXPECT_FALSE(m_page->capturing());

    // Normalize's N: the question, Cancel keeps both keys.
    clickCell(A::addMarker);
    // A key in use by a changeable action ends the capture but stores nothing until the question
    // is answered, so the marker keeps Alt+⌫ and Normalize keeps N on Cancel.
    press(kN, Qt::Key_N);
    EXPECT_FALSE(m_page->capturing());
    ASSERT_TRUE(m_page->pending());
    EXPECT_EQ(notice(marker), "Used by Normalize");
    click(noticeButton<M8GhostButton>(marker, "Cancel"));
    EXPECT_FALSE(m_page->pending());
    EXPECT_EQ(label(A::addMarker), "Alt+⌫");
    EXPECT_EQ(label(A::toggleNormalize), "N");

    // Replace: Normalize loses its key, the marker gets it.
    clickCell(A::addMarker);
    press(kN, Qt::Key_N);
    // Replace makes two changes in one step, removing the key from one action and giving it to the
    // other, so the custom row counts 2.
    click(noticeButton<M8PrimaryButton>(marker, "Replace"));
    EXPECT_FALSE(m_page->pending());
    EXPECT_EQ(label(A::addMarker), "N");
    EXPECT_EQ(label(A::toggleNormalize), std::nullopt);
    // The row that lost its key gets no notice of its own.
    EXPECT_EQ(notice(normalize), "");
    EXPECT_TRUE(
        m_page->customRow()->descriptionText()->text().startsWith("2 keys changed from Standard."));

    // Keys pressed in another window are that window's.
    QLineEdit other;
    other.show();
    clickCell(A::trimStart);
    test::pressKey(other, 38 /* a */, Qt::Key_A, {}, QStringLiteral("a"));
    EXPECT_EQ(other.text(), "a");
    EXPECT_EQ(m_page->capturing(), A::trimStart);
    EXPECT_EQ(m_page->captureNote(), std::nullopt);
    // Trim start shares its line with trim end, so the notice is found by the text of the whole
    // line. Here Cancel ends a running capture rather than a question.
    click(
        noticeButton<M8GhostButton>(QStringLiteral("Trim start or end at the playhead"), "Cancel"));
    EXPECT_FALSE(m_page->capturing());

    // The key is stored by its physical code, 45 for N, not by its letter, and a removed key as
    // "unbound". The cancelled capture on trimStart left no entry. The text is compared exactly,
    // so the order of the fields counts too.
    EXPECT_EQ(storedCustom(), R"({"base":"quillo","overrides":{"editor.addMarker":{"key":)"
                              R"({"physical":{"_0":45}},"modifiers":0},)"
                              R"("editor.toggleNormalize":"unbound"},"version":1})");
    m_settings->sync();
    // Which key set is chosen is stored under a key of its own, apart from the custom map.
    EXPECT_EQ(QSettings(m_dir.filePath("Quillo.conf"), QSettings::IniFormat)
                  .value(KeyMapStore::kPresetKey)
                  .toString(),
              "custom");
}

TEST_F(ShortcutsPageTest, ClashLineShowsWhileNoCaptureRuns)
{
    CustomKeys keys;
    // A capture refuses Ctrl+B, as the menu item has it, so the clash is written straight into the
    // store.
    keys.overrides.insert(A::addMarker,
                          KeyBinding(KeyBinding::Key::character("b"), KeyModifiers::command));
    m_store.setCustom(keys);
    m_store.setKeySet(KeySet::custom());
    m_page->setExpanded(kEditor, true);
    const QString marker = QStringLiteral("Add a marker at the playhead");
    EXPECT_EQ(notice(marker),
              "Ctrl+B is now the Back up the selected card — click the key to pick another");
    // A capture on any row hides the clash line, even on another row, and Esc brings it back.
    clickCell(A::trimStart);
    EXPECT_EQ(notice(marker), "");
    press(xkb::escape, Qt::Key_Escape);
    EXPECT_NE(notice(marker), "");
}

TEST_F(ShortcutsPageTest, KeyChangesUpdateTheShownRowsInPlace)
{
    m_store.setKeySet(KeySet::custom());
    m_page->setExpanded(kEditor, true);
    const QString marker = rowId(kEditor, QStringLiteral("Add a marker at the playhead"));
    const QString normalize = rowId(kEditor, QStringLiteral("Toggle normalize"));
    // Each QPointer turns null once its widget is deleted, so the checks below can tell an updated
    // widget from one made anew.
    const QPointer<ShortcutHitRow> row = m_page->row(marker);
    const QPointer<ShortcutHitRow> other = m_page->row(normalize);
    const QPointer<ShortcutKeyCell> cell = m_page->keyCell(A::addMarker);
    const QPointer<M8DisclosureRow> header = m_page->groupHeader(kEditor);
    ASSERT_TRUE(row && other && cell && header);
    // The focus is set first because replacing the cell would lose it; the later hasFocus checks
    // rely on this.
    cell->setFocus();
    const auto same = [&] {
        // Runs the deletions that deleteLater has put off, so a discarded widget is really gone
        // before the pointers are compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(m_page->row(marker), row.get());
        EXPECT_EQ(m_page->row(normalize), other.get());
        EXPECT_EQ(m_page->keyCell(A::addMarker), cell.get());
        EXPECT_EQ(m_page->groupHeader(kEditor), header.get());
    };

    // Capture started, a refused key, the key taken, a conflict asked and answered.
    click(cell.get());
    same();
    // Checked again before each use, since a failed comparison in `same` does not stop the test.
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isCapturing());
    EXPECT_TRUE(cell->hasFocus());
    press(xkb::f5, Qt::Key_F5);
    same();
    press(kJ, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    same();
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->isCapturing());
    EXPECT_EQ(cell->label(), "Ctrl+Shift+J");
    EXPECT_TRUE(cell->hasFocus());
    click(cell.get());
    press(kN, Qt::Key_N);
    same();
    click(noticeButton<M8PrimaryButton>(QStringLiteral("Add a marker at the playhead"), "Replace"));
    same();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label(), "N");
    EXPECT_EQ(label(A::toggleNormalize), std::nullopt);

    // A search that hides rows builds the table anew.
    m_page->setQuery(QStringLiteral("normalize"));
    // The marker line does not match the query, so its row is deleted, not hidden: the guarded
    // pointer is null and the lookup finds nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(row);
    EXPECT_EQ(m_page->row(marker), nullptr);
}

TEST_F(ShortcutsPageTest, RowResetAndResetAllWithItsConfirmation)
{
    CustomKeys keys{KeyPreset::logic, {}};
    // Two lines are changed, so that resetting one must leave the other's override in place.
    keys.overrides.insert(A::zoomIn, std::nullopt);
    keys.overrides.insert(A::addMarker, std::nullopt);
    m_store.setCustom(keys);
    m_store.setKeySet(KeySet::custom());
    m_page->setExpanded(kEditor, true);
    const QString zoom = QStringLiteral("Zoom in, out, reset");
    // A notice's Cancel is a ghost button too, so the click made while the question shows relies
    // on Reset being found first.
    const auto reset = [this](const QString &text) {
        return m_page->row(rowId(kEditor, text))->findChild<M8GhostButton *>();
    };
    ASSERT_NE(reset(zoom), nullptr);
    EXPECT_TRUE(reset(zoom)->isEnabled());
    EXPECT_EQ(reset(zoom)->toolTip(), "Back to Logic's key");
    // An unchanged line has its Reset button as well, but disabled.
    EXPECT_FALSE(reset("Toggle normalize")->isEnabled());

    // A take-over question on the zoom row goes with its Reset.
    clickCell(A::zoomOut);
    press(kN, Qt::Key_N);
    ASSERT_TRUE(m_page->pending());
    // Reset drops the open question along with the line's overrides: zoomIn gets Logic's Ctrl+→
    // back, and of the two overrides only the marker's is left.
    click(reset(zoom));
    EXPECT_FALSE(m_page->pending());
    EXPECT_EQ(label(A::zoomIn), "Ctrl+→");
    EXPECT_FALSE(reset(zoom)->isEnabled());
    EXPECT_EQ(m_store.custom().overrides.size(), 1);

    click(m_page->resetAllButton());
    M8ConfirmDialog *dialog = m_page->resetAllConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Reset all keys to Logic?");
    EXPECT_EQ(dialog->message(),
              "Every key you changed goes back to the Logic preset's. Custom stays selected.");
    click(dialog->cancelButton());
    // The page may give the dialog up only in a later turn of the event loop, so the test waits
    // for it.
    EXPECT_TRUE(test::waitUntil([this] { return !m_page->resetAllConfirmation(); }));
    EXPECT_EQ(m_store.custom().overrides.size(), 1);

    click(m_page->resetAllButton());
    click(m_page->resetAllConfirmation()->confirmButton());
    // Confirming clears the overrides only. The base stays Logic and the chosen set stays Custom,
    // so the stored text keeps its base with an empty override list.
    EXPECT_EQ(m_store.custom(), (CustomKeys{KeyPreset::logic, {}}));
    EXPECT_EQ(m_store.keySet(), KeySet::custom());
    EXPECT_FALSE(m_page->resetAllButton()->isEnabled());
    EXPECT_EQ(storedCustom(), R"({"base":"logic","overrides":{},"version":1})");
}

TEST_F(ShortcutsPageTest, SearchCompletesAndNavigatesTheHits)
{
    QLineEdit *input = m_page->searchField()->input();
    QTest::keyClicks(input, "zoo");
    EXPECT_EQ(m_page->query(), "zoo");
    // The completion is only the part still to be typed: "zoo" and "m in, out, reset" make the
    // full line.
    EXPECT_EQ(m_page->searchField()->completion(), "m in, out, reset");
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(m_page->query(), "Zoom in, out, reset");
    EXPECT_EQ(input->text(), "Zoom in, out, reset");
    EXPECT_EQ(m_page->searchField()->completion(), std::nullopt);

    input->clear();
    // The match ignores case, and taking the completion replaces the typed "ZOO" with the line's
    // own spelling. Right does this as Tab does.
    QTest::keyClicks(input, "ZOO");
    QTest::keyClick(input, Qt::Key_Right);
    EXPECT_EQ(m_page->query(), "Zoom in, out, reset");

    // Nothing found: the line with the trimmed query, and no group; blanks list everything.
    m_page->setQuery("  qqqq ");
    EXPECT_TRUE(m_page->noMatchText()->isVisibleTo(m_page));
    EXPECT_EQ(m_page->noMatchText()->text(), "No shortcut matches “qqqq”");
    EXPECT_TRUE(m_page->groupTitles().isEmpty());
    // With no hits Return has nothing to pick, so no cursor appears.
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(m_page->cursor(), std::nullopt);
    m_page->setQuery("   ");
    EXPECT_FALSE(m_page->noMatchText()->isVisibleTo(m_page));
    EXPECT_EQ(m_page->groupTitles().size(), 5);

    m_page->setQuery("zoom");
    // The expected order is the hits of all groups, one group after the other, from the same key
    // map and labels as the page's.
    QList<QString> ids;
    for (const auto &result : ShortcutSearch::search(
             ShortcutRow::searchGroups(m_store.effectiveKeys(), m_layout.labels(), std::nullopt),
             "zoom"))
        for (const auto &hit : result.hits)
            ids.append(hit.id());
    // Three hits at least make the first, second and last ones different, which the steps below
    // need.
    ASSERT_GE(ids.size(), 3);
    // Without a cursor Up starts at the last hit, and Down from there stays: the cursor does not
    // wrap around.
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(m_page->cursor(), ids.last());
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_EQ(m_page->cursor(), ids.last());
    // A changed query drops the cursor, even when the old text comes back. Down then starts at the
    // first hit, and Up stays there.
    m_page->setQuery("zoo");
    m_page->setQuery("zoom");
    EXPECT_EQ(m_page->cursor(), std::nullopt);
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_EQ(m_page->cursor(), ids[0]);
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(m_page->cursor(), ids[0]);
    EXPECT_EQ(m_page->row(ids[0])->highlight(), ShortcutHitRow::Highlight::cursor);

    // Return, ↓, Return: each flash lasts its 1.2 s, the first one's end leaves the second.
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(m_page->flashed(), ids[0]);
    // The first flash starts at 0 ms and the second at 600 ms. At 1200 ms the first one's time is
    // up but the second must go on; it ends at 1800 ms.
    m_clock.advance(600ms);
    QTest::keyClick(input, Qt::Key_Down);
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(m_page->flashed(), ids[1]);
    EXPECT_EQ(m_page->row(ids[0])->highlight(), ShortcutHitRow::Highlight::none);
    EXPECT_EQ(m_page->row(ids[1])->highlight(), ShortcutHitRow::Highlight::flashed);
    m_clock.advance(600ms);
    EXPECT_EQ(m_page->flashed(), ids[1]);
    m_clock.advance(600ms);
    EXPECT_EQ(m_page->flashed(), std::nullopt);
    // A flash covers the cursor's highlight, and the cursor is still on this row, so its highlight
    // comes back.
    EXPECT_EQ(m_page->row(ids[1])->highlight(), ShortcutHitRow::Highlight::cursor);

    // The picked row is scrolled to the middle of the view.
    QTest::keyClick(input, Qt::Key_Up);
    ShortcutHitRow *row = m_page->row(ids.last());
    // This short query matches enough lines to make the page taller than the view, and Up picks
    // the last of them, far from the top.
    m_page->setQuery("e");
    QTest::keyClick(input, Qt::Key_Up);
    row = m_page->row(*m_page->cursor());
    ASSERT_NE(row, nullptr);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(test::waitUntil([&] {
        // The row's centre on the page less the scroll value is its place in the view. For a view
        // 500 high, a centre at 1000 and a scroll value of 750 give 250, the middle. One pixel is
        // allowed for rounding, and a row near the end of the page cannot reach the middle, so the
        // bar at its maximum passes too.
        const int centre = row->mapTo(m_page, QPoint(0, row->height() / 2)).y() - bar->value();
        return bar->value() == bar->maximum() ||
               std::abs(centre - m_scroll->viewport()->height() / 2) <= 1;
    }));
    EXPECT_GT(bar->value(), 0);
}

TEST_F(ShortcutsPageTest, OpenGroupsOutliveThePageAndSearchesOpenTheirOwn)
{
    EXPECT_FALSE(m_page->isExpanded("App"));
    // A click on the header opens the group and records it in the disclosure. The header counts
    // the 7 lines of the group.
    click(m_page->groupHeader("App"));
    EXPECT_TRUE(m_page->isExpanded("App"));
    EXPECT_TRUE(m_page->groupHeader("App")->isExpanded());
    EXPECT_TRUE(m_page->row(rowId("App", "Refresh cards")));
    EXPECT_EQ(m_page->groupHeader("App")->count(), 7);

    // Deleting the page also takes it out of the scroll area. The new page learns which groups are
    // open from m_disclosure, the one object here that still knows.
    delete m_page;
    makePage();
    EXPECT_TRUE(m_page->isExpanded("App"));
    EXPECT_FALSE(m_page->isExpanded("Browse"));
    EXPECT_TRUE(m_page->row(rowId("App", "Refresh cards")));

    // A search opens every group with hits; closing one lasts until the next keystroke.
    QLineEdit *input = m_page->searchField()->input();
    QTest::keyClicks(input, "slic");
    EXPECT_TRUE(m_page->isExpanded(kEditor));
    // During a search the header counts the rows shown for the hits, not all lines of the group.
    EXPECT_EQ(
        m_page->groupHeader(kEditor)->count(),
        m_page->groupHeader(kEditor)->parentWidget()->findChildren<ShortcutHitRow *>().size());
    // A closed group has no row objects, so the lookup gives null. Typing one more letter makes a
    // new query, "slice", which opens the group again.
    click(m_page->groupHeader(kEditor));
    EXPECT_FALSE(m_page->isExpanded(kEditor));
    EXPECT_EQ(m_page->row(rowId(kEditor, "Delete the selected slice")), nullptr);
    QTest::keyClicks(input, "e");
    EXPECT_TRUE(m_page->isExpanded(kEditor));
    EXPECT_NE(m_page->row(rowId(kEditor, "Delete the selected slice")), nullptr);

    input->clear();
    // QLineEdit does not send textEdited when code changes its text, so the field's signal is sent
    // by hand to end the search.
    Q_EMIT m_page->searchField()->textEdited(QString());
    // Groups opened or closed during a search are not recorded: the editor is closed again, and
    // the disclosure holds just the App group opened at the start.
    EXPECT_FALSE(m_page->isExpanded(kEditor));
    EXPECT_TRUE(m_page->isExpanded("App"));
    EXPECT_EQ(m_disclosure.expanded(), QSet<QString>({"App"}));
}

TEST_F(ShortcutsPageTest, CtrlFFocusesTheSearchAndSearchMarksKeysAndText)
{
    EXPECT_FALSE(m_page->searchField()->isFocused());
    // The key goes to the window's focus widget and not to the search field, which has no focus
    // yet.
    press(41 /* f */, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(m_page->searchField()->isFocused());

    // Neither line has this word in its text; they are found by the caps of their keys.
    m_page->setQuery("space");
    ShortcutHitRow *play = m_page->row(rowId(
        kEditor, "Play from the playhead, or the selected slice; again to stop and jump back"));
    ASSERT_NE(play, nullptr);
    ShortcutKeyCell *cell = play->findChild<ShortcutKeyCell *>();
    EXPECT_TRUE(cell->isMatched());
    EXPECT_EQ(cell->label(), "Space");
    ShortcutHitRow *zoom = m_page->row(rowId("Remote", "M8 PLAY"));
    ASSERT_NE(zoom, nullptr);
    const QList<ShortcutFixedKeyCap *> caps = zoom->findChildren<ShortcutFixedKeyCap *>();
    // The mark belongs to a single cap, not to the row: of this line's two keys only the first
    // matches the query.
    ASSERT_EQ(caps.size(), 2);
    EXPECT_TRUE(caps[0]->isMatched());
    EXPECT_FALSE(caps[1]->isMatched());
    EXPECT_EQ(caps[1]->label(), "X");
}

TEST(ShortcutsPageRowTitleTest, MarksTheMatchedStretches)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("q.conf"), QSettings::IniFormat);
    KeyMapStore store(settings);
    KeyboardLayoutLabels layout(test::keyboard("us"));
    ShortcutsDisclosure disclosure;
    ShortcutsSettingsView page(nullptr, store, layout, disclosure);
    // Each range is a start and a length in the plain text, which has 9 characters. {0, 1} and {8,
    // 1} are its first and last letter, while {20, 2} lies past the end and must add no span.
    ShortcutSearch::Hit hit{"G", {}, "a <b> & a", {{0, 1}, {8, 1}, {20, 2}}, {}};
    const QString html = page.rowTitle(hit);
    EXPECT_EQ(html.count("<span"), 2);
    // The ranges count unescaped characters, so the text is to be cut first and escaped piece by
    // piece. In the escaped text position 8 would fall inside "&gt;".
    EXPECT_TRUE(html.contains("&lt;b&gt; &amp; "));
    EXPECT_TRUE(html.endsWith("a</span>"));
}

// Space on a group's header opens and closes the group under that same header, which keeps
// the focus: a reader hears its new state, not a header made anew. A row that is a stop of its
// own reads as one text.
TEST_F(ShortcutsPageTest, AGroupOpensUnderTheHeaderThatHasTheFocus)
{
    M8DisclosureRow *header = m_page->groupHeader("App");
    ASSERT_NE(header, nullptr);
    header->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(header->hasFocus());
    // Open, closed, open: the last pass leaves the group open, so the row read below exists.
    for (const bool open : {true, false, true}) {
        SCOPED_TRACE(open);
        QTest::keyClick(header, Qt::Key_Space);
        EXPECT_EQ(m_page->groupHeader("App"), header);
        EXPECT_TRUE(header->hasFocus());
        EXPECT_EQ(header->isExpanded(), open);
        // The row is present exactly while the group is open, as closing the group removes it.
        EXPECT_EQ(m_page->row(rowId("App", "Refresh cards")) != nullptr, open);
    }
    ShortcutHitRow *row = m_page->row(rowId("App", "Refresh cards"));
    ASSERT_TRUE(test::waitUntil([&] { return row->isVisible(); }));
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(row->focusPolicy(), Qt::NoFocus) << "a stop of its own";
    EXPECT_EQ(read->role(), QAccessible::StaticText);
    EXPECT_TRUE(read->text(QAccessible::Name).startsWith("Refresh cards, "));
    // The row's key is already part of its name, so the caps inside must not be offered as
    // children to be read a second time.
    EXPECT_EQ(read->childCount(), 0);
}

// Every row of an open group is reached by Tab on a stop read "<action>, <key>": its key's cell
// where the key may change, else the row itself.
TEST_F(ShortcutsPageTest, EachRowIsAStopReadWithItsActionAndKey)
{
    for (const QString &group : {QStringLiteral("App"), kEditor})
        click(m_page->groupHeader(group));
    // Rebuilt rows show by the next event loop turn.
    QList<ShortcutHitRow *> rows;
    ASSERT_TRUE(test::waitUntil([&] {
        // The rows are collected anew on each turn, since those found before may have been
        // replaced. An empty list would pass all_of at once, so the number of rows is checked
        // afterwards.
        rows = m_page->findChildren<ShortcutHitRow *>();
        return std::all_of(rows.cbegin(), rows.cend(),
                           [](const ShortcutHitRow *row) { return row->isVisible(); });
    }));
    const QList<QWidget *> stops = KeyboardFocus::tabStops(*m_page);
    ASSERT_GT(rows.size(), 10);
    int fixed = 0;
    for (ShortcutHitRow *row : rows) {
        SCOPED_TRACE(row->id().toStdString());
        // The id holds section and text with U+001F between them, so section 1 is the text alone.
        const QString action = row->id().section(QChar(0x1F), 1);
        QList<QWidget *> own;
        // A stop counts for a row when it is the row or lies inside it. The stops keep their
        // order, so the first one found is used for the name.
        for (QWidget *stop : stops)
            if (stop == row || row->isAncestorOf(stop))
                own << stop;
        ASSERT_FALSE(own.isEmpty());
        const QString name =
            QAccessible::queryAccessibleInterface(own.first())->text(QAccessible::Name);
        // Both parts must be there: some text before the first ", " and something after it, so a
        // row without a key may not end in a bare comma.
        EXPECT_TRUE(name.indexOf(", ") > 0 && !name.endsWith(", ")) << name.toStdString();
        // A row that is its own stop must begin with the line's full text. Where a stop inside the
        // row comes first, only the form of its name is checked.
        if (own.first() == row) {
            EXPECT_TRUE(name.startsWith(action + ", ")) << name.toStdString();
            ++fixed;
        }
    }
    // Makes sure that at least one row took the branch above, so that check did not pass by never
    // running.
    EXPECT_GT(fixed, 0);
}

} // namespace
} // namespace quillo
