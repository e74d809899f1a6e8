#pragma once

#include "core/SDCard.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <stop_token>

namespace quillo {

class AppSettings;
class CardRegistry;
struct CardState;

// The problem report: facts about the app, the system, rsync, the backup folder and one card,
// with the tails of the card's log and of the newest rsync run log, as Markdown and as the two
// links that carry it. Everything that leaves the app is masked by redact(). A plain value; the
// gathering is split in a GUI-thread part (models and settings) and a blocking part (child
// process and files) for a worker.
struct BugReport {
    static constexpr int kTailLines = 200;

    struct Snapshot {
        QString description;
        QString appVersion;
        QString appBuild;
        QString osVersion;
        QString architecture;
        QString rsyncPath;
        std::optional<QString> rsyncVersion;
        QString backupDirectory;
        std::optional<QString> cardVolumeName;
        std::optional<QString> cardKind;
        std::optional<QString> cardFilesystem;
        std::optional<QString> cardCapacity;
        std::optional<QString> cardContents;
        std::optional<QString> cardState;
        std::optional<QString> failureMessage;
        QStringList cardLogTail;
        std::optional<QString> rsyncLogName;
        QStringList logTail;
        QString homeDirectory;
        // Not part of the report: where the card is mounted, for readSystemFacts().
        QString cardMountPath;

        friend bool operator==(const Snapshot &, const Snapshot &) = default;

        // GUI thread, no I/O: the app, the settings and the card as the registry has it.
        static Snapshot gather(const QString &description, const std::optional<SDCard> &card,
                               const CardRegistry &cards, const AppSettings &settings);
        // Any thread, blocking: the rsync version line, the card volume's file system and
        // capacity and the newest log of `logsFolder`. Never fails; what cannot be had stays
        // absent.
        static void readSystemFacts(Snapshot &snapshot, const QString &logsFolder,
                                    std::stop_token stop = {});
    };

    Snapshot snapshot;

    // The report; `includeLogs` adds the card log and rsync log sections. Not masked.
    QString markdown(bool includeLogs) const;
    // "[version (build)] " and the first non-blank line of the description, masked.
    QString issueTitle() const;
    // The masked report without logs and the line asking to paste the full report.
    QString linkBody() const;
    // "issues/new" of `tracker` with title and body; nothing when `tracker` is empty or not a
    // URL. The first form uses the build's tracker address.
    std::optional<QUrl> newIssueURL() const;
    std::optional<QUrl> newIssueURL(const QString &tracker) const;
    // A mailto link to `address` with subject and body; nothing when `address` is empty. The
    // first form uses the build's mail address.
    std::optional<QUrl> mailURL() const;
    std::optional<QUrl> mailURL(const QString &address) const;
    // The masked full report with logs: what is shown and copied.
    QString fullReport() const;

    // Masks the home folder (to "~"), the login name in /media/<user>/ and /run/media/<user>/,
    // UUIDs (to "<uuid>") and the card suffixes of set folder names (to "_<id>").
    static QString redact(const QString &text, const QString &home);
    // As above with `user` as the login name (none masked when empty).
    static QString redact(const QString &text, const QString &home, const QString &user);

    // The state word of a card state ("IDLE" for none).
    static QString stateWord(const std::optional<CardState> &state);
    // The last `count` lines of `text`, after dropping empty lines at its end.
    static QStringList tail(const QString &text, int count = kTailLines);
    // The newest "rsync-*.log" of `folder` by the time stamp in its name, else by its
    // modification time; nothing when the folder cannot be listed or has none.
    static std::optional<QString> newestRsyncLog(const QString &folder);

    // The build's addresses: tracker, mail and the licence page; empty when not set.
    static QString trackerAddress();
    static QString mailAddress();
    static QString licensePageAddress();
};

} // namespace quillo
