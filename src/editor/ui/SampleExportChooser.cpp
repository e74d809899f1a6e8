/*
 * Asks the user where an exported WAV goes and whether an existing file may be overwritten. Both
 * questions block until answered. Both hang on m_parent, a QPointer, so a parent widget that has
 * been destroyed leaves them without a parent instead of with a dangling one.
 */
#include "editor/ui/SampleExportChooser.h"

#include "design/components/KeyboardFocus.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace quillo {

QString SampleExportChooser::startFolder()
{
    // Qt may return an empty string here, or name a folder that does not exist, so both cases are
    // checked before the path is used.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

std::unique_ptr<QFileDialog> SampleExportChooser::makeDialog(QWidget *parent, const QString &title,
                                                             const QString &defaultName)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("WAV (*.wav)"));
    dialog->setDefaultSuffix(QStringLiteral("wav"));
    dialog->selectFile(defaultName);
    return dialog;
}

std::optional<QString> SampleExportChooser::chooseSavePath(const QString &title,
                                                           const QString &defaultName)
{
    const std::unique_ptr<QFileDialog> dialog = makeDialog(m_parent, title, defaultName);
    if (KeyboardFocus::runModal(*dialog) != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // An accepted dialog without a path counts as cancelled, so a returned value is never an empty
    // string.
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

bool SampleExportChooser::confirmReplace(const QString &path)
{
    // No is the default button, so pressing Enter straight away keeps the existing file.
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(m_parent, QFileInfo(path).fileName(),
                             QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                 .arg(QFileInfo(path).fileName()),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

} // namespace quillo
