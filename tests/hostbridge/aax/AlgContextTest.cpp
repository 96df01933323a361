/*
 * Pins the layout of HostBridge_AlgContext and checks that each aux stem takes two channels after
 * the main pair: stem n gets 2+2n and 3+2n.
 */
#include "HostBridge_AlgContext.h"

#include <gtest/gtest.h>

namespace {

static_assert(offsetof(HostBridge_AlgContext, mPrivateData) == 8 * sizeof(void*));

TEST(AlgContextTest, AuxStemsFollowTheMainPairTwoChannelsEach)
{
    for (int32_t stem = 0; stem < kHostBridge_AuxStemCount; ++stem) {
        EXPECT_EQ(HostBridge_AuxStemLeftChannel(stem), 2 + 2 * stem);
        EXPECT_EQ(HostBridge_AuxStemRightChannel(stem), 3 + 2 * stem);
    }
    EXPECT_EQ(HostBridge_AuxStemRightChannel(15), 33);
}

} // namespace
