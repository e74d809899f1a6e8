/*
 * Builds the comparison error, wording its text from rsync's exit status.
 */
#include "backup/ComparisonError.h"

#include <utility>

namespace quillo {

// m_what is converted from the member m_text, which is declared before it and so already set.
ComparisonError::ComparisonError(Kind kind, qint32 exitStatus, QString text)
    : m_kind(kind), m_exitStatus(exitStatus), m_text(std::move(text)), m_what(m_text.toStdString())
{}

ComparisonError ComparisonError::rsyncFailed(qint32 exitStatus)
{
    return ComparisonError(Kind::rsyncFailed, exitStatus,
                           QStringLiteral("rsync failed with exit code %1").arg(exitStatus));
}

} // namespace quillo
