/*
 * Runs an rsync program with "--version" and turns the printed text into a version number, an
 * optional checksum name or a single line for display. probe() checks the file, runs it and hands
 * the output to parse(). rsyncVersionLine() shares the run but skips the file check and the
 * parsing. A run that throws or exits non-zero leaves a debug log entry and gives an empty
 * optional.
 */
#include "core/RsyncBinaryInfo.h"

#include "core/Log.h"
#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"

#include <QRegularExpression>

namespace quillo {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The lines of `text`, split at every line break (CR LF counts as one).
QList<QStringView> lines(QStringView text)
{
    // The views point into the caller's text, which must outlive the list. A final line break
    // yields a last empty line: "a\r\nb\n" gives "a", "b" and "".
    QList<QStringView> result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        result.append(text.sliced(start, i - start));
        // Without this skip the LF of a CR LF pair would end an extra empty line, and parse()
        // would find a blank line below the checksum heading.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    result.append(text.sliced(start));
    return result;
}

// The first whitespace-separated word of `line`, or nothing.
std::optional<QString> firstWord(QStringView line)
{
    qsizetype begin = 0;
    while (begin < line.size() && line[begin].isSpace())
        ++begin;
    qsizetype end = begin;
    while (end < line.size() && !line[end].isSpace())
        ++end;
    if (end == begin)
        return std::nullopt;
    return line.sliced(begin, end - begin).toString();
}

// Runs `path --version`; the output of a run that exited with 0, else nothing.
std::optional<QString> versionOutput(const QString &path, std::stop_token stop)
{
    try {
        ProcessRunner::Result result =
            ProcessRunner::shared().run(path, {QStringLiteral("--version")}, std::move(stop));
        if (result.status == 0)
            return std::move(result.output);
        qCDebug(lcCore) << "rsync --version:" << path << "exited with status" << result.status;
    } catch (const std::exception &e) {
        qCDebug(lcCore) << "rsync --version:" << path << e.what();
    }
    return std::nullopt;
}

} // namespace

QString RsyncBinaryInfo::summary() const
{
    QString text = QStringLiteral("rsync ") + version;
    if (checksum)
        text += QStringLiteral(" \u00B7 checksums ") + *checksum;
    return text;
}

std::optional<RsyncBinaryInfo> RsyncBinaryInfo::parse(const QString &output)
{
    static const QRegularExpression versionLine(
        QStringLiteral(R"(rsync\s+version\s+v?(\d+(?:\.\d+)+))"));
    const QRegularExpressionMatch match = versionLine.match(output);
    if (!match.hasMatch())
        return std::nullopt;

    RsyncBinaryInfo info{match.captured(1), std::nullopt};
    const QList<QStringView> all = lines(output);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The names are read from the line below the heading: of "  xxh128 xxh3 md5" the first
        // word, "xxh128", is kept. If that line is missing or blank, the checksum stays empty and
        // the version is still returned.
        if (all[i].trimmed().startsWith(QLatin1String("Checksum list:"))) {
            if (i + 1 < all.size())
                info.checksum = firstWord(all[i + 1]);
            break;
        }
    }
    return info;
}

std::optional<RsyncBinaryInfo> RsyncBinaryInfo::probe(const QString &path, std::stop_token stop)
{
    if (!isExecutableFile(path))
        return std::nullopt;
    const std::optional<QString> output = versionOutput(path, std::move(stop));
    if (!output)
        return std::nullopt;
    return parse(*output);
}

std::optional<QString> rsyncVersionLine(const QString &path, std::stop_token stop)
{
    const std::optional<QString> output = versionOutput(path, std::move(stop));
    if (!output)
        return std::nullopt;
    // `output` must stay alive while its views are read; toString() makes the copy that outlives
    // it.
    for (QStringView line : lines(*output)) {
        if (!line.isEmpty())
            return line.toString();
    }
    return std::nullopt;
}

} // namespace quillo
