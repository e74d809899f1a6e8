#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace quillo::test {

// Collects the messages of one logging category, from any thread, while it lives; its info
// and debug messages are switched on meanwhile; other messages go on to the handler before it.
// One at a time.
class LogCapture
{
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        {
            const std::lock_guard lock(s_mutex);
            s_category = m_category;
            s_lines.clear();
        }
        QLoggingCategory::setFilterRules(
            QString::fromLatin1(m_category + ".debug=true\n" + m_category + ".info=true"));
        s_previous = qInstallMessageHandler(&collect);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        const std::lock_guard lock(s_mutex);
        return s_lines;
    }
    // Whether a line holds every one of `parts`.
    bool has(const QStringList &parts) const
    {
        const QStringList all = lines();
        return std::any_of(all.cbegin(), all.cend(), [&](const QString &line) {
            return std::all_of(parts.cbegin(), parts.cend(),
                               [&](const QString &part) { return line.contains(part); });
        });
    }
    void clear()
    {
        const std::lock_guard lock(s_mutex);
        s_lines.clear();
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            const std::lock_guard lock(s_mutex);
            if (context.category && s_category == context.category) {
                s_lines.append(message);
                return;
            }
        }
        s_previous(type, context, message);
    }

    QByteArray m_category;
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline QByteArray s_category;
    static inline QStringList s_lines;
};

} // namespace quillo::test
