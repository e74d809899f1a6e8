#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quillo {

// Why a copy between a card and the backup drive failed, in this app's words, from what can be
// seen once it has failed: the card gone or changed, a drive out of room, a folder that cannot
// be written. rsync's own lines stay the detail; this is what the user reads first. Used by
// every path that turns a failed copy into a message. Blocking (statvfs, the card check); any
// thread.
namespace TransferFailureCause {

enum class Drive { card, backupDrive };

// Where the copy wrote.
struct Destination {
    Drive drive;
    QString folder;                    // the top folder of the copy's writes there
    std::optional<qint64> bytesNeeded; // what it had to write there, when known
};

struct Facts {
    // Throws when the card is no longer mounted or no longer the same card; may be empty.
    std::function<void()> confirmCard;
    QString cardRoot; // where the card is mounted
    QList<Destination> destinations;
    // What the copy read from the backup drive (a version, a file of it); may be empty.
    QStringList sources;
    QStringList output; // what the copy printed (rsync's lines), may be empty
    int error = 0;      // the errno of a failed copy of our own, 0 for none
};

inline const QString kCardGoneText =
    QStringLiteral("The card was removed or changed during the copy. Reconnect it and try again.");

inline const QString kBackupGoneText =
    QStringLiteral("The backup was removed or its drive disconnected. Reconnect the drive and "
                   "try again.");

// Free space under which a drive counts as full when the copy's size is not known.
constexpr qint64 kNearlyFullBytes = 1024 * 1024;

// The first cause found, in this order: the card is gone or changed; a source is gone; a
// destination's drive is full (less free than the copy needed, less than kNearlyFullBytes when
// that is not known, or the output or `error` says so for a path on it); a destination folder
// is read-only or not writable for this user. Nothing when none is seen.
std::optional<QString> explain(const Facts &facts);

// `cause` and the detail in parentheses: "The card is full: … (rsync exit 11: rsync: …)".
QString withDetail(const QString &cause, const QString &detail);

} // namespace TransferFailureCause
} // namespace quillo
