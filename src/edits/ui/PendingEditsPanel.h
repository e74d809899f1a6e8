#pragma once

#include "core/BackupSet.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace quillo {

class AppSettings;
class BrowseSessionViewModel;
class EditManifestStore;
class LineText;

// The pane of one backup set's pending edits in the browse tab: "Pending Edits" with their
// number, the session's last pending-edits error, and one line per edit with its kind and
// target ("NOTHING STAGED" without any). It follows the session's published rows; the session
// reads them when the set's pending edits are chosen. GUI thread.
class PendingEditsPanel : public QWidget
{
    Q_OBJECT

public:
    // `session` must outlive the panel.
    PendingEditsPanel(BrowseSessionViewModel &session, BackupSet set,
                      std::shared_ptr<EditManifestStore> editStore, AppSettings &settings,
                      QWidget *parent = nullptr);

    const BackupSet &backupSet() const { return m_set; }
    const std::shared_ptr<EditManifestStore> &editStore() const { return m_editStore; }
    // What the panel shows now: the count, the error (empty when none) and the lines.
    QString countText() const;
    QString errorText() const;
    QStringList lineTexts() const;

private:
    void sync();

    BrowseSessionViewModel &m_session;
    BackupSet m_set;
    std::shared_ptr<EditManifestStore> m_editStore;
    LineText *m_count = nullptr;
    LineText *m_error = nullptr;
    QWidget *m_errorBox = nullptr;
    LineText *m_nothing = nullptr;
    QWidget *m_nothingBox = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QStringList m_lines;
};

} // namespace quillo
