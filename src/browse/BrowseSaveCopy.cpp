/*
 * Runs one copy at a time from the chooser to the published outcome. The GUI thread asks for the
 * destination and raises the running flag, a worker checks the destination, holds the source's
 * version and writes, and one of two callbacks lowers the flag and stores the path or the error.
 * The state is cleared before each new question, so an old outcome does not stand beside a new
 * copy.
 */
#include "browse/BrowseSaveCopy.h"

#include "backup/BackupRepository.h"
#include "backup/BackupVersionsInUse.h"
#include "core/AppSettings.h"
#include "core/AtomicFileExport.h"
#include "core/ErrorText.h"
#include "core/UserFacingError.h"
#include "platform/FileManager.h"

#include <QFileInfo>
#include <QPointer>

#include <system_error>

namespace quillo {

namespace {

// The destination's refusal, or nothing once the copy is written. Blocking.
std::optional<QString> writeCopy(const QString &source, const QString &destination,
                                 const QString &base, BackupVersionsInUse &versionsInUse,
                                 std::stop_token stop)
{
    // Tested before the version is held or a file is written, so a refusal leaves nothing to undo.
    if (std::optional<QString> refusal = destinationInsideBackupsMessage(destination, base))
        return refusal;
    std::optional<BackupVersionsInUse::Use> lease;
    // A source outside every version folder gets no lease, and the releases below are then
    // skipped.
    if (const std::optional<QString> version =
            BackupRepository::versionFolderContaining(source, base))
        lease = versionsInUse.acquire(*version);
    try {
        AtomicFileExport::exportFile(
            source, destination,
            [&](const QString &temporary) { AtomicFileExport::copyItem(temporary, source, stop); },
            stop);
    } catch (...) {
        // Releases on failure too; otherwise the version would stay marked as in use after a
        // failed or stopped copy.
        if (lease)
            versionsInUse.release(*lease);
        throw;
    }
    if (lease)
        versionsInUse.release(*lease);
    return std::nullopt;
}

} // namespace

BrowseSaveCopy::BrowseSaveCopy(const AppSettings &settings, BackupVersionsInUse &versionsInUse,
                               QObject *parent)
    : QObject(parent), m_settings(settings), m_versionsInUse(versionsInUse)
{}

void BrowseSaveCopy::saveCopy(const FileNode &node)
{
    if (m_isSavingCopy || node.isDirectory)
        return;
    // Done before the chooser opens, so cancelling it also removes the message of the previous
    // copy.
    clearCopyState();
    const std::optional<QString> destination =
        m_saveChooser ? m_saveChooser(node.name) : std::nullopt;
    if (!destination || destination->isEmpty())
        return;
    m_isSavingCopy = true;
    Q_EMIT copyStateChanged();
    m_workers.run(
        [source = node.url, destination = *destination, base = m_settings.backupBaseURL(),
         versionsInUse = &m_versionsInUse](std::stop_token stop) {
            return writeCopy(source, destination, base, *versionsInUse, stop);
        },
        [this, destination = *destination](const std::optional<QString> &refusal) {
            // Both callbacks must lower the flag, or every later saveCopy would return at its
            // first test.
            m_isSavingCopy = false;
            m_copyError = refusal;
            if (!refusal)
                m_lastCopyURL = destination;
            Q_EMIT copyStateChanged();
        },
        [this, destination = *destination](std::exception_ptr error) {
            QString text;
            // The order of the handlers matters: std::system_error derives from std::exception, so
            // the general handler placed first would catch it and show the raw text.
            try {
                std::rethrow_exception(error);
            } catch (const UserFacingError &failure) {
                text = failure.text();
            } catch (const std::system_error &failure) {
                // The system's error names the hidden temporary file: the user chose a folder.
                text =
                    folderWriteFailureText(QFileInfo(destination).absolutePath(), failure.code()) +
                    u'.';
            } catch (const std::exception &failure) {
                text = QString::fromUtf8(failure.what());
            }
            m_isSavingCopy = false;
            m_copyError = QStringLiteral("Copy failed: ") + text;
            Q_EMIT copyStateChanged();
        });
}

void BrowseSaveCopy::revealLastCopy()
{
    if (!m_lastCopyURL)
        return;
    const QString url = *m_lastCopyURL;
    // The callback may come late. The QPointer is null if this object has gone by then, and the
    // path comparison drops the message when the state was cleared or a later copy has taken its
    // place.
    revealInFolder(url, [self = QPointer<BrowseSaveCopy>(this), url] {
        if (!self || self->m_lastCopyURL != url)
            return;
        self->m_copyError = noFileManagerText(url);
        Q_EMIT self->copyStateChanged();
    });
}

void BrowseSaveCopy::clearCopyState()
{
    if (!m_copyError && !m_lastCopyURL)
        return;
    m_copyError.reset();
    m_lastCopyURL.reset();
    Q_EMIT copyStateChanged();
}

} // namespace quillo
