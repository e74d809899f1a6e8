#pragma once

#include "browse/FileNode.h"
#include "core/BackupSet.h"
#include "design/components/M8ScreenPlaceholder.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class BrowseSessionViewModel;
class CardRegistry;
class EditManifestStore;
class OperationLock;

// The BROWSE tab's screen over the browse session, the current pending-edits store, the
// card registry and the operation lock. For now a placeholder that counts the backup sets; it
// lists them again when shown and when backups change. While the session's selected file is a
// chip tune, the preview the shell makes for it covers the placeholder; another selection gets
// a fresh preview. GUI thread.
class BrowseView : public M8ScreenPlaceholder
{
    Q_OBJECT

public:
    BrowseView(AppSettings &settings, std::shared_ptr<EditManifestStore> editStore,
               BrowseSessionViewModel &browseSession, CardRegistry &cards,
               OperationLock &operationLock, QWidget *parent = nullptr);

    // Makes the preview of a chip tune (a module, SID or TFMX tune) of the backup set shown,
    // if any; the shell gives the chip screens' own.
    using ChipPreviewFactory =
        std::function<QWidget *(const FileNode &node, std::optional<BackupSet> backupSet)>;
    void setChipPreviewFactory(ChipPreviewFactory factory);
    // The preview shown; none while the selection is no chip tune.
    QWidget *preview() const { return m_preview; }

    const std::shared_ptr<EditManifestStore> &editStore() const { return m_editStore; }
    BrowseSessionViewModel &browseSession() const { return m_browseSession; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void updatePreview();

    AppSettings &m_settings;
    std::shared_ptr<EditManifestStore> m_editStore;
    BrowseSessionViewModel &m_browseSession;
    CardRegistry &m_cards;
    OperationLock &m_operationLock;
    ChipPreviewFactory m_makeChipPreview;
    QPointer<QWidget> m_preview;
    std::optional<QString> m_previewURL;
};

} // namespace quillo
