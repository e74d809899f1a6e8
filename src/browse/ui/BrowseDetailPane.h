#pragma once

#include "browse/SetSheetRequest.h"
#include "browse/ui/BrowseListLayout.h"
#include "browse/ui/VersionPanel.h"
#include "core/BackupSet.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class BackupBrowserViewModel;
class BrowseSessionViewModel;
class CardRegistry;
class EditManifestStore;
class PendingEditsPanel;
class SetPanel;
struct BrowseMacSelection;
struct BrowseVersionSelection;

// The right-hand side of the BROWSE tab: the pending edits of a backup set, a sample set in a set
// panel, a backup version or a folder of this computer in a version pane, or the empty state with
// the version pane's columns ("SELECT A VERSION", a rule, the empty preview). A version pane is
// made afresh for each reader the session makes, that is for each version or folder shown. GUI
// thread.
class BrowseDetailPane : public QWidget
{
    Q_OBJECT

public:
    enum class Content { empty, pendingEdits, sampleSet, version, macFolder };

    // The session's fields the choice reads.
    struct Inputs {
        std::optional<QString> pendingSetName;
        QList<BackupSet> availableSets;
        std::optional<QUuid> selectedSetID;
        bool hasSelection = false;
        QString versionURL;
        bool hasMacSelection = false;
        QString macURL;
        bool hasBrowser = false;

        static Inputs of(const BrowseSessionViewModel &session);
    };

    struct Choice {
        Content content = Content::empty;
        // The version's or folder's URL, the set's UUID, or the pending set's folder name.
        QString identity;
        // The set whose pending edits show.
        std::optional<BackupSet> pendingSet;

        bool operator==(const Choice &) const = default;
    };

    // The first rule that holds: the pending edits of an available set, the sample set, the
    // version with its reader, the folder with its reader, else the empty state.
    static Choice choose(const Inputs &inputs);

    // `session`, `settings` and `cards` must outlive the pane.
    BrowseDetailPane(BrowseSessionViewModel &session, AppSettings &settings,
                     std::shared_ptr<EditManifestStore> editStore, CardRegistry &cards,
                     QWidget *parent = nullptr);
    ~BrowseDetailPane() override;

    const Choice &choice() const { return m_choice; }
    Content content() const { return m_choice.content; }
    // The pane shown now (a version pane, the pending edits, or the empty state's row).
    QWidget *currentPane() const { return m_pane; }
    VersionPanel *versionPanel() const;
    PendingEditsPanel *pendingEditsPanel() const;
    SetPanel *setPanel() const;

    // The list layout the browse view fitted; handed to the version pane.
    void setListLayout(const BrowseListLayout &layout);
    const BrowseListLayout &listLayout() const { return m_layout; }
    // Given to every version pane, the one shown included.
    void setChipPreviewFactory(VersionPanel::ChipPreviewFactory factory);
    // Given to every later pane; the pane shown is made again over it.
    void setEditStore(std::shared_ptr<EditManifestStore> editStore);

Q_SIGNALS:
    // Another pane took the place of the last.
    void paneChanged();
    // The set panel or a file row asked for a set sheet.
    void setRequested(const SetSheetRequest &request);

private:
    void follow();
    QWidget *makePane(const Choice &choice);
    QWidget *makeEmptyState();
    void retire(QWidget *pane);
    // A version pane's rows and preview ask for new sets through this pane.
    void forwardSetRequests(VersionPanel &panel);

    BrowseSessionViewModel &m_session;
    AppSettings &m_settings;
    std::shared_ptr<EditManifestStore> m_editStore;
    CardRegistry &m_cards;
    BrowseListLayout m_layout = BrowseListLayout::defaultLayout();
    VersionPanel::ChipPreviewFactory m_makeChipPreview;
    Choice m_choice;
    // The reader the version pane was made with; another reader needs another pane.
    const BackupBrowserViewModel *m_browser = nullptr;
    QPointer<QWidget> m_pane;
    bool m_made = false;
};

} // namespace quillo
