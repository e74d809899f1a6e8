/*
 * Dismisses one blob in the store and expects the view model to emit its changed signal exactly
 * once in answer.
 */
#include "firmware/FirmwareSide.h"

#include "support/FirmwareFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class FirmwareSideTest : public ::testing::Test, public test::FirmwareFixture
{
};

TEST_F(FirmwareSideTest, ForwardsChangesOfTheRecords)
{
    QSignalSpy changed(&model, &FirmwareViewModel::changed);
    store.dismissBlob(QStringLiteral("b"));
    EXPECT_EQ(changed.size(), 1);
}

} // namespace
} // namespace quillo
