/*
 * Looks for the cause of a failed copy by testing the card, the sources and the destinations as
 * they are now, along with the recorded output and errno. explain() returns at the first match, so
 * the order of its checks decides which cause the user reads when several hold. withDetail() then
 * appends the technical text.
 */
#include "core/TransferFailureCause.h"

#include "core/FileOps.h"
#include "core/FileSizeText.h"
#include "core/PathRules.h"
#include "core/VolumeFacts.h"

#include <QDir>
#include <QFileInfo>

#include <sys/statvfs.h>

#include <cerrno>
#include <unistd.h>

namespace quillo::TransferFailureCause {

namespace {

QString driveName(Drive drive)
{
    return drive == Drive::card ? QStringLiteral("The card") : QStringLiteral("The backup drive");
}

std::optional<qint64> freeBytes(const QString &folder)
{
    struct statvfs info;
    if (::statvfs(FileOps::encoded(folder).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for root, so this is what an ordinary user can still
    // write.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// Whether a line of the output or the copy's own error says the drive of `folder` ran out of
// room.
bool saysFull(const Facts &facts, const QString &folder)
{
    if (facts.error == ENOSPC || facts.error == EDQUOT)
        return true;
    for (const QString &line : facts.output) {
        if (!line.contains(QLatin1String("No space left on device")) &&
            !line.contains(QLatin1String("Disk quota exceeded")))
            continue;
        // The path is the text between the first two quotes: in 'write failed on "/mnt/a/x.wav":
        // No space left on device' it is /mnt/a/x.wav. Lines without a quoted path are skipped, as
        // they name no drive.
        const QStringList pieces = line.split(u'"');
        if (pieces.size() >= 3 && PathRules::isAtOrBelow(pieces[1], folder))
            return true;
    }
    return false;
}

bool cardIsGone(const Facts &facts)
{
    if (!facts.cardRoot.isEmpty() && !QFileInfo(facts.cardRoot).isDir())
        return true;
    if (!facts.confirmCard)
        return false;
    // Whatever confirmCard throws counts as the card being gone.
    try {
        facts.confirmCard();
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace

std::optional<QString> explain(const Facts &facts)
{
    if (cardIsGone(facts))
        return kCardGoneText;
    for (const QString &source : facts.sources) {
        if (!FileOps::itemExists(source))
            return kBackupGoneText;
    }
    for (const Destination &destination : facts.destinations) {
        const QString folder =
            VolumeFacts::nearestExistingFolder(QDir::cleanPath(destination.folder));
        const std::optional<qint64> free = freeBytes(folder);
        if (!free)
            continue;
        // With 500000 bytes free, a copy known to need 400000 is not full by this test, but one of
        // unknown size is, being under 1048576.
        const bool full =
            destination.bytesNeeded ? *free < *destination.bytesNeeded : *free < kNearlyFullBytes;
        if (full || saysFull(facts, destination.folder)) {
            QString text = driveName(destination.drive) + QStringLiteral(" is full: ") +
                           fileSizeText(*free) + QStringLiteral(" free");
            // Left out when only the output or errno reported a full drive and the space free now
            // would be enough.
            if (destination.bytesNeeded && *destination.bytesNeeded > *free)
                text += QStringLiteral(", ") + fileSizeText(*destination.bytesNeeded) +
                        QStringLiteral(" needed");
            return text + QStringLiteral(". Make room on it and try again.");
        }
    }
    // A second pass, so a full drive anywhere is reported before a folder that cannot be written.
    for (const Destination &destination : facts.destinations) {
        const QString folder =
            VolumeFacts::nearestExistingFolder(QDir::cleanPath(destination.folder));
        if (::access(FileOps::encoded(folder).constData(), W_OK) == 0)
            continue;
        if (errno == EROFS)
            return driveName(destination.drive) + QStringLiteral(" is read-only.");
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("Quillo may not write to ") + folder + u'.';
    }
    return std::nullopt;
}

QString withDetail(const QString &cause, const QString &detail)
{
    return detail.isEmpty() ? cause : cause + QStringLiteral(" (") + detail + u')';
}

} // namespace quillo::TransferFailureCause
