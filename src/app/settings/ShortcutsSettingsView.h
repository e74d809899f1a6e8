#pragma once

#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8SearchField.h"
#include "keys/AppAction.h"
#include "keys/KeyBinding.h"
#include "keys/KeyConflict.h"
#include "keys/KeyPreset.h"
#include "keys/ShortcutSearch.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QMenuBar;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace quillo {

class Clock;
class KeyMapStore;
class KeyboardLayoutLabels;
class M8DisclosureRow;
class M8GhostButton;
class M8Segmented;
class M8SettingsRow;
class ShortcutHitRow;
class ShortcutKeyCell;
class ShortcutsDisclosure;
class WrappedText;
struct ShortcutRow;

// The SHORTCUTS section of the settings: the key preset picker, the custom keys' summary with
// "Reset all", the search field with inline completion and keyboard navigation, and the
// shortcut table in groups, where a click on an editable key cap captures the next key press
// of the page's window as that action's new key. Everything the user changes goes to the key
// map store, which saves it; the page's own state lasts as long as the page. The host owns the
// scroll area the page sits in. GUI thread.
class ShortcutsSettingsView : public QWidget
{
    Q_OBJECT

public:
    // A key taken from another customizable action, waiting for Replace or Cancel.
    struct Pending {
        AppAction action;
        KeyBinding binding;
        KeyConflict conflict;

        bool operator==(const Pending &other) const
        {
            return action == other.action && binding == other.binding &&
                   conflict.owner == other.conflict.owner;
        }
    };

    static constexpr double kFlashSeconds = 1.2;
    static constexpr int kScrollMs = 250;
    static constexpr int kGroupSpacing = 8;
    static constexpr int kRowIndent = 16;

    // `scroll` (may be null) is the host's scroll area around the page; the store, the labels
    // and the disclosure must outlive the page.
    ShortcutsSettingsView(QScrollArea *scroll, KeyMapStore &keys, KeyboardLayoutLabels &layout,
                          ShortcutsDisclosure &disclosure, QWidget *parent = nullptr);
    ~ShortcutsSettingsView() override;

    // The clock of the row flash; the steady clock unless given. Must outlive the page.
    void setClock(Clock *clock);
    // The menu bar whose items own keys (null: no menus). Read at every captured key.
    void setMainMenu(QMenuBar *menuBar);

    // The search text as typed.
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    // The query without its leading and trailing spaces and tabs is not empty.
    bool isSearching() const;
    std::optional<QString> cursor() const { return m_cursor; }
    std::optional<QString> flashed() const { return m_flashed; }
    std::optional<AppAction> capturing() const { return m_capturing; }
    std::optional<QString> captureNote() const { return m_captureNote; }
    const std::optional<Pending> &pending() const { return m_pending; }
    // The rest of the best match after the typed text; none when there is none.
    std::optional<QString> completion() const;

    // The preset picker's choice: ends a capture, drops a take-over question, sets the key set.
    void selectKeySet(const KeySet &keySet);
    // The search field's key handler: Tab and → accept the completion, ↑ ↓ move the cursor
    // over the hits, Return picks the cursor's (or the first) hit.
    M8SearchField::KeyResult handleSearchKey(const QKeyEvent &event);
    void focusSearch();
    bool isExpanded(const QString &title) const;
    void setExpanded(const QString &title, bool open);
    // Highlights the row `id` for 1.2 s.
    void flash(const QString &id);
    // The confirmed "Reset All": the custom keys keep their base and lose every change.
    void resetAllKeys();
    // Starts capturing a key for `action`, or ends it when `action` is being captured.
    void beginCapture(AppAction action);
    void stopCapture();
    // Applies one key-down of the page's window to the running capture.
    void handleCapturedKey(const QKeyEvent &event);
    void replacePending();
    void cancelPending();
    // The per-row "Reset": the actions go back to the base preset's keys.
    void resetRow(const QList<AppAction> &actions);

    // The row's description as rich text, the matched stretches on an accent ground.
    QString rowTitle(const ShortcutSearch::Hit &hit) const;

    M8Segmented *presetPicker() const { return m_presetPicker; }
    M8SettingsRow *customRow() const { return m_customRow; }
    M8GhostButton *resetAllButton() const { return m_resetAll; }
    M8SearchField *searchField() const { return m_search; }
    WrappedText *noMatchText() const { return m_noMatch; }
    // The reset-all question while it is shown.
    M8ConfirmDialog *resetAllConfirmation() const { return m_confirmation; }
    // The shown row of a hit id, the header of a group, the first shown cell of an action.
    ShortcutHitRow *row(const QString &id) const { return m_rows.value(id); }
    M8DisclosureRow *groupHeader(const QString &title) const { return m_headers.value(title); }
    ShortcutKeyCell *keyCell(AppAction action) const { return m_cells.value(action); }
    // The titles of the groups shown, in order.
    QStringList groupTitles() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Derived;

    // The widgets of a shown row that follow the keys without being rebuilt.
    struct RowParts {
        M8SettingsRow *line = nullptr;
        M8GhostButton *reset = nullptr;
        QList<QWidget *> caps; // a ShortcutKeyCell or ShortcutFixedKeyCap per key
        QString notice;        // the kind of the notice line shown; empty without one
    };

    Derived derive() const;
    void refresh();
    // The groups, their rows and the widgets each row is made of, as one comparable text.
    QString structureOf(const Derived &derived) const;
    QString rowShape(const ShortcutSearch::Hit &hit) const;
    int groupCount(const Derived &derived, const ShortcutSearch::GroupResult &result) const;
    void rebuildGroups(const Derived &derived);
    void updateGroups(const Derived &derived);
    QWidget *groupSection(const ShortcutSearch::GroupResult &result, int count);
    // The rows of an open group, in a block under its header; none for a closed one.
    QWidget *groupRows(const ShortcutSearch::GroupResult &result);
    // The groups' titles and counts, which their headers show.
    QStringList headerKeys(const Derived &derived) const;
    QWidget *hitRow(const ShortcutSearch::Hit &hit);
    QWidget *keyCap(const ShortcutRow &line, int position);
    void updateRow(const ShortcutSearch::Hit &hit);
    void updateNotice(ShortcutHitRow *row, RowParts &parts, const QList<AppAction> &actions);
    QWidget *noticeLine(const QString &text, bool warn, const QList<QWidget *> &buttons);
    void updateHighlights();
    void scrollToRow(const QString &id);
    QList<ShortcutSearch::Hit> hitList() const;
    QString baseName() const;
    int changedCount() const;
    std::optional<QList<KeyConflict::MenuItem>> mainMenu() const;
    void installCaptureFilter(bool install);
    // stopCapture() without the redraw.
    void endCapture();
    void confirmResetAll();

    QScrollArea *m_scroll;
    KeyMapStore &m_keys;
    KeyboardLayoutLabels &m_layout;
    ShortcutsDisclosure &m_disclosure;
    Clock *m_clock = nullptr;
    QPointer<QMenuBar> m_menuBar;

    QString m_query;
    QSet<QString> m_closedWhileSearching;
    std::optional<QString> m_cursor;
    std::optional<QString> m_flashed;
    std::optional<AppAction> m_capturing;
    std::optional<QString> m_captureNote;
    std::optional<Pending> m_pending;
    bool m_filterInstalled = false;
    int m_batch = 0;
    bool m_stale = false;

    M8Segmented *m_presetPicker;
    M8SettingsRow *m_customRow;
    M8GhostButton *m_resetAll;
    M8SearchField *m_search;
    WrappedText *m_noMatch;
    QWidget *m_groupsHost;
    QVBoxLayout *m_groupsLayout;
    QWidget *m_groups = nullptr;
    QPointer<M8ConfirmDialog> m_confirmation;
    QVariantAnimation *m_scrollAnimation;
    QHash<QString, ShortcutHitRow *> m_rows;
    QHash<QString, M8DisclosureRow *> m_headers;
    QHash<QString, QWidget *> m_groupRows; // by group title, for the groups with rows
    QStringList m_headerKeys;
    QHash<AppAction, ShortcutKeyCell *> m_cells;
    QHash<QString, RowParts> m_parts;
    QString m_structure;
};

} // namespace quillo
