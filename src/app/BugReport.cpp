/*
 * Collects facts about the application, a card and the logs, and turns them into a Markdown
 * report, an issue link and a mail link. Snapshot::gather() copies what the live objects know,
 * readSystemFacts() adds what has to be read from the system, and markdown() renders the result.
 * Facts that could not be found stay empty and are written as "unknown" or left out. markdown()
 * returns raw text, so fullReport(), issueTitle() and linkBody() pass what they take from the
 * snapshot's texts through redact().
 */
#include "app/BugReport.h"

#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/AppVersion.h"
#include "core/FileSizeText.h"
#include "core/RsyncBinaryInfo.h"
#include "core/RsyncLogStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QSysInfo>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace quillo {

namespace {

const QString kNoDescription = QStringLiteral("(no description)");
const QString kPasteBelow = QStringLiteral(
    "Full report (including logs) is in the clipboard \u2014 paste it below this line.");

// Every line break, a CR LF pair counting as one.
const QRegularExpression &lineBreaks()
{
    // The CR LF pair stands first in the alternation. Were the single characters tried first, the
    // pair would match twice and leave an empty line in between.
    static const QRegularExpression pattern(
        QStringLiteral("\\r\\n|[\\n\\r\\x0B\\x0C\\x{85}\\x{2028}\\x{2029}]"));
    return pattern;
}

const QRegularExpression &uuidPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    return pattern;
}

// Matches an underscore and exactly eight hex digits that follow a non-space character.
// "Live_1A2B3C4D" matches from the underscore on, while "Live_1A2B3C4D5" does not, because a ninth
// hex digit follows.
const QRegularExpression &setSuffixPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<=\\S)_[0-9A-Fa-f]{8}(?![0-9A-Fa-f])"));
    return pattern;
}

// The password database is asked first; the USER variable, which the environment may change or
// lack, is only the fallback.
QString loginName()
{
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QStringList lastLines(const QStringList &lines, int count)
{
    // Five lines with a count of 3 give mid(2), which is the last three.
    return lines.size() <= count ? lines : lines.mid(lines.size() - count);
}

// The query "key=value&…" with everything but the unreserved characters percent-encoded, so
// "+" reads "%2B" and a space "%20".
QByteArray encodedQuery(std::initializer_list<std::pair<const char *, QString>> items)
{
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += key;
        query += '=';
        // An "&" or "=" inside a value is encoded as well, so a description cannot break the query
        // into extra pairs.
        query += QUrl::toPercentEncoding(value);
    }
    return query.replace("+", "%2B");
}

// Turns an empty text into nullopt, so that the value_or() fallbacks take effect for it.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Copies values out of the registry and the settings, so readSystemFacts() can work on the
// snapshot alone. Without a card the card fields stay empty, and markdown() then leaves out the
// card's sections.
BugReport::Snapshot BugReport::Snapshot::gather(const QString &description,
                                                const std::optional<SDCard> &card,
                                                const CardRegistry &cards,
                                                const AppSettings &settings)
{
    Snapshot s;
    s.description = description;
    s.appVersion = nonEmpty(appVersionString()).value_or(QStringLiteral("?"));
    s.appBuild = nonEmpty(QStringLiteral(QUILLO_GIT_COMMIT)).value_or(QStringLiteral("?"));
    s.osVersion = QSysInfo::prettyProductName();
    s.architecture = QSysInfo::buildCpuArchitecture();
    s.rsyncPath = settings.rsyncPath();
    s.backupDirectory = settings.backupBaseURL();
    s.homeDirectory = QDir::homePath();
    if (card) {
        s.cardMountPath = card->mountPath;
        s.cardVolumeName = card->volumeName;
        s.cardKind = card->kind == SDCard::Kind::m8 ? QStringLiteral("M8 card")
                                                    : QStringLiteral("Other card");
        const QString &id = card->diskUtilUUID;
        // A card may have no session yet. Its state then reads "IDLE" and its contents "not
        // scanned".
        const CardSession *session = cards.findSession(id);
        if (session && session->contentSummary())
            s.cardContents = session->contentSummary()->formatted();
        const std::optional<CardState> known =
            session ? session->storedState() : std::optional<CardState>();
        s.cardState = stateWord(known);
        // stateWord() gives only "FAILED" for this kind, so the message is kept apart and gets its
        // own "Error" line.
        if (known && known->kind == CardState::Kind::failed)
            s.failureMessage = known->message;
        if (session && session->log())
            s.cardLogTail = lastLines(*session->log(), kTailLines);
    }
    return s;
}

// Fills in the facts that need a process, the mounted volume or a log file, without touching the
// registry or the settings. Each part stands alone: one that fails leaves its fields empty and the
// others still run.
void BugReport::Snapshot::readSystemFacts(Snapshot &snapshot, const QString &logsFolder,
                                          std::stop_token stop)
{
    if (!snapshot.rsyncPath.isEmpty())
        snapshot.rsyncVersion = rsyncVersionLine(snapshot.rsyncPath, stop);
    if (snapshot.cardVolumeName && !snapshot.cardMountPath.isEmpty()) {
        const QStorageInfo volume(snapshot.cardMountPath);
        if (volume.isValid() && volume.isReady()) {
            snapshot.cardFilesystem = nonEmpty(QString::fromUtf8(volume.fileSystemType()));
            if (volume.bytesTotal() > 0)
                snapshot.cardCapacity = fileSizeText(volume.bytesTotal());
        }
    }
    if (const auto log = newestRsyncLog(logsFolder)) {
        snapshot.rsyncLogName = QFileInfo(*log).fileName();
        QFile file(*log);
        if (file.open(QIODevice::ReadOnly)) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(file.readAll());
            // The decoding happens when the QString is built, so hasError() has an answer only
            // after that. A log that is not valid UTF-8 is left out entirely, and with an empty
            // tail markdown() writes no rsync section even though the name is set.
            if (!decoder.hasError())
                snapshot.logTail = tail(text);
        }
    }
}

QString BugReport::stateWord(const std::optional<CardState> &state)
{
    if (!state)
        return QStringLiteral("IDLE");
    switch (state->kind) {
    case CardState::Kind::success:
        return QStringLiteral("SUCCESS \u2014 ") + state->message;
    case CardState::Kind::failed:
        return QStringLiteral("FAILED");
    case CardState::Kind::cancelled:
        return QStringLiteral("CANCELLED");
    case CardState::Kind::autoBackupCountdown:
        return QStringLiteral("AUTO-BACKUP COUNTDOWN");
    case CardState::Kind::idle:
        return QStringLiteral("IDLE");
    case CardState::Kind::confirming:
        return QStringLiteral("CONFIRMING");
    case CardState::Kind::running:
        return QStringLiteral("RUNNING");
    }
    // Reached only by a value outside the enumerators, as every case above returns.
    return QStringLiteral("IDLE");
}

QStringList BugReport::tail(const QString &text, int count)
{
    QStringList lines = text.split(lineBreaks());
    // Empty lines at the end are dropped before counting, so they use up none of the places. For
    // "a", "b" and two empty lines, a count of 1 gives "b"; empty lines further up are kept.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lastLines(lines, count);
}

// Picks the log with the greatest time key. The key is the stamp in the file name where there is
// one, otherwise the modification time in the form RsyncLogStore::fileTimestamp() gives it.
std::optional<QString> BugReport::newestRsyncLog(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return std::nullopt;
    std::optional<QString> newest;
    QString newestKey;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(QLatin1String("rsync-")) || !name.endsWith(QLatin1String(".log")))
            continue;
        // The prefix has 6 characters and the suffix 4, so the middle is the size less 10. Both
        // were checked above and cannot overlap, so the length is never negative. A stamp has 19
        // characters, digits and dashes only, as in "nnnn-nn-nn-nn-nn-nn".
        QString key = name.mid(6, name.size() - 10);
        const bool stamped = key.size() == 19 && std::all_of(key.cbegin(), key.cend(), [](QChar c) {
                                 return c.isNumber() || c == u'-';
                             });
        if (!stamped) {
            const QDateTime modified = entry.lastModified();
            // UTC keeps these keys independent of the local time zone. A file without a valid
            // modification time is dated to year 1 instead.
            key = RsyncLogStore::fileTimestamp(
                modified.isValid() ? modified.toUTC()
                                   : QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
        }
        // Keys are compared as text. The comparison is strict and the entries come sorted by name,
        // so of two equal keys the first name wins.
        if (!newest || key > newestKey) {
            newest = entry.absoluteFilePath();
            newestKey = key;
        }
    }
    return newest;
}

// Writes the sections in a fixed order, leaving out those without facts. The text still holds the
// home path and identifiers, so callers redact it before it goes anywhere.
QString BugReport::markdown(bool includeLogs) const
{
    const Snapshot &s = snapshot;
    const QString fence = QStringLiteral("```\n");
    QString text = QStringLiteral("# Quillo Bug Report\n\n## What happened\n\n");
    const QString description = s.description.trimmed();
    text += (description.isEmpty() ? kNoDescription : description) + QStringLiteral("\n\n");
    text += QStringLiteral("## App\n\n");
    text += QStringLiteral("- Version: %1 (%2)\n").arg(s.appVersion, s.appBuild);
    text += QStringLiteral("- OS: ") + s.osVersion + u'\n';
    text += QStringLiteral("- Architecture: ") + s.architecture + u'\n';
    text += QStringLiteral("- rsync: ") + s.rsyncPath + u'\n';
    text += QStringLiteral("- rsync version: ") +
            s.rsyncVersion.value_or(QStringLiteral("unknown")) + u'\n';
    text += QStringLiteral("- Backup directory: ") + s.backupDirectory + QStringLiteral("\n\n");
    // The volume name decides whether there is a card section at all; the other card facts only
    // fill its lines.
    if (s.cardVolumeName) {
        text += QStringLiteral("## Card\n\n");
        text += QStringLiteral("- Volume: ") + *s.cardVolumeName + u'\n';
        if (s.cardKind)
            text += QStringLiteral("- Kind: ") + *s.cardKind + u'\n';
        text += QStringLiteral("- Filesystem: ") +
                s.cardFilesystem.value_or(QStringLiteral("unknown")) + u'\n';
        text += QStringLiteral("- Capacity: ") +
                s.cardCapacity.value_or(QStringLiteral("unknown")) + u'\n';
        text += QStringLiteral("- Contents: ") +
                s.cardContents.value_or(QStringLiteral("not scanned")) + QStringLiteral("\n\n");
    }
    if (s.cardState || s.failureMessage) {
        text += QStringLiteral("## Last operation\n\n");
        if (s.cardState)
            text += QStringLiteral("- State: ") + *s.cardState + u'\n';
        if (s.failureMessage)
            text += QStringLiteral("- Error: ") + *s.failureMessage + u'\n';
        text += u'\n';
    }
    if (includeLogs && !s.cardLogTail.isEmpty()) {
        // The heading states the real number of lines: a log of 12 lines reads "last 12 lines"
        // even when more were allowed.
        text += QStringLiteral("## Card log (last %1 lines)\n\n").arg(s.cardLogTail.size());
        text += fence + s.cardLogTail.join(u'\n') + u'\n' + fence + u'\n';
    }
    if (includeLogs && !s.logTail.isEmpty()) {
        text += QStringLiteral("## rsync log (%1, last %2 lines)\n\n")
                    .arg(s.rsyncLogName.value_or(QStringLiteral("unknown")))
                    .arg(s.logTail.size());
        text += fence + s.logTail.join(u'\n') + u'\n' + fence;
    }
    return text;
}

QString BugReport::fullReport() const
{
    // Redaction runs over the finished text, so paths inside the log lines are covered as well as
    // those in the fields.
    return redact(markdown(true), snapshot.homeDirectory);
}

// Uses the first line of the description that holds more than spaces and tabs, trimmed at both
// ends. An empty line followed by "  Backup stops " gives "Backup stops" after the version prefix;
// with no such line the title says "Bug report".
QString BugReport::issueTitle() const
{
    QString line = QStringLiteral("Bug report");
    for (const QString &candidate : snapshot.description.split(lineBreaks())) {
        qsizetype begin = 0;
        qsizetype end = candidate.size();
        while (begin < end && (candidate[begin] == u' ' || candidate[begin] == u'\t'))
            ++begin;
        while (end > begin && (candidate[end - 1] == u' ' || candidate[end - 1] == u'\t'))
            --end;
        if (begin < end) {
            line = candidate.mid(begin, end - begin);
            break;
        }
    }
    return QStringLiteral("[%1 (%2)] ").arg(snapshot.appVersion, snapshot.appBuild) +
           redact(line, snapshot.homeDirectory);
}

// Carries the report without its logs and ends with the line that points to the clipboard, where
// the full text is expected to be.
QString BugReport::linkBody() const
{
    return redact(markdown(false), snapshot.homeDirectory) + QStringLiteral("\n\n") + kPasteBelow +
           u'\n';
}

std::optional<QUrl> BugReport::newIssueURL() const
{
    return newIssueURL(trackerAddress());
}

std::optional<QUrl> BugReport::newIssueURL(const QString &tracker) const
{
    QUrl url(tracker, QUrl::StrictMode);
    // An address without a scheme or a host, such as a bare path, gives no link.
    if (tracker.isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    QString path = url.path();
    // The slash is added only where it is missing, so "/group/app" and "/group/app/" both lead to
    // "/group/app/issues/new".
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("issues/new"));
    // The query is already percent-encoded plain ASCII, so Latin-1 loses nothing. Strict mode
    // takes it as it stands instead of repairing it, and a malformed one makes the URL invalid,
    // which gives nullopt below.
    url.setQuery(QString::fromLatin1(encodedQuery({{"title", issueTitle()}, {"body", linkBody()}})),
                 QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

std::optional<QUrl> BugReport::mailURL() const
{
    return mailURL(mailAddress());
}

std::optional<QUrl> BugReport::mailURL(const QString &address) const
{
    if (address.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address is the path of a mailto URL. Strict mode does not correct a malformed one, so
    // the validity check at the end can refuse it.
    url.setPath(address, QUrl::StrictMode);
    url.setQuery(
        QString::fromLatin1(encodedQuery({{"subject", issueTitle()}, {"body", linkBody()}})),
        QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

QString BugReport::redact(const QString &text, const QString &home)
{
    return redact(text, home, loginName());
}

// Replaces the home folder, the login name in media mounts, UUIDs and set suffixes with
// placeholders. With the home "/home/me", the text "/home/me/Backups" becomes "~/Backups".
QString BugReport::redact(const QString &text, const QString &home, const QString &user)
{
    QString result = text;
    QString root = home;
    if (root.endsWith(u'/'))
        root.chop(1);
    // The trailing slash is gone by now, so a home of "/" has become empty. It is skipped because
    // replacing an empty text would put a "~" around every character.
    if (!root.isEmpty())
        result.replace(root, QStringLiteral("~"));
    // Removable media mount under the login name; "/run/media/<user>/" contains this too.
    if (!user.isEmpty())
        result.replace(QStringLiteral("/media/") + user + u'/', QStringLiteral("/media/~/"));
    // Whole UUIDs go before the suffixes. For one that follows an underscore, the suffix pattern
    // would take its first eight digits, and the rest would no longer match as a UUID.
    if (uuidPattern().isValid())
        result.replace(uuidPattern(), QStringLiteral("<uuid>"));
    if (setSuffixPattern().isValid())
        result.replace(setSuffixPattern(), QStringLiteral("_<id>"));
    return result;
}

// Fixed when the program is compiled. newIssueURL() checks it before use, so an unusable value
// means no link rather than a broken one.
QString BugReport::trackerAddress()
{
    return QStringLiteral(QUILLO_REPORT_TRACKER_URL);
}

// Also a compile-time value; mailURL() gives nullopt when it is empty.
QString BugReport::mailAddress()
{
    return QStringLiteral(QUILLO_REPORT_MAIL);
}

QString BugReport::licensePageAddress()
{
    return QStringLiteral(QUILLO_LICENSE_PAGE_URL);
}

} // namespace quillo
