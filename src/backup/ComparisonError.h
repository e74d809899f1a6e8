#pragma once

#include <QString>
#include <QtGlobal>

#include <exception>
#include <string>

namespace quillo {

// The failure of a version comparison whose rsync run ended badly, with the text the
// comparison sheet shows. A plain value.
class ComparisonError : public std::exception
{
public:
    enum class Kind {
        rsyncFailed, // rsync ended with a non-zero exit status
    };

    static ComparisonError rsyncFailed(qint32 exitStatus);

    Kind kind() const { return m_kind; }
    qint32 exitStatus() const { return m_exitStatus; }
    // "rsync failed with exit code " and the status in decimal.
    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    ComparisonError(Kind kind, qint32 exitStatus, QString text);

    Kind m_kind;
    qint32 m_exitStatus;
    QString m_text;
    std::string m_what;
};

} // namespace quillo
