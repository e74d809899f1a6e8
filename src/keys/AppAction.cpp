/*
 * Maps each action to its stored id and display title through one table indexed by the case
 * number, so the row order must match the enum. Lookups by id and from JSON scan that table, while
 * `id` and `title` index it directly. Range tests over the case order pick out the editor's key
 * actions and the customizable ones, so moving a case can change its groups. The action lists are
 * built once, on first use, and shared by reference.
 */
#include "keys/AppAction.h"

#include <array>

namespace quillo {

namespace {

// One row per case. A new case needs its row at the same position and a higher `kCount`: a row
// left out in the middle shifts the later ids by one and leaves null pointers at the end.
struct ActionInfo {
    const char *id;
    const char *title;
};

// In case order.
constexpr std::array<ActionInfo, AppAction::kCount> kActions{{
    {"app.backUpCard", "Back up the selected card"},
    {"app.ejectCards", "Eject all M8 cards"},
    {"app.refreshCards", "Refresh cards"},
    {"app.tab.backup", "Backup tab"},
    {"app.tab.restore", "Restore tab"},
    {"app.tab.browse", "Browse tab"},
    {"app.tab.remote", "Remote tab"},
    {"app.tab.settings", "Settings tab"},
    {"app.openSettings", "Settings window"},
    {"app.setupNext", "Next setup step"},
    {"app.remote.connect", "Connect the M8"},
    {"browse.search", "Search"},
    {"browse.up", "Up in the list"},
    {"browse.down", "Down in the list"},
    {"browse.leave", "Leave the folder"},
    {"browse.enter", "Enter the folder"},
    {"browse.open", "Open the row"},
    {"browse.play", "Play the sample"},
    {"browse.stop", "Stop the sample"},
    {"browse.pending.previous", "Previous edit"},
    {"browse.pending.next", "Next edit"},
    {"restore.close", "Close the backup browser"},
    {"editor.page.trim", "TRIM page"},
    {"editor.page.slice", "SLICE page"},
    {"editor.page.loop", "LOOP page"},
    {"editor.page.fx", "FX page"},
    {"editor.page.output", "OUTPUT page"},
    {"editor.playStop", "Play / stop"},
    {"editor.restartSlice", "Restart the slice"},
    {"editor.list.previous", "Slice list up"},
    {"editor.list.next", "Slice list down"},
    {"editor.previousSlice", "Previous slice"},
    {"editor.nextSlice", "Next slice"},
    {"editor.playResult", "Play the result"},
    {"editor.escape", "Stop, clear, close"},
    {"editor.deleteSlice", "Delete the slice"},
    {"editor.reverseSlice", "Reverse the slice"},
    {"editor.reverseSample", "Reverse the sample"},
    {"editor.zoomIn", "Zoom in"},
    {"editor.zoomOut", "Zoom out"},
    {"editor.zoomReset", "Zoom reset"},
    {"editor.undo", "Undo"},
    {"editor.redo", "Redo"},
    {"editor.addMarker", "Add a marker"},
    {"editor.trimStart", "Trim start"},
    {"editor.trimEnd", "Trim end"},
    {"editor.toggleNormalize", "Normalize"},
    {"editor.toggleLoopPreview", "Loop the preview"},
    {"editor.zoomToSlice", "Zoom to the slice or trim"},
    {"editor.zoomToTouched", "Zoom to last touched"},
    {"editor.toggleSnap", "Snap to zero"},
    {"editor.toggleLearn", "MIDI learn"},
    {"editor.toggleClick", "Metronome"},
    {"editor.selectNextSlice", "Select the next slice"},
    {"editor.selectPreviousSlice", "Select the previous slice"},
    {"editor.jumpToStart", "Jump to the start"},
    {"editor.jumpToEnd", "Jump to the end"},
    {"editor.fullScreen", "Editor full screen"},
    {"editor.export", "Export"},
    {"editor.stage", "Stage for the card"},
    {"editor.showMainWindow", "Editor or main window"},
    {"browse.addToSet", "Add to the target set"},
    {"browse.showInFinder", "Show in Folder"},
}};

} // namespace

std::optional<AppAction> AppAction::fromId(QStringView id)
{
    // The row index is the case, so "browse.up" is found at 12 and gives `browseUp`. An empty or
    // unknown id runs through all rows and gives nothing.
    for (int i = 0; i < kCount; ++i) {
        if (id == QLatin1String(kActions[size_t(i)].id))
            return AppAction(Case(i));
    }
    return std::nullopt;
}

const QList<AppAction> &AppAction::allCases()
{
    static const QList<AppAction> cases = [] {
        QList<AppAction> list;
        for (int i = 0; i < kCount; ++i)
            list.append(AppAction(Case(i)));
        return list;
    }();
    return cases;
}

const QList<AppAction> &AppAction::editorKeyActions()
{
    static const QList<AppAction> actions = [] {
        QList<AppAction> list;
        for (AppAction action : allCases()) {
            // The span from `pageTrim` to `showMainWindow` holds 39 cases; leaving out the two
            // slice list moves, undo and redo gives 35.
            if (action >= pageTrim && action <= showMainWindow && action != listPrevious &&
                action != listNext && !action.isUndoRedo())
                list.append(action);
        }
        return list;
    }();
    return actions;
}

QString AppAction::id() const
{
    return QString::fromLatin1(kActions[m_case].id);
}

QString AppAction::title() const
{
    return QString::fromLatin1(kActions[m_case].title);
}

bool AppAction::isCustomizable() const
{
    // The gaps between the four spans are the fixed editor keys: the list moves, `escape`, undo
    // and redo. The spans hold 7, 3, 6 and 18 cases, 34 in all. `escape` is thus among the
    // editor's key actions yet cannot be rebound. `CustomKeys::decode` drops stored overrides for
    // whatever this refuses.
    return (m_case >= pageTrim && m_case <= restartSlice) ||
           (m_case >= previousSlice && m_case <= playResult) ||
           (m_case >= deleteSlice && m_case <= zoomReset) ||
           (m_case >= addMarker && m_case <= showMainWindow);
}

std::optional<AppAction> AppAction::fromJson(const QJsonValue &value)
{
    // `toString` would turn a number or null into an empty string, so the type is tested first.
    if (!value.isString())
        return std::nullopt;
    return fromId(value.toString());
}

} // namespace quillo
