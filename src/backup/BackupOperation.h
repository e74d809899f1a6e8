#pragma once

#include "backup/AccessProblem.h"
#include "backup/BackupOperationError.h"
#include "core/SDCard.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quillo {

// One backup of a card from start to end, and the records that pass between the backup
// workflow, the run and its checks.
class BackupOperation
{
public:
    // Everything one backup run needs. A plain value the backup workflow builds from the card,
    // its selection and the settings.
    struct Request {
        SDCard card;       // the card; its mount path is the rsync source
        QString baseURL;   // the backup base folder, absolute; the set folder lies directly in it
        QString rsyncPath; // the rsync program for the version test and every run
        int keepCount = 0; // versions that rotation keeps
        QStringList selectedFolders; // top-level card folders of a selective backup
        QStringList selectedSongs;   // card-relative song paths of a selective backup
        bool selective = false;
        bool forceFullCopy = false; // no hard links to, no snapshot of, the previous version
        bool verify = false;        // compare staging and card by checksum before publishing
        // "retry": one more attempt after a failed verification; "abort": a failed run's
        // staging folder is deleted; anything else ("flag"): it stays with a failure marker.
        QString mismatchAction;
        bool rotate = false; // compare with the previous version and prune after publishing

        friend bool operator==(const Request &, const Request &) = default;
    };

    // The result of a successful run.
    struct Outcome {
        QString versionURL;             // the published version folder
        std::optional<QString> warning; // the run's warnings joined by " "; absent when none

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    // What a run reports to its progress handler besides log lines.
    struct ProgressEvent {
        enum class Kind {
            expectedBytes,    // the bytes the transfer is expected to move
            expectedFiles,    // the files the transfer is expected to move
            transferFinished, // copying is over; checking and publishing follow
        };

        Kind kind = Kind::transferFinished;
        std::optional<qint64> count; // the expected amount; absent when unknown

        static ProgressEvent expectedBytes(std::optional<qint64> bytes)
        {
            return {Kind::expectedBytes, bytes};
        }
        static ProgressEvent expectedFiles(std::optional<qint64> files)
        {
            return {Kind::expectedFiles, files};
        }
        static ProgressEvent transferFinished() { return {Kind::transferFinished, std::nullopt}; }

        friend bool operator==(const ProgressEvent &, const ProgressEvent &) = default;
    };
};

} // namespace quillo
