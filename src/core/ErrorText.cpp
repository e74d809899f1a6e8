/*
 * Turns failures into readable text, from a stored exception or from a system error met while
 * writing a folder.
 */
#include "core/ErrorText.h"

#include <QDir>

namespace quillo {

QString describeException(const std::exception_ptr &error)
{
    // A stored exception can only be inspected by throwing it again. `error` must not be null, as
    // std::rethrow_exception requires a held exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

QString folderWriteFailureText(const QString &folder, const std::error_code &code)
{
    const QString shown = QDir::toNativeSeparators(folder);
    // The portable condition makes the tests below work for codes of the system category as well
    // as the generic one. A code that matches none keeps its own message in the last return.
    const std::error_condition condition = code.default_error_condition();
    if (condition == std::errc::permission_denied ||
        condition == std::errc::operation_not_permitted)
        return QStringLiteral("%1 cannot be written: permission denied").arg(shown);
    if (condition == std::errc::read_only_file_system)
        return QStringLiteral("%1 is on a read-only drive").arg(shown);
    if (condition == std::errc::no_space_on_device)
        return QStringLiteral("the drive of %1 is full").arg(shown);
    if (condition == std::errc::not_a_directory)
        return QStringLiteral("%1 is not a folder").arg(shown);
    if (condition == std::errc::no_such_file_or_directory)
        return QStringLiteral("%1 does not exist").arg(shown);
    return QStringLiteral("%1 could not be written (%2)")
        .arg(shown, QString::fromLocal8Bit(code.message()));
}

} // namespace quillo
