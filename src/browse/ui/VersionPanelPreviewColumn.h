#pragma once

#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/SetSheetRequest.h"
#include "browse/ui/VersionPanelList.h"
#include "core/BackupSet.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace quillo {

class BackupBrowserViewModel;
class BrowseSessionViewModel;
class CardRegistry;
class EditManifestStore;

// The version pane's preview column, 300 points wide: the preview of the file chosen in the
// list (or of the sample opened from a song), chosen afresh whenever the session's selection,
// override or search kind changes. Each file gets a new preview, so loading and view state
// start over per file. GUI thread.
class VersionPanelPreviewColumn : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 300;

    // Which preview shows, tested in this order.
    enum class Choice {
        overrideSample, // the sample opened from a song, with the way back
        empty,          // no file, or a folder
        song,           // an M8 song of an M8 card's tree
        chipTune,       // a SID, TFMX or tracker module
        historySample,  // an edited sample of the history search
        sample,         // an audio file
        file,           // anything else
    };
    struct ChoiceInputs {
        std::optional<FileNode> previewOverride;
        std::optional<FileNode> selectedNode;
        bool isM8Version = false;
        // The history search is on and the session keeps an entry for the selected file.
        bool hasHistoryEntry = false;
    };
    static Choice choose(const ChoiceInputs &inputs);
    // "← BACK TO " and the selected file's name upper-cased, or "SONG" without one.
    static QString backLabel(const std::optional<FileNode> &selectedNode);

    // Makes the preview of a chip tune of `backupSet`, if any; none when it has no preview for
    // the file (the plain file preview shows then).
    using ChipPreviewFactory =
        std::function<QWidget *(const FileNode &node, std::optional<BackupSet> backupSet)>;

    // `session`, `browser` and `cards` must outlive the column. `addFileToCard` is the add
    // to card action of a sample of a folder of this computer; empty: none is offered.
    VersionPanelPreviewColumn(BrowseSessionViewModel &session, BackupBrowserViewModel &browser,
                              VersionPanelList::Place place, CardRegistry &cards,
                              std::function<void(const QString &url)> addFileToCard,
                              QWidget *parent = nullptr);
    ~VersionPanelPreviewColumn() override;

    void setChipPreviewFactory(ChipPreviewFactory factory);
    // The pending-edits store a sample opened in the editor from here goes with.
    void setEditStore(std::shared_ptr<EditManifestStore> editStore);

    Choice choice() const { return m_choice; }
    // The preview shown now.
    QWidget *preview() const { return m_preview; }
    // The file the column's context menu acts on: the override, else the selected file; none
    // for a folder or without a selection.
    std::optional<FileNode> contextNode() const;

    // The column's context menu, owned by the caller: ADD TO SET for contextNode(); none
    // without one.
    QMenu *contextMenu();

Q_SIGNALS:
    // The menu's "NEW SET…" asked for a new set holding the previewed file.
    void setRequested(const SetSheetRequest &request);

private:
    void refresh();
    QWidget *makePreview(Choice choice, const FileNode &node);
    QWidget *makeSamplePreview(Choice choice, const FileNode &node);

    BrowseSessionViewModel &m_session;
    BackupBrowserViewModel &m_browser;
    std::unique_ptr<VersionPanelList::Place> m_place;
    CardRegistry &m_cards;
    std::function<void(const QString &)> m_addFileToCard;
    ChipPreviewFactory m_makeChipPreview;
    std::shared_ptr<EditManifestStore> m_editStore;
    Choice m_choice = Choice::empty;
    std::optional<QString> m_shownKey;
    QPointer<QWidget> m_preview;
};

} // namespace quillo
