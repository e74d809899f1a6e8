#pragma once

#include <QWidget>

#include <memory>

namespace quillo {

class AppSettings;
class BrowseSessionViewModel;
class EditManifestStore;
class OperationLock;
struct VersionTrashRequest;

// The BROWSE tab's sidebar: the backup sets as trees of versions, pending edits and folders of
// this computer, and the sample sets. GUI thread.
class BrowseSidebar : public QWidget
{
    Q_OBJECT

public:
    // `settings`, `session` and `operationLock` must outlive the sidebar.
    BrowseSidebar(AppSettings &settings, BrowseSessionViewModel &session,
                  OperationLock &operationLock, std::shared_ptr<EditManifestStore> editStore,
                  QWidget *parent = nullptr);

    // Rows drop their secondary texts when the sidebar is narrower than a row needs.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

Q_SIGNALS:
    // A version row's "MOVE TO TRASH…" was chosen.
    void trashRequested(const VersionTrashRequest &request);
    // Adding a folder of this computer failed with this text.
    void macFolderFailed(const QString &error);
    void sidebarFocusChanged(bool focused);

private:
    AppSettings &m_settings;
    BrowseSessionViewModel &m_session;
    OperationLock &m_operationLock;
    std::shared_ptr<EditManifestStore> m_editStore;
    bool m_compact = false;
};

} // namespace quillo
