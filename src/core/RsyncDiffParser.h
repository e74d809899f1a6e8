#pragma once

#include "core/FileDiff.h"
#include "core/RsyncVersion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace quillo {

// The versioned parse refuses the output of an rsync whose class is unsupported.
class RsyncParseError : public std::exception
{
public:
    enum class Kind { unsupportedVersion };

    static RsyncParseError unsupportedVersion(const QString &raw);

    Kind kind() const { return m_kind; }
    // The unsupported version's raw text.
    const QString &raw() const { return m_raw; }
    // The case and its value written out: unsupportedVersion(raw: "…").
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    RsyncParseError(Kind kind, QString raw);

    Kind m_kind;
    QString m_raw;
    QByteArray m_what;
};

// Reads rsync's output lines: itemized changes (from runs with
// "--out-format=%i\t%n"), paths kept because the receiver's copy is newer, and
// the count of regular files transferred. Pure functions; any thread.
namespace RsyncDiffParser {

// One record per recognised itemize or deletion line, in line order; every other
// line is skipped. Directories (paths ending in "/") only with `includeDirectories`.
QList<FileDiff> parse(const QStringList &lines, bool includeDirectories);

// As above; throws RsyncParseError for an unsupported version before reading any line.
QList<FileDiff> parse(const QStringList &lines, const RsyncVersion &version,
                      bool includeDirectories);

// The paths a "-u --info=skip1" run reported with " is newer", in line order.
QStringList relevantLines(const QStringList &lines);

// The number on the last "Number of regular files transferred: " line, thousands
// separators dropped; nothing when there is none or it is unreadable.
std::optional<qint64> regularFilesTransferred(const QStringList &lines);

} // namespace RsyncDiffParser

} // namespace quillo
