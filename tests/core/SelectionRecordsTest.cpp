/*
 * Checks that key() gives the relative path, or the name when that path is empty, so that rows
 * filled in differently can still be matched.
 */
#include "core/SelectionRecords.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(SelectionRecordsTest, FolderKeyIsRelativePathElseName)
{
    FolderSelection backupRow;
    backupRow.name = "Songs";
    FolderSelection restoreRow;
    restoreRow.name = "Songs";
    restoreRow.relativePath = "Songs";
    EXPECT_EQ(backupRow.key(), "Songs");
    EXPECT_EQ(restoreRow.key(), backupRow.key());
    // Equal keys do not mean equal ids.
    EXPECT_NE(restoreRow.id, backupRow.id);

    FolderSelection subPath;
    subPath.name = "demo";
    subPath.relativePath = "Songs/demo";
    EXPECT_EQ(subPath.key(), "Songs/demo");
}

} // namespace
} // namespace quillo
