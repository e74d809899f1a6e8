/*
 * Builds a SetSheetRequest through each of its factories and compares the id it yields with a
 * literal one, then checks that no two of the ids are equal.
 */
#include "browse/SetSheetRequest.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quillo {
namespace {

// The ids tell the browse tab's sheets apart: one per kind, set, parent and file.
TEST(BrowseSidebarSetsRequestTest, IdsNameTheKindTheSetInUpperCaseAndTheFile)
{
    const QUuid set(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    // QUuid parses text with or without braces, and the braces do not reach the id.
    const QUuid other(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    const QString upper = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    const QString file = QStringLiteral("/home/u/Kicks/kick 1.wav");

    // The dash before the file part stays when there is no file, so a plain top-level request
    // reads new-top- and not new-top.
    const struct RequestIdCase {
        const char *name;
        SetSheetRequest request;
        QString id;
    } cases[] = {
        {"a top-level set", SetSheetRequest::newSet(), QStringLiteral("new-top-")},
        {"a subset", SetSheetRequest::newSet(set), QStringLiteral("new-") + upper + u'-'},
        {"a top-level set for a file", SetSheetRequest::newSet(std::nullopt, file),
         QStringLiteral("new-top-") + file},
        {"a subset for a file", SetSheetRequest::newSet(set, file),
         QStringLiteral("new-") + upper + u'-' + file},
        {"rename", SetSheetRequest::rename(set), QStringLiteral("rename-") + upper},
        {"delete", SetSheetRequest::remove(set), QStringLiteral("delete-") + upper},
        {"stage", SetSheetRequest::stage(set), QStringLiteral("stage-") + upper},
        {"another set", SetSheetRequest::stage(other),
         QStringLiteral("stage-0F8FAD5B-D9CB-469F-A165-70867728950E")},
    };
    QSet<QString> ids;
    for (const RequestIdCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.id(), c.id);
        ids.insert(c.request.id());
    }
    // A set drops duplicates, so its size equals the number of cases, eight, just when all the ids
    // differ.
    EXPECT_EQ(ids.size(), static_cast<qsizetype>(std::size(cases)));
}

} // namespace
} // namespace quillo
