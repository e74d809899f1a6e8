#pragma once

#include "browse/FileNode.h"
#include "core/ModelWorkers.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

class AppSettings;
class BackupVersionsInUse;

// Save a Copy of a browsed file: asks where, writes the copy off the GUI thread and keeps the
// outcome (running, the refusal or failure, the copy's path) until the shown place changes. The
// browse session makes and owns it and clears it when the location moves. GUI thread.
class BrowseSaveCopy : public QObject
{
    Q_OBJECT

public:
    // `settings` and `versionsInUse`, where the copied version is held, must outlive this.
    BrowseSaveCopy(const AppSettings &settings, BackupVersionsInUse &versionsInUse,
                   QObject *parent = nullptr);

    bool isSavingCopy() const { return m_isSavingCopy; }
    const std::optional<QString> &copyError() const { return m_copyError; }
    const std::optional<QString> &lastCopyURL() const { return m_lastCopyURL; }

    // Asks where to save a copy of a file named `name`: the chosen path, or nothing when the
    // user cancels. GUI thread.
    using SaveChooser = std::function<std::optional<QString>(const QString &name)>;
    // The shell sets its dialog; without one no copy is saved.
    void setSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }
    // Asks where to copy a file and writes the copy there off the GUI thread, holding the
    // version it comes from against the Trash meanwhile. A destination inside the backups is
    // refused. Nothing for a folder or while a copy runs.
    void saveCopy(const FileNode &node);
    // Shows the last copy in the file manager; nothing without one. When nothing could open
    // it, the copy error says so.
    void revealLastCopy();
    // Forgets the last copy and its error; a running copy still reports its end.
    void clearCopyState();

Q_SIGNALS:
    // isSavingCopy, copyError or lastCopyURL.
    void copyStateChanged();

private:
    const AppSettings &m_settings;
    BackupVersionsInUse &m_versionsInUse;
    SaveChooser m_saveChooser;
    bool m_isSavingCopy = false;
    std::optional<QString> m_copyError;
    std::optional<QString> m_lastCopyURL;

    ModelWorkers m_workers{this};
};

} // namespace quillo
