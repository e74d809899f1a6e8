/*
 * Builds the settings page on which shortcuts are searched, shown and changed, and keeps it up to
 * date. A change of the query, the capture, the pending conflict, the key map or the open groups
 * leads to refresh(), which derives the hits again and either updates the rows in place or
 * rebuilds them when structureOf() gives another string. A capture goes from beginCapture()
 * through eventFilter() to handleCapturedKey(), which ends in a binding, a question or a note.
 * Batch holds refresh() back while one step makes several changes. Rows are looked up by hit id in
 * m_rows and m_parts, which cover open groups only.
 */
#include "app/settings/ShortcutsSettingsView.h"

#include "app/settings/MenuTree.h"
#include "app/settings/ShortcutFixedKeyCap.h"
#include "app/settings/ShortcutHitRow.h"
#include "app/settings/ShortcutKeyCell.h"
#include "app/settings/ShortcutRow.h"
#include "app/settings/ShortcutsDisclosure.h"
#include "core/Clock.h"
#include "core/CountText.h"
#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8DisclosureRow.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8SettingsSection.h"
#include "design/components/WrappedText.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>

namespace quillo {
namespace {

const QString kPrompt = QStringLiteral("Press the new key — Esc cancels, ⌫ removes the key");
const QString kSummaryTail =
    QStringLiteral(". Click a key, then press the new one — Esc cancels, ⌫ removes the key.");

// Defers the page's refresh to the end of a group of changes.
class Batch
{
public:
    // `depth` is a counter shared by nested batches and must outlive them. The callback is copied,
    // since callers pass a temporary lambda.
    Batch(int &depth, const std::function<void()> &done) : m_depth(depth), m_done(done)
    {
        ++m_depth;
    }
    ~Batch()
    {
        // The count drops before the callback runs: refresh() returns at once while the count is
        // above zero, so calling it first would do nothing. With two nested batches the inner one
        // goes from 2 to 1 and stays silent, and the outer one refreshes. Early returns are
        // covered too, as this runs whenever the scope is left.
        if (--m_depth == 0)
            m_done();
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    int &m_depth;
    std::function<void()> m_done;
};

// Strips spaces and tabs at both ends and keeps those inside: " zoom in " becomes "zoom in". A
// query of blanks only ends with start equal to end and gives an empty string, which isSearching()
// takes as no search.
QString trimmedQuery(const QString &query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    return query.mid(start, end - start);
}

// `text` without its first `count` user-perceived characters.
QString dropCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < count; ++i) {
        // The text has fewer characters than asked for, so nothing is left. Otherwise the finder
        // stands behind the last dropped character: "Undo" without 2 gives "do". Going by
        // graphemes keeps a letter and its combining accent together.
        if (finder.toNextBoundary() < 0)
            return {};
    }
    return text.mid(finder.position());
}

QString ownerName(const KeyConflict::Owner &owner)
{
    // The result is put after "Used by " in the notices. Actions and fixed keys carry an action
    // and use its title; menu items and other owners carry a text.
    switch (owner.kind()) {
    case KeyConflict::Owner::Kind::action:
    case KeyConflict::Owner::Kind::fixed:
        return owner.appAction()->title();
    case KeyConflict::Owner::Kind::other:
    case KeyConflict::Owner::Kind::menu:
        return owner.text();
    case KeyConflict::Owner::Kind::system:
        return QStringLiteral("the desktop");
    }
    return {};
}

void setOpacity(QWidget *widget, double opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    // Full opacity needs no effect, so it is removed instead of being set to 1; the widget owns
    // the effect and deletes it. At a lower opacity an existing effect is reused.
    if (opacity >= 1.0) {
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// The table line of a hit, the actions whose keys it shows, and whether one may be changed.
struct RowFacts {
    std::optional<ShortcutRow> line;
    QList<AppAction> actions;
    bool changeable = false;
};

// Goes from a hit back to the table by group title and line text. When no line is found, the
// actions stay empty and changeable stays false, and the callers fall back to the labels in the
// hit. One customizable action is enough to make the whole line changeable.
RowFacts rowFacts(const ShortcutSearch::Hit &hit)
{
    RowFacts facts;
    facts.line = ShortcutRow::find(hit.group, hit.action);
    if (facts.line)
        facts.actions = ShortcutRow::actions(facts.line->keys);
    facts.changeable = std::any_of(facts.actions.cbegin(), facts.actions.cend(),
                                   [](AppAction a) { return a.isCustomizable(); });
    return facts;
}

WrappedText::Style noteStyle(bool warn)
{
    WrappedText::Style style;
    // Font and colour are functions that ask the current theme when called, so a note is not tied
    // to the theme it was made under. `warn`, by contrast, is fixed here, and a note that changes
    // its tone has to be built again.
    style.font = [] {
        return Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::DemiBold);
    };
    style.colour = [warn] {
        return warn ? Theme::current().m8Palette().warn : Theme::current().m8Palette().ink2;
    };
    return style;
}

} // namespace

// The results of one pass over key map, layout labels and query. The full groups are kept beside
// the search results because the headers count all rows of a group when no search is on.
struct ShortcutsSettingsView::Derived {
    QList<ShortcutSearch::Group> groups;
    QList<ShortcutSearch::GroupResult> results;
    std::optional<QString> bestMatch;
};

ShortcutsSettingsView::ShortcutsSettingsView(QScrollArea *scroll, KeyMapStore &keys,
                                             KeyboardLayoutLabels &layout,
                                             ShortcutsDisclosure &disclosure, QWidget *parent)
    : QWidget(parent), m_scroll(scroll), m_keys(keys), m_layout(layout), m_disclosure(disclosure),
      m_scrollAnimation(new QVariantAnimation(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *section = new M8SettingsSection(QStringLiteral("Shortcuts"), this);
    outer->addWidget(section);

    m_presetPicker = new M8Segmented;
    QList<M8SegmentedOption> options;
    for (const KeySet &keySet : KeySet::allCases()) {
        const QString label = keySet.isCustom() ? QStringLiteral("Custom")
                              : keySet.presetValue() == KeyPreset::logic
                                  ? QStringLiteral("Logic")
                                  : QStringLiteral("Standard");
        // The raw value is the option's value and comes back in activated(), where it is compared
        // with each key set to find the one picked.
        options.append({keySet.rawValue(), label, {}, false});
    }
    m_presetPicker->setOptions(options);
    connect(m_presetPicker, &M8OptionRow::activated, this, [this](const QVariant &value) {
        for (const KeySet &keySet : KeySet::allCases()) {
            if (keySet.rawValue() == value.toString())
                selectKeySet(keySet);
        }
    });
    section->addWidget(new M8SettingsRow(
        QStringLiteral("Preset"),
        QStringLiteral("Logic uses Logic Pro's keys where the editor does the same thing. Click a "
                       "key to change it — that makes your own set, Custom. Letter and digit keys "
                       "work by their place on the keyboard and show your layout's letters. "
                       "Locked keys are the same in every preset."),
        m_presetPicker));

    m_resetAll = new M8GhostButton(QStringLiteral("Reset all"), {}, M8ButtonSize::sm);
    connect(m_resetAll, &M8PressableButton::clicked, this, &ShortcutsSettingsView::confirmResetAll);
    // The blank description is only there until refresh(), called at the end of the constructor,
    // writes the summary.
    m_customRow = new M8SettingsRow(QStringLiteral("Custom"), QStringLiteral(" "), m_resetAll);
    section->addWidget(m_customRow);

    m_search = new M8SearchField(QStringLiteral("Search shortcuts"));
    // The handler sees keys before they are ordinary input to the field: a result of ignored
    // leaves Tab, Return and the arrows to their normal use.
    m_search->setKeyHandler([this](const QKeyEvent &event) { return handleSearchKey(event); });
    connect(m_search, &M8FieldFrame::textEdited, this, &ShortcutsSettingsView::setQuery);
    section->addWidget(m_search);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // The window context lets Ctrl+F work whichever widget of the window has the focus, not just
    // those on this page.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &ShortcutsSettingsView::focusSearch);

    WrappedText::Style noMatchStyle;
    noMatchStyle.font = [] {
        return Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::Normal);
    };
    noMatchStyle.colour = [] { return Theme::current().m8Palette().ink2; };
    m_noMatch = new WrappedText(QString(), noMatchStyle);
    section->addWidget(m_noMatch);

    m_groupsHost = new QWidget;
    m_groupsLayout = new QVBoxLayout(m_groupsHost);
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    section->addWidget(m_groupsHost);

    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_scroll)
            m_scroll->verticalScrollBar()->setValue(v.toInt());
    });

    // The key map, the keyboard layout and the disclosure may all change from outside this page,
    // so each of them leads to refresh(). Setters that change them inside a Batch get one refresh
    // at its end instead of one per signal.
    connect(&m_keys, &KeyMapStore::changed, this, &ShortcutsSettingsView::refresh);
    connect(&m_layout, &KeyboardLayoutLabels::changed, this, &ShortcutsSettingsView::refresh);
    connect(&m_disclosure, &ShortcutsDisclosure::changed, this, &ShortcutsSettingsView::refresh);
    refresh();
}

ShortcutsSettingsView::~ShortcutsSettingsView()
{
    // The filter sits on the application object, not on a child of this page, so it is taken off
    // explicitly if a capture is still running.
    installCaptureFilter(false);
}

void ShortcutsSettingsView::setClock(Clock *clock)
{
    m_clock = clock;
}

void ShortcutsSettingsView::setMainMenu(QMenuBar *menuBar)
{
    // May be null: mainMenu() then gives nothing and a captured key is checked without menu items.
    m_menuBar = menuBar;
}

void ShortcutsSettingsView::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    // Stored before the field is written to, so that a textEdited() caused by setText() finds an
    // equal query and returns above.
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    // Groups closed during a search stay closed only for that query, and the cursor's row may not
    // be among the new hits, so both start afresh.
    m_closedWhileSearching.clear();
    m_cursor.reset();
    refresh();
}

bool ShortcutsSettingsView::isSearching() const
{
    return !trimmedQuery(m_query).isEmpty();
}

std::optional<QString> ShortcutsSettingsView::completion() const
{
    const Derived derived = derive();
    // Compares the query as typed, blanks included, and ignores case. The rest is cut from the
    // match itself, so with the match "Undo, redo" a query of "un" is completed by "do, redo".
    if (!derived.bestMatch || m_query.isEmpty() ||
        !derived.bestMatch->toLower().startsWith(m_query.toLower()))
        return std::nullopt;
    const int typed = characterCount(m_query);
    // When the query is already as long as the match, there is nothing left to offer.
    if (typed >= characterCount(*derived.bestMatch))
        return std::nullopt;
    return dropCharacters(*derived.bestMatch, typed);
}

// Computes everything from the current state on each call and caches nothing, so completion(),
// hitList() and refresh() agree as long as the state does not change between them.
ShortcutsSettingsView::Derived ShortcutsSettingsView::derive() const
{
    Derived derived;
    const std::optional<QString> placeholder =
        m_keys.keySet().isCustom() ? std::optional<QString>(QStringLiteral("—")) : std::nullopt;
    derived.groups =
        ShortcutRow::searchGroups(m_keys.effectiveKeys(), m_layout.labels(), placeholder);
    derived.results = ShortcutSearch::search(derived.groups, m_query);
    derived.bestMatch = ShortcutSearch::bestMatch(derived.groups, m_query);
    return derived;
}

QList<ShortcutSearch::Hit> ShortcutsSettingsView::hitList() const
{
    QList<ShortcutSearch::Hit> hits;
    for (const ShortcutSearch::GroupResult &result : derive().results)
        hits.append(result.hits);
    return hits;
}

QString ShortcutsSettingsView::baseName() const
{
    return m_keys.custom().base == KeyPreset::logic ? QStringLiteral("Logic")
                                                    : QStringLiteral("Standard");
}

int ShortcutsSettingsView::changedCount() const
{
    return int(m_keys.custom().overrides.size());
}

void ShortcutsSettingsView::selectKeySet(const KeySet &keySet)
{
    // Both stopCapture() and the key map's signal ask for a refresh; the batch turns them into
    // one, after the pending question is gone too.
    Batch batch(m_batch, [this] { refresh(); });
    stopCapture();
    m_pending.reset();
    m_keys.setKeySet(keySet);
}

M8SearchField::KeyResult ShortcutsSettingsView::handleSearchKey(const QKeyEvent &event)
{
    using Result = M8SearchField::KeyResult;
    const int key = event.key();
    if (key == Qt::Key_Tab || key == Qt::Key_Right) {
        const Derived derived = derive();
        // completion() returns a value only when there is a best match, which makes the
        // dereference below valid. Without a completion the key is ignored, so Tab goes on to move
        // the focus.
        if (!completion())
            return Result::ignored;
        setQuery(*derived.bestMatch);
        return Result::handled;
    }
    if (key != Qt::Key_Down && key != Qt::Key_Up && key != Qt::Key_Return && key != Qt::Key_Enter)
        return Result::ignored;
    const QList<ShortcutSearch::Hit> hits = hitList();
    if (hits.isEmpty())
        return Result::ignored;
    std::optional<qsizetype> at;
    // The condition on m_cursor skips the loop when there is no cursor. A cursor whose row is no
    // longer a hit leaves `at` empty as well, and is treated like none.
    for (qsizetype i = 0; m_cursor && i < hits.size(); ++i) {
        if (hits[i].id() == *m_cursor) {
            at = i;
            break;
        }
    }
    const qsizetype last = hits.size() - 1;
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // Moves by one and stops at the ends without wrapping. With 3 hits, last is 2: without a
        // cursor Down picks 0 and Up picks 2; from 2 Down gives min(3, 2) = 2, and from 0 Up gives
        // max(-1, 0) = 0.
        const qsizetype next = key == Qt::Key_Down ? (at ? std::min(*at + 1, last) : 0)
                                                   : (at ? std::max(*at - 1, qsizetype(0)) : last);
        m_cursor = hits[next].id();
        updateHighlights();
        scrollToRow(*m_cursor);
        return Result::handled;
    }
    // Return picks the first hit when the arrows have not been used. Indexing and first() rely on
    // the check for an empty list above.
    const QString target = m_cursor.value_or(hits.first().id());
    m_cursor = target;
    scrollToRow(target);
    flash(target);
    return Result::handled;
}

void ShortcutsSettingsView::focusSearch()
{
    m_search->setFocused(true);
}

bool ShortcutsSettingsView::isExpanded(const QString &title) const
{
    // The two modes use opposite sets. A search opens every group except those in
    // m_closedWhileSearching; otherwise every group is closed except those in the shared
    // disclosure.
    if (isSearching())
        return !m_closedWhileSearching.contains(title);
    return m_disclosure.expanded().contains(title);
}

void ShortcutsSettingsView::setExpanded(const QString &title, bool open)
{
    // During a search only the page's own set changes, so the groups opened before come back as
    // they were once the query is cleared. Outside a search nothing is refreshed here: the
    // disclosure's changed() does that, and it stays silent when the set is the same.
    if (isSearching()) {
        if (open)
            m_closedWhileSearching.remove(title);
        else
            m_closedWhileSearching.insert(title);
        refresh();
        return;
    }
    QSet<QString> expanded = m_disclosure.expanded();
    if (open)
        expanded.insert(title);
    else
        expanded.remove(title);
    m_disclosure.setExpanded(expanded);
}

void ShortcutsSettingsView::flash(const QString &id)
{
    m_flashed = id;
    updateHighlights();
    Clock &clock = m_clock ? *m_clock : Clock::steady();
    clock.callAfter(std::chrono::milliseconds(int(kFlashSeconds * 1000)), this, [this, id] {
        // Another row may have been flashed in the meantime; its mark must not be cleared by the
        // timer of this one. Once the flash ends, updateHighlights() falls back to the cursor's
        // mark if this row has it.
        if (m_flashed == id) {
            m_flashed.reset();
            updateHighlights();
        }
    });
}

void ShortcutsSettingsView::resetAllKeys()
{
    Batch batch(m_batch, [this] { refresh(); });
    stopCapture();
    m_pending.reset();
    // Puts in an empty set of overrides but keeps the base, so a Custom set made from Logic goes
    // back to Logic and not to Standard.
    m_keys.setCustom(CustomKeys{m_keys.custom().base, {}});
}

void ShortcutsSettingsView::beginCapture(AppAction action)
{
    Batch batch(m_batch, [this] { refresh(); });
    m_pending.reset();
    // A second click on the cap being captured ends the capture. A click on another cap moves the
    // capture there without a pause, as the filter is already on.
    if (m_capturing == action) {
        stopCapture();
        return;
    }
    // A preset cannot hold changes of its own, so the page moves to Custom before a key is
    // captured. It stays there even when the capture is cancelled.
    if (!m_keys.keySet().isCustom())
        m_keys.setKeySet(KeySet::custom());
    m_captureNote.reset();
    m_capturing = action;
    installCaptureFilter(true);
}

void ShortcutsSettingsView::stopCapture()
{
    endCapture();
    refresh();
}

// Clears the capture without a refresh, so that hideEvent() can use it while the page is going
// away; stopCapture() is the form for all other cases.
void ShortcutsSettingsView::endCapture()
{
    m_capturing.reset();
    m_captureNote.reset();
    installCaptureFilter(false);
}

void ShortcutsSettingsView::installCaptureFilter(bool install)
{
    // The flag makes repeated calls harmless, so endCapture() and the destructor can ask for
    // removal without knowing whether a capture was on.
    if (install == m_filterInstalled)
        return;
    m_filterInstalled = install;
    if (install)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool ShortcutsSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_capturing ||
        (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return QWidget::eventFilter(watched, event);
    // Key events go to the window first, then to its focus widget; the shortcut check asks the
    // focus widget, or the window when nothing in it has the focus.
    bool ours = false;
    // The filter sees the events of the whole application, so keys meant for other windows, a
    // dialog for instance, are passed on. A KeyPress at the window handle is passed on too and is
    // taken when it reaches a widget.
    if (watched->isWidgetType())
        ours = static_cast<QWidget *>(watched)->window() == window();
    else if (event->type() == QEvent::ShortcutOverride)
        ours = watched == window()->windowHandle();
    if (!ours)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Accepting the ShortcutOverride tells Qt not to run a matching shortcut, so the key arrives
    // as a KeyPress. Only that second event is handled; otherwise one press would count twice.
    // Returning true keeps both from the focus widget, so the search field does not receive the
    // letter.
    key->accept();
    if (event->type() == QEvent::KeyPress)
        handleCapturedKey(*key);
    return true;
}

void ShortcutsSettingsView::handleCapturedKey(const QKeyEvent &event)
{
    if (!m_capturing)
        return;
    const AppAction action = *m_capturing;
    const KeyBinding::Captured captured = KeyBinding::captured(event, m_layout.current());
    // Each way out of the switch and the branches below ends the batch, so the refresh() and
    // stopCapture() calls inside merge into one refresh. Even an ignored key gets one.
    Batch batch(m_batch, [this] { refresh(); });
    switch (captured.kind) {
    case CapturedKey::ignored:
        return;
    case CapturedKey::unsupported:
        // The capture stays on, and the note replaces the prompt until another key is pressed.
        m_captureNote = QStringLiteral("KEY NOT SUPPORTED — press another key");
        refresh();
        return;
    case CapturedKey::remove:
        // Stores an explicit "no key" for the action. That differs from resetRow(), which gives
        // the action back to the preset.
        m_keys.setBinding(action, std::nullopt);
        stopCapture();
        return;
    case CapturedKey::cancel:
        stopCapture();
        return;
    case CapturedKey::binding:
        break;
    }
    // Only the kind `binding` gets here, and the value is read for no other kind.
    const KeyBinding binding = *captured.value;
    const KeyStroke stroke = KeyMapStore::keyPress(event, m_layout.current());
    const CustomKeys keys = m_keys.effectiveKeys();
    const std::optional<QList<KeyConflict::MenuItem>> menu = mainMenu();
    std::optional<KeyConflict::Owner> owner =
        KeyConflict::find(binding, stroke, action, keys, menu ? &*menu : nullptr);
    // The "Sample Editor" menu item carries this action's own key.
    if (action == AppAction::showMainWindow && owner &&
        owner->kind() == KeyConflict::Owner::Kind::menu &&
        owner->text() == QStringLiteral("Sample Editor"))
        owner = KeyConflict::find(binding, stroke, action, keys, nullptr);
    if (!owner) {
        m_keys.setBinding(action, binding);
        stopCapture();
    } else if (owner->kind() == KeyConflict::Owner::Kind::action) {
        // A key of another action can be taken over, so the capture ends and the row asks with
        // Replace and Cancel. Nothing is stored in the key map until replacePending() runs.
        stopCapture();
        m_pending = Pending{action, binding, KeyConflict{*owner}};
        refresh();
    } else {
        // Fixed keys, menu items, the desktop and other owners cannot give up their key. The
        // capture goes on, and the note names the owner.
        m_captureNote =
            QStringLiteral("Used by ") + ownerName(*owner) + QStringLiteral(" — press another key");
        refresh();
    }
}

std::optional<QList<KeyConflict::MenuItem>> ShortcutsSettingsView::mainMenu() const
{
    if (!m_menuBar)
        return std::nullopt;
    return MenuTree::fromMenuBar(*m_menuBar);
}

void ShortcutsSettingsView::replacePending()
{
    if (!m_pending)
        return;
    Batch batch(m_batch, [this] { refresh(); });
    // Copied first, so the values do not depend on m_pending while the key map sends its signals.
    const Pending pending = *m_pending;
    if (const std::optional<AppAction> other = pending.conflict.owner.appAction();
        other && pending.conflict.owner.kind() == KeyConflict::Owner::Kind::action) {
        // The old owner loses the key before the new one gets it, so the two never hold it at the
        // same time. The batch hides the state in between from the page.
        m_keys.setBinding(*other, std::nullopt);
        m_keys.setBinding(pending.action, pending.binding);
    }
    m_pending.reset();
    refresh();
}

void ShortcutsSettingsView::cancelPending()
{
    m_pending.reset();
    refresh();
}

void ShortcutsSettingsView::resetRow(const QList<AppAction> &actions)
{
    Batch batch(m_batch, [this] { refresh(); });
    // A question about an action in this row would otherwise outlive the reset and could still
    // bind the refused key. Questions in other rows stay.
    if (m_pending && actions.contains(m_pending->action))
        m_pending.reset();
    m_keys.resetBindings(actions);
    refresh();
}

void ShortcutsSettingsView::confirmResetAll()
{
    // Does nothing while m_confirmation is set, so a second click does not put up another dialog.
    if (m_confirmation)
        return;
    const QString base = baseName();
    m_confirmation =
        new M8ConfirmDialog(QStringLiteral("Reset all keys to ") + base + QStringLiteral("?"),
                            QStringLiteral("Every key you changed goes back to the ") + base +
                                QStringLiteral(" preset's. Custom stays selected."),
                            QStringLiteral("Reset All"), QStringLiteral("Cancel"), this);
    m_confirmation->setWindowModality(Qt::WindowModal);
    // The handlers hold this dialog through a pointer of their own and do not read m_confirmation
    // again. They delete it later because it is still emitting the signal when they run.
    M8ConfirmDialog *dialog = m_confirmation;
    connect(dialog, &M8ConfirmDialog::confirmed, this, [this, dialog] {
        dialog->hide();
        dialog->deleteLater();
        resetAllKeys();
    });
    connect(dialog, &M8ConfirmDialog::cancelled, this, [dialog] {
        dialog->hide();
        dialog->deleteLater();
    });
    dialog->show();
}

void ShortcutsSettingsView::hideEvent(QHideEvent *event)
{
    // The page may be going away with its window: no rebuild until it is shown again.
    if (!event->spontaneous() && m_capturing) {
        endCapture();
        m_stale = true;
    }
    QWidget::hideEvent(event);
}

void ShortcutsSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale) {
        m_stale = false;
        refresh();
    }
}

QString ShortcutsSettingsView::rowTitle(const ShortcutSearch::Hit &hit) const
{
    const QString &text = hit.action;
    QColor mark = Theme::current().m8Accent();
    const QString open = QStringLiteral("<span style=\"background-color:rgba(%1,%2,%3,%4)\">")
                             .arg(mark.red())
                             .arg(mark.green())
                             .arg(mark.blue())
                             .arg(qRound(0.3 * 255));
    QString html;
    qsizetype at = 0;
    for (const ShortcutSearch::Range &range : hit.actionRanges) {
        // Expects ranges in ascending order. One that overlaps the last, is empty or runs past the
        // text is skipped, so every character appears exactly once. For "Undo, redo" and a range
        // at 0 of length 2, "Un" is marked and "do, redo" follows plain.
        if (range.start < at || range.length <= 0 || range.end() > text.size())
            continue;
        // Each piece is escaped by itself, so characters such as & show as text while the added
        // span keeps its meaning.
        html += text.mid(at, range.start - at).toHtmlEscaped();
        html +=
            open + text.mid(range.start, range.length).toHtmlEscaped() + QStringLiteral("</span>");
        at = range.end();
    }
    html += text.mid(at).toHtmlEscaped();
    return html;
}

QStringList ShortcutsSettingsView::groupTitles() const
{
    QStringList titles;
    for (const ShortcutSearch::GroupResult &result : derive().results)
        titles.append(result.title);
    return titles;
}

void ShortcutsSettingsView::refresh()
{
    // Inside a batch the call is dropped, not queued; the end of the outermost batch makes up for
    // it.
    if (m_batch > 0)
        return;
    const Derived derived = derive();
    const KeySet keySet = m_keys.keySet();
    m_presetPicker->setSelection(keySet.rawValue());

    m_customRow->setVisible(keySet.isCustom());
    const int changed = changedCount();
    m_customRow->labelText()->setText(QStringLiteral("Custom (from ") + baseName() +
                                      QStringLiteral(")"));
    m_customRow->descriptionText()->setText(
        changed == 0 ? QStringLiteral("No key changed yet") + kSummaryTail
                     : countText(changed, QStringLiteral("key")) +
                           QStringLiteral(" changed from ") + baseName() + kSummaryTail);
    m_resetAll->setEnabled(changed > 0);
    // The button keeps its place and is dimmed to 0.4 when no key has been changed.
    setOpacity(m_resetAll, changed > 0 ? 1.0 : 0.4);

    const std::optional<QString> hint = completion();
    m_search->setCompletion(hint);
    const bool noMatch = isSearching() && derived.results.isEmpty();
    m_noMatch->setVisible(noMatch);
    if (noMatch)
        m_noMatch->setText(QStringLiteral("No shortcut matches “") + trimmedQuery(m_query) +
                           QStringLiteral("”"));
    const QString structure = structureOf(derived);
    // Typing, highlighting or a new key often leaves the structure as it was. The widgets are then
    // kept, and with them the focus and the cap just clicked. The first call has no m_groups yet
    // and always builds.
    if (m_groups && structure == m_structure) {
        updateGroups(derived);
        return;
    }
    m_structure = structure;
    rebuildGroups(derived);
}

// Describes which widgets hitRow() makes for a line: R for the reset button, C for a changeable
// cap, F for a fixed one, L for the lock. In Custom a line of two changeable actions gives "RCC";
// a line with "Click" and "Drag" gives "FFL". The tests here must match those in hitRow() and
// keyCap(), or updateRow() would work on rows of the wrong shape.
QString ShortcutsSettingsView::rowShape(const ShortcutSearch::Hit &hit) const
{
    const RowFacts facts = rowFacts(hit);
    QString shape =
        m_keys.keySet().isCustom() && facts.changeable ? QStringLiteral("R") : QString();
    if (facts.line) {
        for (const ShortcutRow::Key &key : facts.line->keys) {
            const bool cell =
                key.kind() == ShortcutRow::Key::Kind::action && key.appAction()->isCustomizable();
            shape += cell ? QLatin1Char('C') : QLatin1Char('F');
        }
    } else {
        shape += QString(hit.keys.size(), QLatin1Char('F'));
    }
    return shape + (facts.changeable ? QString() : QStringLiteral("L"));
}

int ShortcutsSettingsView::groupCount(const Derived &derived,
                                      const ShortcutSearch::GroupResult &result) const
{
    // Outside a search the header shows the size of the whole group; during one, the number of
    // hits. A group not found in the full list falls back to its hits.
    if (!isSearching()) {
        for (const ShortcutSearch::Group &group : derived.groups) {
            if (group.title == result.title)
                return int(group.rows.size());
        }
    }
    return int(result.hits.size());
}

QString ShortcutsSettingsView::structureOf(const Derived &derived) const
{
    QStringList parts;
    for (const ShortcutSearch::GroupResult &result : derived.results) {
        const bool open = isExpanded(result.title);
        // Control characters separate the fields and the parts, as they do not occur in the titles
        // and texts of the table, and so two different structures do not join to the same string.
        // Labels are left out on purpose: a new label is a matter for updateRow().
        parts.append(result.title + QLatin1Char('\x1f') +
                     QString::number(groupCount(derived, result)) +
                     (open ? QStringLiteral("+") : QStringLiteral("-")));
        if (!open)
            continue;
        for (const ShortcutSearch::Hit &hit : result.hits)
            parts.append(hit.id() + QLatin1Char('\x1f') + rowShape(hit));
    }
    return parts.join(QLatin1Char('\x1e'));
}

void ShortcutsSettingsView::updateGroups(const Derived &derived)
{
    for (const ShortcutSearch::GroupResult &result : derived.results) {
        // A closed group has no row widgets, so there is nothing to update.
        if (!isExpanded(result.title))
            continue;
        for (const ShortcutSearch::Hit &hit : result.hits)
            updateRow(hit);
    }
    updateHighlights();
}

// Title and count of each group, without its open state or rows. An equal list means that the
// headers can be kept, even when structureOf() has changed.
QStringList ShortcutsSettingsView::headerKeys(const Derived &derived) const
{
    QStringList keys;
    for (const ShortcutSearch::GroupResult &result : derived.results)
        keys.append(result.title + QLatin1Char('\x1f') +
                    QString::number(groupCount(derived, result)));
    return keys;
}

void ShortcutsSettingsView::rebuildGroups(const Derived &derived)
{
    const QStringList keys = headerKeys(derived);
    if (m_groups && keys == m_headerKeys) {
        // The same groups, opened or closed, or with other rows: only the rows are made anew.
        // The headers stay, and with them the focus on one: a group opened by its header is
        // told by the header's state, not read again as a new element.
        m_rows.clear();
        m_cells.clear();
        m_parts.clear();
        for (const ShortcutSearch::GroupResult &result : derived.results) {
            M8DisclosureRow *header = m_headers.value(result.title);
            if (!header)
                continue;
            header->setExpanded(isExpanded(result.title));
            if (QWidget *old = m_groupRows.take(result.title)) {
                // Deleted later: one of its caps may be emitting the click that led here.
                old->hide();
                // The new parent takes the old rows out of the section's layout right away, so the
                // new ones stand directly under the header, while the widget lives on until the
                // event loop deletes it.
                old->setParent(m_groupsHost);
                old->deleteLater();
            }
            if (QWidget *rows = groupRows(result)) {
                // Relies on groupSection() having put the header straight into a section with a
                // box layout. The section is already on screen, so the rows added to it are shown
                // explicitly.
                static_cast<QBoxLayout *>(header->parentWidget()->layout())->addWidget(rows);
                rows->show();
                m_groupRows.insert(result.title, rows);
            }
        }
        updateHighlights();
        return;
    }
    m_headerKeys = keys;
    m_groupRows.clear();
    std::optional<QString> focusedGroup;
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        // Looked up before the old groups are hidden, since hiding a widget takes the focus away
        // from the header inside it.
        if (it.value()->hasFocus())
            focusedGroup = it.key();
    }
    if (m_groups) {
        // Deleted later: a cap or header of the old groups may be emitting the click that led
        // here.
        m_groups->hide();
        m_groupsLayout->removeWidget(m_groups);
        m_groups->deleteLater();
    }
    // These maps point to widgets that are about to be deleted, and are emptied before
    // groupSection() fills them with the new ones.
    m_rows.clear();
    m_headers.clear();
    m_cells.clear();
    m_parts.clear();

    m_groups = new QWidget(m_groupsHost);
    auto *column = new QVBoxLayout(m_groups);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(M8SettingsSection::kContentSpacing);
    for (const ShortcutSearch::GroupResult &result : derived.results)
        column->addWidget(groupSection(result, groupCount(derived, result)));
    m_groupsLayout->addWidget(m_groups);
    m_groups->show();
    updateHighlights();
    if (focusedGroup) {
        // The focus goes back to the header of the same title. If that group no longer has hits,
        // the lookup gives null and the focus is left alone.
        if (M8DisclosureRow *header = m_headers.value(*focusedGroup))
            header->setFocus();
    }
}

QWidget *ShortcutsSettingsView::groupSection(const ShortcutSearch::GroupResult &result, int count)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGroupSpacing);
    const bool open = isExpanded(result.title);
    auto *header = new M8DisclosureRow(result.title, count);
    header->setExpanded(open);
    // Ends the chevron's animation at once, so a header that is built open does not appear to be
    // opening.
    header->chevronAnimation().finish();
    const QString title = result.title;
    connect(header, &M8DisclosureRow::toggled, this,
            [this, title](bool expanded) { setExpanded(title, expanded); });
    m_headers.insert(title, header);
    column->addWidget(header);
    if (QWidget *rows = groupRows(result)) {
        column->addWidget(rows);
        m_groupRows.insert(title, rows);
    }
    return section;
}

QWidget *ShortcutsSettingsView::groupRows(const ShortcutSearch::GroupResult &result)
{
    // A null result tells the callers to add nothing and to leave the group out of m_groupRows.
    if (!isExpanded(result.title) || result.hits.isEmpty())
        return nullptr;
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGroupSpacing);
    for (const ShortcutSearch::Hit &hit : result.hits) {
        QWidget *row = hitRow(hit);
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(kRowIndent, 0, 0, 0);
        indent->addWidget(row);
        column->addLayout(indent);
    }
    return rows;
}

QWidget *ShortcutsSettingsView::hitRow(const ShortcutSearch::Hit &hit)
{
    const RowFacts facts = rowFacts(hit);
    RowParts parts;
    auto *control = new QWidget;
    auto *caps = new QHBoxLayout(control);
    caps->setContentsMargins(0, 0, 0, 0);
    caps->setSpacing(4);
    // Same condition as the R in rowShape(). A preset has nothing to reset, so the button is made
    // only in Custom.
    if (m_keys.keySet().isCustom() && facts.changeable) {
        parts.reset = new M8GhostButton(QStringLiteral("Reset"), {}, M8ButtonSize::sm);
        const QList<AppAction> actions = facts.actions;
        connect(parts.reset, &M8PressableButton::clicked, this,
                [this, actions] { resetRow(actions); });
        caps->addWidget(parts.reset);
    }
    const qsizetype count = facts.line ? facts.line->keys.size() : hit.keys.size();
    for (int i = 0; i < count; ++i) {
        // Without a table line there is one fixed cap per label of the hit. The caps are made
        // blank, as updateRow() below sets their state.
        QWidget *cap =
            facts.line ? keyCap(*facts.line, i) : new ShortcutFixedKeyCap(QString(), false);
        parts.caps.append(cap);
        caps->addWidget(cap);
    }
    caps->addWidget(new ShortcutLockMarker(!facts.changeable));

    parts.line = new M8SettingsRow(QString(), std::nullopt, control);
    // A description wraps (at its words) where the page is too narrow for it and the caps, so
    // the caps stay in view.
    parts.line->labelText()->setWordWrap(true);
    auto *row = new ShortcutHitRow(hit.id(), parts.line, nullptr);
    // Both entries must exist before updateRow(), which finds the row through them and records the
    // notice in the stored copy of the parts, not in the local one.
    m_rows.insert(hit.id(), row);
    m_parts.insert(hit.id(), parts);
    updateRow(hit);
    return row;
}

QWidget *ShortcutsSettingsView::keyCap(const ShortcutRow &line, int position)
{
    const ShortcutRow::Key &key = line.keys[position];
    if (key.kind() != ShortcutRow::Key::Kind::action || !key.appAction()->isCustomizable())
        return new ShortcutFixedKeyCap(QString(), false);
    const AppAction action = *key.appAction();
    auto *cell = new ShortcutKeyCell(std::nullopt, action.title(), false, false);
    connect(cell, &M8PressableButton::clicked, this, [this, action] { beginCapture(action); });
    // An action may occur in two lines, as browseUp does in the table. The map keeps the first
    // cell built; the others still get their state through the parts of their own rows.
    if (!m_cells.contains(action))
        m_cells.insert(action, cell);
    return cell;
}

void ShortcutsSettingsView::updateRow(const ShortcutSearch::Hit &hit)
{
    ShortcutHitRow *row = m_rows.value(hit.id());
    const auto found = m_parts.find(hit.id());
    // The hit may belong to a row that has not been built.
    if (!row || found == m_parts.end())
        return;
    RowParts &parts = *found;
    const RowFacts facts = rowFacts(hit);
    parts.line->labelText()->setText(rowTitle(hit));
    if (parts.reset) {
        // The button is active as soon as one action of the line has an override. Otherwise it is
        // disabled and fully transparent, which keeps its width in the layout, so the caps do not
        // move when the first key is changed.
        const bool changed =
            std::any_of(facts.actions.cbegin(), facts.actions.cend(),
                        [this](AppAction a) { return m_keys.custom().overrides.contains(a); });
        parts.reset->setToolTip(QStringLiteral("Back to ") + baseName() + QStringLiteral("'s key"));
        parts.reset->setEnabled(changed);
        setOpacity(parts.reset, changed ? 1.0 : 0.0);
        parts.reset->setAccessibleName(changed ? parts.reset->title() : QString());
    }
    for (int i = 0; i < parts.caps.size(); ++i) {
        const bool matched = hit.matchedKeys.contains(i);
        if (!facts.line) {
            // The casts here are unchecked and rest on keyCap() and hitRow(): a cell for a
            // customizable action, a fixed cap for everything else.
            static_cast<ShortcutFixedKeyCap *>(parts.caps[i])->setState(hit.keys[i], matched);
            continue;
        }
        const ShortcutRow::Key &key = facts.line->keys[i];
        if (key.kind() != ShortcutRow::Key::Kind::action) {
            const CustomKeys keys = m_keys.effectiveKeys();
            static_cast<ShortcutFixedKeyCap *>(parts.caps[i])
                ->setState(ShortcutRow::keyCap(key, keys, m_layout.labels(), std::nullopt)
                               .value_or(QString()),
                           matched);
            continue;
        }
        const AppAction action = *key.appAction();
        std::optional<QString> label;
        if (const std::optional<KeyBinding> binding = m_keys.binding(action))
            label = binding->label(m_layout.labels().keys);
        if (action.isCustomizable())
            static_cast<ShortcutKeyCell *>(parts.caps[i])
                ->setState(label, m_capturing == action, matched);
        else
            static_cast<ShortcutFixedKeyCap *>(parts.caps[i])
                ->setState(label.value_or(QStringLiteral("—")), matched);
    }
    // Without a key to change, the row is the stop that reads its keys.
    QStringList keys;
    bool changeable = false;
    for (const QWidget *cap : std::as_const(parts.caps)) {
        // Tells the kinds of cap apart by their class. One changeable cell is enough for an empty
        // stop name, as the keyboard then stops at the cell and not at the row. Fixed caps without
        // a name are left out of the spoken list, and with none left it says "no key".
        if (qobject_cast<const ShortcutKeyCell *>(cap))
            changeable = true;
        else if (const QString name = cap->accessibleName(); !name.isEmpty())
            keys << name;
    }
    row->setStopName(changeable ? QString()
                                : hit.action + QStringLiteral(", ") +
                                      (keys.isEmpty() ? QStringLiteral("no key")
                                                      : keys.join(QStringLiteral(", "))));
    updateNotice(row, parts, facts.actions);
}

void ShortcutsSettingsView::updateNotice(ShortcutHitRow *row, RowParts &parts,
                                         const QList<AppAction> &actions)
{
    const QMap<AppAction, AppAction> clashes =
        KeyMapStore::menuCommandClashes(m_keys.effectiveKeys());
    std::optional<AppAction> clashing;
    // Only the first clashing action of the line is reported.
    for (AppAction action : actions) {
        if (clashes.contains(action)) {
            clashing = action;
            break;
        }
    }
    QString kind;
    QString text;
    // A clash is shown only while no key is being captured or asked about anywhere on the page.
    // After that comes the pending question, then the capture, and each of these shows only in
    // rows that contain its action.
    if (clashing && !m_capturing && !m_pending) {
        QString label;
        if (const std::optional<KeyBinding> binding = m_keys.binding(*clashing))
            label = binding->label(m_layout.labels().keys);
        kind = QStringLiteral("clash");
        text = label + QStringLiteral(" is now the ") + clashes.constFind(*clashing)->title() +
               QStringLiteral(" — click the key to pick another");
    } else if (m_pending && actions.contains(m_pending->action)) {
        kind = QStringLiteral("pending");
        text = QStringLiteral("Used by ") + ownerName(m_pending->conflict.owner);
    } else if (m_capturing && actions.contains(*m_capturing)) {
        // Prompt and note are separate kinds because the warning colour is fixed when the label is
        // built, so going from one to the other needs a new line.
        kind = m_captureNote ? QStringLiteral("capture note") : QStringLiteral("capture");
        text = m_captureNote.value_or(kPrompt);
    }
    // For the same kind only the text changes, and the buttons keep their focus and any click in
    // progress. The label is found by the object name that noticeLine() gives it. An empty kind
    // has no notice to search and goes on to setNotice(), which takes null.
    if (!kind.isEmpty() && kind == parts.notice) {
        row->notice()->findChild<WrappedText *>(QStringLiteral("notice"))->setText(text);
        return;
    }
    parts.notice = kind;
    QWidget *notice = nullptr;
    if (kind == QStringLiteral("clash")) {
        notice = noticeLine(text, true, {});
    } else if (kind == QStringLiteral("pending")) {
        auto *replace = new M8PrimaryButton(QStringLiteral("Replace"), {}, M8ButtonSize::sm);
        connect(replace, &M8PressableButton::clicked, this, &ShortcutsSettingsView::replacePending);
        auto *cancel = new M8GhostButton(QStringLiteral("Cancel"), {}, M8ButtonSize::sm);
        connect(cancel, &M8PressableButton::clicked, this, &ShortcutsSettingsView::cancelPending);
        notice = noticeLine(text, true, {replace, cancel});
    } else if (!kind.isEmpty()) {
        auto *cancel = new M8GhostButton(QStringLiteral("Cancel"), {}, M8ButtonSize::sm);
        connect(cancel, &M8PressableButton::clicked, this, &ShortcutsSettingsView::stopCapture);
        notice = noticeLine(text, m_captureNote.has_value(), {cancel});
    }
    row->setNotice(notice);
}

QWidget *ShortcutsSettingsView::noticeLine(const QString &text, bool warn,
                                           const QList<QWidget *> &buttons)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 16, 0);
    row->setSpacing(8);
    auto *label = new WrappedText(text, noteStyle(warn));
    label->setObjectName(QStringLiteral("notice"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    for (QWidget *button : buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
    return line;
}

void ShortcutsSettingsView::updateHighlights()
{
    for (ShortcutHitRow *row : std::as_const(m_rows)) {
        // The flash comes before the cursor, as Return puts both on the same row.
        row->setHighlight(m_flashed == row->id()  ? ShortcutHitRow::Highlight::flashed
                          : m_cursor == row->id() ? ShortcutHitRow::Highlight::cursor
                                                  : ShortcutHitRow::Highlight::none);
    }
}

void ShortcutsSettingsView::scrollToRow(const QString &id)
{
    if (!m_scroll)
        return;
    // Once the rows just built are laid out.
    QTimer::singleShot(0, this, [this, id] {
        ShortcutHitRow *row = m_rows.value(id);
        QWidget *content = m_scroll ? m_scroll->widget() : nullptr;
        // Nothing is scrolled when the row is in a closed group or hidden.
        if (!row || !content || !row->isVisibleTo(content))
            return;
        // Handles layout requests that are still waiting before the position is read. Working
        // through one may post another for an enclosing layout, hence the repeated passes.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // Puts the middle of the row in the middle of the view, within the bar's range. With a
        // centre of 900 and a viewport of 400 the target is 700, or 650 if that is the maximum; a
        // centre of 100 gives -100 and ends at the minimum.
        const int centre = row->mapTo(content, QPoint(0, row->height() / 2)).y();
        const int target =
            std::clamp(centre - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
        // A scroll still running is stopped, and the new one starts from where the bar is now, so
        // quick presses of an arrow key do not make the view jump.
        m_scrollAnimation->stop();
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->start();
    });
}

} // namespace quillo
