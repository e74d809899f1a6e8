/*
 * Finds the helper programs, builds their streaming command lines and runs them. For a stream, one
 * makeStreamTransport picks the kind from the file name, and the overload that takes a kind gives
 * the helper's path and arguments to a ChipHelperTransport. One-shot runs go through runHelper,
 * which blocks and turns a failed launch, a time or output overrun, or a non-zero status into a
 * logged Failure. Helpers are searched for again on each use, so the only state kept is the folder
 * list and the clock for time caps.
 */
#include "chip/ChipTuneService.h"

#include "audio/ChipHelperTransport.h"
#include "chip/Log.h"
#include "core/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillo {

ChipTuneService::ChipTuneService() : ChipTuneService(defaultHelperFolders())
{}

ChipTuneService::ChipTuneService(QStringList helperFolders)
    : m_helperFolders(std::move(helperFolders))
{}

QStringList ChipTuneService::defaultHelperFolders()
{
    // Without an application object, the running executable's folder is still the one.
    const QString appFolder = QCoreApplication::instance()
                                  ? QCoreApplication::applicationDirPath()
                                  : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // For an executable in /opt/app/bin the second folder is /opt/app/libexec/quillo. The order
    // matters, as findHelperNamed takes the first match.
    return {appFolder, QDir::cleanPath(appFolder + QStringLiteral("/../libexec/quillo"))};
}

QString ChipTuneService::helperName(ChipTuneKind kind)
{
    switch (kind) {
    case ChipTuneKind::sid:
        return QStringLiteral("quillo-sid");
    case ChipTuneKind::tfmx:
        return QStringLiteral("quillo-tfmx");
    case ChipTuneKind::module:
        return QStringLiteral("quillo-render");
    }
    return {};
}

QStringList ChipTuneService::streamArguments(ChipTuneKind kind, const QString &path,
                                             const ChipPreviewSettings &settings)
{
    const QString rate = QStringLiteral("44100");
    switch (kind) {
    case ChipTuneKind::sid:
        return {QStringLiteral("stream"),
                path,
                rate,
                QStringLiteral("1"),
                QStringLiteral("--song"),
                QString::number(std::max(settings.song, 1)),
                QStringLiteral("--model"),
                rawValue(settings.model)};
    case ChipTuneKind::tfmx:
        return {QStringLiteral("stream"),
                path,
                rate,
                QStringLiteral("2"),
                QStringLiteral("--song"),
                QString::number(settings.song)};
    case ChipTuneKind::module:
        // A module stream takes nothing from the settings, so a song chosen there has no effect.
        return {QStringLiteral("stream"), path, rate, QStringLiteral("2")};
    }
    return {};
}

std::optional<QString> ChipTuneService::findHelper(ChipTuneKind kind) const
{
    return findHelperNamed(helperName(kind));
}

std::optional<QString> ChipTuneService::findHelperNamed(const QString &name) const
{
    for (const QString &folder : m_helperFolders) {
        const QFileInfo helper(QDir(folder).filePath(name));
        // A folder, or a file without execute permission, is passed over and the search goes on to
        // the next folder.
        if (helper.isFile() && helper.isExecutable())
            return helper.absoluteFilePath();
    }
    return std::nullopt;
}

std::shared_ptr<ChipStreamTransport>
ChipTuneService::makeStreamTransport(ChipTuneKind kind, const QString &path,
                                     const ChipPreviewSettings &settings) const
{
    // A relative path could pass for an option of the helper.
    if (!QDir::isAbsolutePath(path))
        throw std::invalid_argument("chip tune paths are absolute");
    return std::make_shared<ChipHelperTransport>(requireHelper(kind),
                                                 streamArguments(kind, path, settings));
}

std::shared_ptr<ChipStreamTransport>
ChipTuneService::makeStreamTransport(const QString &path, std::optional<int> song) const
{
    // The order of the tests decides: SID by suffix, then TFMX by name, and whatever is left is
    // treated as a module without asking moduleFormat. For a module the song is dropped.
    const QFileInfo file(path);
    if (file.suffix().toLower() == QLatin1String("sid"))
        return sidStreamTransport(path, song);
    if (isTFMXName(file.fileName()))
        return tfmxStreamTransport(path, song.value_or(1));
    return makeStreamTransport(ChipTuneKind::module, path, {});
}

QString ChipTuneService::requireHelper(ChipTuneKind kind) const
{
    std::optional<QString> helper = findHelper(kind);
    if (!helper)
        throw Failure(helperName(kind).toUpper() + QStringLiteral(" IS MISSING FROM THE APP"));
    return std::move(*helper);
}

std::optional<QString> ChipTuneService::lastErrorLine(const QByteArray &errors)
{
    // Invalid bytes read as U+FFFD; CR LF is one break and empty lines go.
    const QString text = QString::fromUtf8(errors);
    // Besides line feed and carriage return, this takes in vertical tab, form feed, next line and
    // the Unicode line and paragraph separators.
    const auto isBreak = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x85 || u == 0x2028 ||
               u == 0x2029;
    };
    // Works backwards from the end. For "bad file" followed by CR LF CR LF, end drops from 12 to
    // 8, start runs down to 0 and "bad file" is returned. Text made only of breaks brings end to 0
    // and gives nothing.
    qsizetype end = text.size();
    while (end > 0) {
        while (end > 0 && isBreak(text.at(end - 1)))
            --end;
        qsizetype start = end;
        while (start > 0 && !isBreak(text.at(start - 1)))
            --start;
        if (start < end)
            return text.mid(start, end - start);
        end = start;
    }
    return std::nullopt;
}

QByteArray ChipTuneService::runHelper(const QString &executable, const QStringList &arguments,
                                      qsizetype outputCap, double timeoutSeconds,
                                      const CapClock &clock)
{
    ProcessRunner::CappedOptions options;
    options.outputCap = outputCap;
    // A negative timeout counts as 0, and the result is rounded to whole milliseconds, so 0.25
    // becomes 250.
    options.timeout = std::chrono::milliseconds(std::llround(std::max(timeoutSeconds, 0.0) * 1000));
    options.clock = clock;
    // Logs the reason and returns the Failure for the caller to throw, so the detail goes to the
    // log and the short text to the user.
    const auto failed = [&executable](const QString &text, const QString &why) {
        qCWarning(lcChip).noquote() << QFileInfo(executable).fileName() << "failed:" << why;
        return Failure(text);
    };
    ProcessRunner::CappedResult result;
    try {
        result = ProcessRunner::shared().runCapped(executable, arguments, options);
    } catch (const ProcessRunner::LaunchError &error) {
        throw failed(QStringLiteral("COULD NOT START THE HELPER"), QString::fromUtf8(error.what()));
    }
    // How the run ended is judged first; the status is looked at only when the process exited
    // within its limits.
    switch (result.end) {
    case ProcessRunner::CappedResult::End::timedOut:
        throw failed(QStringLiteral("TOOK TOO LONG"), QStringLiteral("timed out"));
    case ProcessRunner::CappedResult::End::overflowed:
        throw failed(QStringLiteral("TOO MUCH OUTPUT"), QStringLiteral("too much output"));
    case ProcessRunner::CappedResult::End::exited:
        break;
    }
    if (result.status != 0) {
        // With status 3 and a last error line of "bad file", the user sees "bad file" and the log
        // has "status 3: bad file".
        const std::optional<QString> last = lastErrorLine(result.errors);
        throw failed(last.value_or(QStringLiteral("THE HELPER FAILED")),
                     QStringLiteral("status %1: %2")
                         .arg(result.status)
                         .arg(last.value_or(QStringLiteral("no error text"))));
    }
    return result.output;
}

QByteArray ChipTuneService::runRenderHelper(const QStringList &arguments, qsizetype outputCap,
                                            double timeoutSeconds) const
{
    return runHelper(requireHelper(ChipTuneKind::module), arguments, outputCap, timeoutSeconds,
                     m_capClock);
}

QByteArray ChipTuneService::runTFMXHelper(const std::function<QStringList()> &arguments,
                                          double timeoutSeconds) const
{
    const QString helper = requireHelper(ChipTuneKind::tfmx);
    // The arguments are complete before runHelper is entered, so time spent preparing files does
    // not count towards the timeout.
    return runHelper(helper, arguments(), kFactsOutputCap, timeoutSeconds, m_capClock);
}

} // namespace quillo
