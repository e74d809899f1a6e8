/*
 * Asks for a folder in a blocking panel and writes it to the settings only after a confirmed,
 * non-empty choice.
 */
#include "app/BackupFolderChooser.h"

#include "core/AppSettings.h"
#include "design/components/KeyboardFocus.h"

#include <QFileDialog>

namespace quillo {

bool chooseBackupFolder(AppSettings &settings, QWidget *parent)
{
    QFileDialog panel(parent, QStringLiteral("Select where M8 backups should be stored"),
                      settings.backupBaseURL());
    panel.setObjectName(QStringLiteral("backupFolderChooser"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose Backup Folder"));
    // Without a parent there is no window to block, so the panel blocks the whole application.
    panel.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (KeyboardFocus::runModal(panel) != QDialog::Accepted)
        return false;
    const QStringList chosen = panel.selectedFiles();
    // An empty selection counts as cancelling, which keeps an empty path out of the settings.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    settings.setBackupBaseDirPath(chosen.first());
    return true;
}

} // namespace quillo
