/*
 * Holds the table of shortcut lines and turns its keys into cap labels for search and display. The
 * table itself stores actions, gestures and key codes, not labels; groups() resolves them through
 * keyCap() on each call, so the result follows the key map and keyboard layout passed in. A line
 * has no id of its own: callers that hold a group title and a line text get back to the line with
 * find(), then to its actions with actions().
 */
#include "app/settings/ShortcutRow.h"

#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "remote/M8KeyMappingRow.h"

namespace quillo {
namespace {

using A = AppAction;
using K = ShortcutRow::Key;

// Makes a line whose keys are all actions, in the order given, which is also the order of the
// caps. The text is read as UTF-8, as some lines contain symbols such as ⌫.
ShortcutRow line(std::initializer_list<AppAction> actions, const char *text)
{
    ShortcutRow row;
    for (AppAction action : actions)
        row.keys.append(K::action(action));
    row.text = QString::fromUtf8(text);
    return row;
}

// The counterpart of line() for pointer gestures. Each text becomes a key of its own, so {"Click",
// "Drag"} gives two caps, while "Shift Click" is a single one.
ShortcutRow gestures(std::initializer_list<const char *> texts, const char *text)
{
    ShortcutRow row;
    for (const char *gesture : texts)
        row.keys.append(K::gesture(QString::fromUtf8(gesture)));
    row.text = QString::fromUtf8(text);
    return row;
}

// Starts with the click line, then adds one line per entry of M8KeyMappingRow::all(). These keys
// are fixed codes, so a change in the custom keys leaves their labels alone.
QList<ShortcutRow> remoteRows()
{
    QList<ShortcutRow> rows = {gestures(
        {"Click"}, "Click the M8's screen: while it has the ring, these keys play the M8")};
    for (const M8KeyMappingRow &mapping : M8KeyMappingRow::all()) {
        ShortcutRow row;
        // A mapping with several key codes stays one line with a cap for each code.
        for (quint16 code : mapping.keyCodes)
            row.keys.append(K::keyCode(code));
        row.text = ShortcutRow::remoteKeyDescription(mapping.function);
        rows.append(row);
    }
    return rows;
}

// Does the work of searchGroups() and displaySections(), which differ only in dropUnlabelled.
// Sections and lines keep the order of the table, and a section whose lines are all dropped still
// gives an empty group.
QList<ShortcutSearch::Group> groups(const CustomKeys &keys, const KeyLabels &labels,
                                    const std::optional<QString> &placeholder, bool dropUnlabelled)
{
    QList<ShortcutSearch::Group> result;
    for (const ShortcutRow::Section &section : ShortcutRow::table()) {
        ShortcutSearch::Group group{section.title, {}};
        for (const ShortcutRow &row : section.rows) {
            ShortcutSearch::Row searchRow{{}, row.text};
            for (const ShortcutRow::Key &key : row.keys) {
                // A key without a label adds nothing. In the line "Undo, redo" with no key on
                // redo, a null placeholder gives one label, and a placeholder of "—" gives two.
                if (const std::optional<QString> cap =
                        ShortcutRow::keyCap(key, keys, labels, placeholder))
                    searchRow.keys.append(*cap);
            }
            // A line is dropped only when none of its keys gave a label; one labelled key is
            // enough to keep it.
            if (!dropUnlabelled || !searchRow.keys.isEmpty())
                group.rows.append(searchRow);
        }
        result.append(group);
    }
    return result;
}

} // namespace

const QList<ShortcutRow::Section> &ShortcutRow::table()
{
    // Built once, on the first call, and then shared by reference, so callers must not expect it
    // to change. Within a section the text identifies a line: several lines have the gesture
    // "Drag", and browseUp and browseDown occur in two lines of "Browse", but their texts differ.
    // Two equal texts in one section would make find() return the first for both. A changed text
    // also changes what the search matches.
    static const QList<Section> sections = {
        {QStringLiteral("App"),
         {
             line({A::backUpCard}, "Back up the selected card"),
             line({A::ejectCards}, "Eject all M8 cards"),
             line({A::refreshCards}, "Refresh cards"),
             line({A::showBackup, A::showRestore, A::showBrowse, A::showRemote, A::showSettings},
                  "Backup, Restore, Browse, Remote, Settings"),
             line({A::remoteConnect}, "Connect the M8 in REMOTE"),
             line({A::openSettings}, "Open the Settings window"),
             line({A::setupNext}, "Next step in the first-launch setup"),
         }},
        {QStringLiteral("Browse"),
         {
             line({A::browseSearch}, "Search the version"),
             line({A::browseUp, A::browseDown},
                  "Move through the list; samples play while AUDITION is on"),
             line({A::browseLeave}, "Leave the folder; at the top, back to the backup versions"),
             line({A::browseEnter}, "Enter the folder, or open the sample in the editor"),
             line({A::browseOpen}, "Open the row"),
             line({A::browsePlay}, "Play or stop the sample; turns AUDITION on"),
             line({A::browseStop}, "Stop playback and turn AUDITION off"),
             line({A::browseAddToSet}, "Add the file to the TARGET set"),
             line({A::browseShowInFinder}, "Show the file in the file manager"),
             line({A::pendingPrevious, A::pendingNext},
                  "In the pending edits: previous or next edit"),
             line({A::browseUp, A::browseDown}, "In the backup versions: previous or next version"),
             line({A::browseOpen, A::browseEnter}, "In the backup versions: go on in the files"),
         }},
        {QStringLiteral("Restore"), {line({A::restoreClose}, "Close the backup browser")}},
        {QStringLiteral("Remote"), remoteRows()},
        {QStringLiteral("Sample editor"),
         {
             line({A::pageTrim, A::pageSlice, A::pageLoop, A::pageFX, A::pageOutput},
                  "Show the TRIM, SLICE, LOOP, FX or OUTPUT page"),
             line({A::playStop},
                  "Play from the playhead, or the selected slice; again to stop and jump back"),
             line({A::restartSlice}, "Restart the selected slice from its marker"),
             line({A::listPrevious, A::listNext},
                  "In the slice list: previous or next slice; with AUDITION on, played at once"),
             line({A::previousSlice, A::nextSlice}, "Previous or next slice, played at once"),
             line({A::playResult},
                  "Play the whole result from the trim start, wherever the playhead is"),
             line({A::escape}, "Stop; idle, clears the selection and the values in the band; "
                               "closes the editor when nothing is left"),
             line({A::deleteSlice}, "Delete the selected slice"),
             line({A::reverseSlice, A::reverseSample},
                  "Reverse the slice, reverse the whole sample"),
             line({A::zoomIn, A::zoomOut, A::zoomReset}, "Zoom in, out, reset"),
             gestures({"Pinch"}, "Zoom around the pointer"),
             gestures({"Drag"},
                      "Pull a fade from a region's edge; drag its curve up or down to bend it"),
             gestures({"Drag"}, "Gain thumb (GAIN scale): drag to set the gain of the sample, or "
                                "of the selected slice; Ctrl-drag fine; Alt-click resets"),
             gestures({"Click", "Drag"}, "Lane or waveform: place the playhead, or drag it; a "
                                         "click on a slice plays it"),
             gestures({"Shift Click"}, "Lane: move the nearer trim flag to the click"),
             gestures({"Right Click"}, "Slice menu: play, reverse, normalize, reset, zoom, delete"),
             gestures({"Alt Click"}, "Reset a control; on a fade curve, make it linear again"),
             gestures({"Ctrl Drag"}, "Fine resolution while dragging a handle"),
             line({A::undo, A::redo}, "Undo, redo"),
             line({A::addMarker}, "Add a marker at the playhead"),
             line({A::trimStart, A::trimEnd}, "Trim start or end at the playhead"),
             line({A::toggleNormalize}, "Toggle normalize"),
             line({A::toggleLoopPreview},
                  "Loop the preview (M8 LOOP writes loop points to the file and turns this on)"),
             line({A::zoomToSlice}, "Zoom to the slice, or to the trim; again to go back"),
             line({A::zoomToTouched}, "Zoom to 100 ms around the last handle or marker you "
                                      "moved (or the playhead); again to go back"),
             line({A::toggleSnap}, "Snap to zero on or off"),
             line({A::toggleLearn},
                  "MIDI learn on or off: click a knob, a switch or an action in the MIDI window, "
                  "then move a control or press a button; ⌫ forgets, Esc ends"),
             line({A::toggleClick}, "Metronome on or off: the LOOP page's CLICK, with M8 LOOP on"),
             line({A::selectNextSlice, A::selectPreviousSlice},
                  "Select the next or previous slice"),
             line({A::jumpToStart, A::jumpToEnd}, "Jump to the start or the end"),
             line({A::fullScreen}, "Editor full screen"),
             line({A::export_}, "Export the result"),
             line({A::stage}, "Stage for the card"),
             line({A::showMainWindow},
                  "In the editor: back to the main window; elsewhere: to the open editor"),
         }},
    };
    return sections;
}

QList<ShortcutSearch::Group> ShortcutRow::searchGroups(const CustomKeys &keys,
                                                       const KeyLabels &labels,
                                                       const std::optional<QString> &placeholder)
{
    return groups(keys, labels, placeholder, false);
}

QList<ShortcutSearch::Group> ShortcutRow::displaySections(const CustomKeys &keys,
                                                          const KeyLabels &labels,
                                                          const std::optional<QString> &placeholder)
{
    return groups(keys, labels, placeholder, true);
}

std::optional<ShortcutRow> ShortcutRow::find(const QString &group, const QString &text)
{
    for (const Section &section : table()) {
        // Titles and texts are compared exactly, case included, so the arguments should come from
        // the table, as they do when taken from the groups built by searchGroups().
        if (section.title != group)
            continue;
        for (const ShortcutRow &row : section.rows) {
            if (row.text == text)
                return row;
        }
        // The search ends with the first section of that title, even when the text is not in it.
        return std::nullopt;
    }
    return std::nullopt;
}

QList<AppAction> ShortcutRow::actions(const QList<Key> &keys)
{
    QList<AppAction> result;
    for (const Key &key : keys) {
        // Gestures and key codes are passed over, so the result may be shorter than the list of
        // keys: a gesture followed by an action gives one entry. A line of gestures gives an empty
        // list. An action that occurs twice is returned twice.
        if (key.kind() == Key::Kind::action)
            result.append(*key.appAction());
    }
    return result;
}

// Gives wording to the functions that need more than their name. The names are matched exactly, so
// an entry takes effect only while its key equals the function string of the mapping.
QString ShortcutRow::remoteKeyDescription(const QString &function)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("OPTION+EDIT"), QStringLiteral("M8 OPTION and EDIT together")},
        {QStringLiteral("KEYJAZZ"),
         QStringLiteral("Keyjazz on or off: the letter rows play notes")},
        {QStringLiteral("OCTAVE DOWN"), QStringLiteral("Keyjazz octave down")},
        {QStringLiteral("OCTAVE UP"), QStringLiteral("Keyjazz octave up")},
        {QStringLiteral("VELOCITY DOWN"),
         QStringLiteral("Keyjazz velocity down; with Alt in steps of 1")},
        {QStringLiteral("VELOCITY UP"),
         QStringLiteral("Keyjazz velocity up; with Alt in steps of 1")},
        {QStringLiteral("RESET DISPLAY"), QStringLiteral("Redraw the M8's screen (keyjazz off)")},
    };
    // The fallback puts "M8 " before the name: "UP" becomes "M8 UP", while "OCTAVE UP" is found in
    // the map and becomes "Keyjazz octave up". A new function therefore still gets a readable line
    // without an entry here.
    return texts.value(function, QStringLiteral("M8 ") + function);
}

std::optional<QString> ShortcutRow::keyCap(const Key &key, const CustomKeys &keys,
                                           const KeyLabels &labels,
                                           const std::optional<QString> &placeholder)
{
    // Only the action case looks at the custom keys and the placeholder; a gesture or a key code
    // gives a text whatever these are.
    switch (key.kind()) {
    case Key::Kind::gesture:
        return key.gestureText();
    case Key::Kind::keyCode:
        return KeyboardLayoutLabels::label(key.code(), labels);
    case Key::Kind::action:
        // The dereference relies on Key::action() being the only maker of this kind, and it sets
        // the action. An action without a binding falls through to the placeholder, which may
        // itself be null and then means no cap.
        if (const std::optional<KeyBinding> binding = KeyMapStore::binding(*key.appAction(), keys))
            return binding->label(labels.keys);
        return placeholder;
    }
    return std::nullopt;
}

} // namespace quillo
