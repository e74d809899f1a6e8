/*
 * Runs one copy to its end and turns its finishing callback into a value that tests can inspect.
 * copyAndWait starts the operation on ModelWorkers, waits until the callback has stored a
 * CopyOutcome and returns it. The outcome reads its failure by rethrowing the stored exception,
 * either for its text or to test its type.
 */
#pragma once

#include "browse/BrowseCopyOperation.h"
#include "core/ModelWorkers.h"
#include "core/UserFacingError.h"
#include "support/Wait.h"

#include <QObject>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace quillo::test {

// How one copy ended: its destination, or its failure.
struct CopyOutcome {
    QString destination;
    std::exception_ptr failure;

    // The failure's text; empty for a copy that succeeded.
    QString text() const
    {
        if (!failure)
            return {};
        try {
            std::rethrow_exception(failure);
        } catch (const UserFacingError &error) {
            return error.text();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    }
    template <typename E> bool failedWith() const
    {
        try {
            // Rethrowing a null pointer is undefined, so a successful copy skips this and answers
            // false.
            if (failure)
                std::rethrow_exception(failure);
        } catch (const E &) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

// Empty when no rsync is on the PATH.
inline QString systemRsync()
{
    return QStandardPaths::findExecutable(QStringLiteral("rsync"));
}

// Runs `operation` for `source` and waits for its end on this (the GUI) thread.
inline CopyOutcome copyAndWait(const BrowseCopyOperation &operation, const QString &source,
                               const QString &version, const SDCard &card,
                               std::stop_source stop = {})
{
    QObject owner;
    ModelWorkers workers(&owner);
    std::optional<CopyOutcome> outcome;
    operation.run(
        source, version, card, systemRsync(), workers, [](const QString &) {},
        [&outcome](const QString &destination, std::exception_ptr failure) {
            outcome = CopyOutcome{destination, failure};
        },
        std::move(stop));
    EXPECT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }, 60000));
    // After a timeout this is an outcome without failure, but the expectation above has already
    // failed the test.
    return outcome.value_or(CopyOutcome{});
}

} // namespace quillo::test
