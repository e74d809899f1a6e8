// The set panel's rows, menus and keys.
#include "browse/BrowseLabels.h"
#include "browse/BrowseNodeKind.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseSetsModel.h"
#include "browse/ui/AddToSetMenu.h"
#include "browse/ui/SetPanel.h"
#include "core/AppSettings.h"
#include "keys/AppAction.h"
#include "keys/BrowseKeys.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTimeZone>

namespace quillo {

// The availability is tested before the origin, so a backup file that is gone gets the warn-toned
// source label and not its set's name and date. An origin that is no backup falls to the neutral
// label.
BrowseBadge browseSourceBadge(const BrowseOrigin &origin,
                              SampleEditStore::Availability availability,
                              const QString &sourceLabel, const QList<BackupSet> &availableSets,
                              const AppSettings &settings, const QDateTime &now)
{
    if (availability != SampleEditStore::Availability::present)
        return BrowseBadge::make({sourceLabel}, M8Tone::warn);
    const auto *backup = std::get_if<BrowseOrigin::Backup>(&origin.value);
    if (!backup)
        return BrowseBadge::make({sourceLabel}, M8Tone::neutral);
    const auto set =
        std::find_if(availableSets.cbegin(), availableSets.cend(),
                     [&](const BackupSet &s) { return s.folderName == backup->setFolder; });
    // Stays empty when the session lists neither the set nor, within it, the version. The badge is
    // then made without a date but still with a name.
    std::optional<QDateTime> date;
    if (set != availableSets.cend()) {
        const auto version =
            std::find_if(set->versions.cbegin(), set->versions.cend(), [&](const BackupVersion &v) {
                return v.folderName == backup->versionFolder;
            });
        if (version != set->versions.cend())
            date = version->date;
    }
    // The user's label is asked for by folder name, which works without the set being listed. The
    // name beside it is the volume name of a listed set, else the folder name itself.
    return BrowseBadge::nameAndDate(
        settings.backupSetLabel(backup->setFolder),
        set != availableSets.cend() ? set->volumeName : backup->setFolder, date, now);
}

// Takes all it needs as arguments, the clock included, so the same row and `now` give the same
// look.
SetPanel::RowLook SetPanel::rowLook(const BrowseSetRow &row, const QList<BackupSet> &availableSets,
                                    const AppSettings &settings, const QDateTime &now)
{
    RowLook look;
    look.present = row.availability == SampleEditStore::Availability::present;
    look.sourceBadge = browseSourceBadge(row.origin, row.availability, row.sourceLabel,
                                         availableSets, settings, now);
    // EDITED takes the place of the source badge for a present file. An edited file that is
    // missing keeps the warn badge, since its absence matters more in the row.
    look.shownBadge = look.present && row.isEdited
                          ? BrowseBadge::make({QStringLiteral("EDITED")}, M8Tone::accent)
                          : look.sourceBadge;
    // Names the source even where EDITED hides it in the row: "EDITED · ", the source badge's own
    // tooltip, " — ", then the url.
    look.toolTip = (row.isEdited ? QStringLiteral("EDITED · ") : QString()) +
                   look.sourceBadge.tooltip + QStringLiteral(" — ") + row.node.url;
    look.sizeText = look.present ? browseSizeText(row.node) : QStringLiteral("—");
    look.addedText =
        BrowseLabels::relativeTimeLabel(row.item.addedAt, now, QTimeZone::systemTimeZone());
    return look;
}

// Answers the list model for one position; a position outside the rows gives default texts instead
// of reading past the list. Ages are counted from m_builtAt, not from the moment of the call, so
// all rows are measured against the same time.
BrowseFileListModel::RowTexts SetPanel::describe(qsizetype position) const
{
    BrowseFileListModel::RowTexts texts;
    if (position < 0 || position >= m_rows.size())
        return texts;
    const RowLook look =
        rowLook(m_rows.at(position), m_session.availableSets(), m_settings, m_builtAt);
    texts.sizeText = look.sizeText;
    texts.modifiedText = look.addedText;
    texts.badge = look.shownBadge;
    texts.toolTip = look.toolTip;
    texts.hasAudition = look.present;
    texts.opacity = look.present ? 1.0 : 0.4;
    return texts;
}

// ---- menus ---------------------------------------------------------------------------------

QMenu *SetPanel::contextMenu(int index)
{
    if (index < 0 || index >= m_rows.size())
        return nullptr;
    // A copy, because the menu's actions run later, when m_rows may have been filled anew.
    const BrowseSetRow row = m_rows.at(index);
    const bool present = row.availability == SampleEditStore::Availability::present;
    // Held by the unique_ptr until release() hands it to the caller.
    auto menu = std::make_unique<QMenu>(this);
    // Left out altogether when the origin does not resolve to a place in the history, whereas SHOW
    // IN FILE MANAGER below stays and is greyed.
    if (present && m_session.search().resolveHistoryOrigin(row.origin)) {
        connect(menu->addAction(QStringLiteral("SHOW IN FOLDER")), &QAction::triggered, this,
                [this, origin = row.origin] { m_session.search().showInFolder(origin); });
    }
    menu->addMenu(AddToSetMenu::forNode(
        m_sets, row.node,
        [this](const QString &url) {
            Q_EMIT setRequested(SetSheetRequest::newSet(std::nullopt, url));
        },
        menu.get()));
    connect(menu->addAction(QStringLiteral("REMOVE FROM SET")), &QAction::triggered, this,
            [this, row] { m_sets.removeSetRow(row); });
    // A disabled entry used as a note under the removal.
    menu->addAction(QStringLiteral("The file stays where it is"))->setEnabled(false);
    menu->addSeparator();
    QAction *show = menu->addAction(QStringLiteral("SHOW IN FILE MANAGER"));
    show->setEnabled(present && m_session.audition().revealableURL(row.node.url).has_value());
    connect(show, &QAction::triggered, this,
            [this, url = row.node.url] { m_session.audition().revealInFinder(url); });
    return menu.release();
}

// The selected node must also be a row of this list: a file selected in the session but not in the
// set gives no menu.
QMenu *SetPanel::previewMenu()
{
    const std::optional<FileNode> &selected = m_session.selectedNode();
    const std::optional<BrowseSetRow> row = selected ? rowOf(selected->url) : std::nullopt;
    if (!row)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->addMenu(AddToSetMenu::forNode(
        m_sets, row->node,
        [this](const QString &url) {
            Q_EMIT setRequested(SetSheetRequest::newSet(std::nullopt, url));
        },
        menu.get()));
    return menu.release();
}

// ---- keys ----------------------------------------------------------------------------------

std::function<void()> SetPanel::keyAction(const QKeyEvent &event)
{
    // Delete is the panel's own key, not one of the key map's.
    if ((event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete)) {
        // Without a cursor row the result is empty and the list ignores the press.
        if (!cursorRow())
            return {};
        return [this] { removeCursorRow(); };
    }
    // The key map is read from the settings at each press, so a changed key counts from the next
    // press on.
    const std::optional<AppAction> action = BrowseKeys::actionForKey(
        BrowseKeys::stroke(event), BrowseKeys::keysInSettings(m_settings.defaults()));
    return action ? actionFor(*action) : std::function<void()>();
}

// Tests at the time of the press whether the action can run, and returns an empty function if not.
// The returned functions hold copies of the node, origin, url or row they need, not references
// into m_rows.
std::function<void()> SetPanel::actionFor(AppAction action)
{
    const std::optional<BrowseSetRow> cursor = cursorRow();
    const auto present = [](const std::optional<BrowseSetRow> &row) {
        return row && row->availability == SampleEditStore::Availability::present;
    };
    switch (action) {
    case AppAction::browseUp:
    case AppAction::browseDown: {
        if (m_nodes.isEmpty())
            return {};
        const int delta = action == AppAction::browseUp ? -1 : +1;
        // The step is fixed here, -1 for up and +1 for down, but m_nodes is read when the function
        // runs.
        return [this, delta] { m_session.stepCursor(delta, m_nodes); };
    }
    case AppAction::browseLeave:
        return [this] { m_session.requestFocus(BrowseFocusRequest::sidebar); };
    case AppAction::browsePlay: {
        // Without a cursor the first row plays. A cursor on a missing file does not fall back to
        // the first row: the press is ignored.
        const std::optional<BrowseSetRow> target =
            cursor ? cursor : (m_rows.isEmpty() ? std::nullopt : std::optional(m_rows.first()));
        if (!present(target))
            return {};
        return [this, node = target->node] { m_session.playRow(node); };
    }
    case AppAction::browseOpen:
        if (!present(cursor) || !m_session.search().resolveHistoryOrigin(cursor->origin))
            return {};
        return [this, origin = cursor->origin] { m_session.search().showInFolder(origin); };
    case AppAction::browseStop:
        // Either state is enough to stop: audition switched on with nothing sounding, or a sound
        // playing with audition off.
        if (!m_session.audition().isAuditionOn() && !m_session.audition().player().isPlaying())
            return {};
        return [this] { m_session.audition().endAudition(); };
    case AppAction::browseAddToSet:
        // Needs a cursor but not a present file, unlike play, open, reveal and edit.
        if (!cursor)
            return {};
        return [this, node = cursor->node] { m_sets.addToTargetSet(node); };
    case AppAction::browseShowInFinder:
        if (!present(cursor) || !m_session.audition().revealableURL(cursor->node.url))
            return {};
        return [this, url = cursor->node.url] { m_session.audition().revealInFinder(url); };
    case AppAction::browseEnter:
        if (!present(cursor) || !m_session.canOpenSampleEditor())
            return {};
        return [this, row = *cursor] { m_session.openSampleEditor(editorRequest(row)); };
    default:
        return {};
    }
}

} // namespace quillo
