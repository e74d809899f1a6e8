/*
 * Talks to a helper program through a child process: lines go in by send(), output comes back by
 * read(). One lock covers writing and closing, so no line follows the final "quit"; reading does
 * not take it.
 */
#include "audio/ChipHelperTransport.h"

#include <QRegularExpression>

#include <chrono>
#include <cstring>

namespace quillo {

ChipHelperTransport::ChipHelperTransport(const QString &executable, const QStringList &arguments)
{
    ProcessRunner::InteractiveOptions options;
    options.emptyEnvironment = true;
    options.errorLimit = kStderrLimit;
    try {
        m_child = ProcessRunner::shared().start(executable, arguments, options);
    } catch (const ProcessRunner::LaunchError &error) {
        throw ChipHelperLaunchError(QString::fromLocal8Bit(std::strerror(error.code())));
    }
}

ChipHelperTransport::~ChipHelperTransport()
{
    shutdown();
}

void ChipHelperTransport::send(const QByteArray &line)
{
    const std::lock_guard lock(m_lock);
    if (!m_closed)
        m_child->write(line);
}

qsizetype ChipHelperTransport::read(char *into, qsizetype capacity)
{
    return m_child->read(into, capacity);
}

void ChipHelperTransport::settleStandardError()
{
    m_child->waitForStandardErrorEnd(std::chrono::milliseconds(500));
}

std::optional<QString> ChipHelperTransport::stderrText() const
{
    // Empty pieces are skipped, so "loading\r\nfailed\n" gives "failed", and output of line breaks
    // alone gives none.
    static const QRegularExpression breaks(
        QStringLiteral("[\\n\\v\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList lines =
        QString::fromUtf8(m_child->standardError()).split(breaks, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.last();
}

void ChipHelperTransport::shutdown()
{
    {
        // The flag makes a second call return at once. The lock is released before end(), so a
        // send() on another thread is not held up while the child is being ended.
        const std::lock_guard lock(m_lock);
        if (m_closed)
            return;
        m_child->write("quit\n");
        m_closed = true;
    }
    m_child->end(std::chrono::milliseconds(500));
}

} // namespace quillo
