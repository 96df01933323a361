/*
 * Checks the build constants. MakeBundleId joins a prefix, ".aax." and the product name, turns
 * each space into a hyphen and keeps every other character. It throws std::length_error when the
 * result does not fit.
 */
#include "HostBridge_Defines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

static_assert(BuildInfo::cWrapper_ManufacturerID == 0x566E7472, "'Vntr'");
static_assert(BuildInfo::cWrapper_ProductID == 0x48564E33, "'HVN3'");
static_assert(std::string_view(BuildInfo::MakeBundleId("com.vantrel", "Halvion V3").text) ==
              "com.vantrel.aax.Halvion-V3");

TEST(BuildInfoTest, BundleIdReplacesEveryBlankOfTheProductNameAndNothingElse)
{
    const struct {
        const char* productName;
        const char* bundleId;
    } cases[] = {
        {"Halvion V3", "com.maker.aax.Halvion-V3"},
        {"A  B C", "com.maker.aax.A--B-C"},
        {" Lead ", "com.maker.aax.-Lead-"},
        {"No_Blanks.v2", "com.maker.aax.No_Blanks.v2"},
        {"Tab\there", "com.maker.aax.Tab\there"},
        {"", "com.maker.aax."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(BuildInfo::MakeBundleId("com.maker", c.productName).text, c.bundleId) << c.productName;
}

TEST(BuildInfoTest, BundleIdLongerThanItsRoomIsRefused)
{
    // A name of kMaxBundleIdLength characters, plus the prefix and ".aax.", cannot fit the room.
    const std::string longName(BuildInfo::kMaxBundleIdLength, 'x');
    EXPECT_THROW(BuildInfo::MakeBundleId("com.maker", longName), std::length_error);
}

TEST(BuildInfoTest, ThisBuildsConstants)
{
    EXPECT_STREQ(BuildInfo::BUNDLE_ID, "com.vantrel.aax.Halvion-V3");
    // The AAX effect id and the bundle id must be the same string.
    EXPECT_STREQ(BuildInfo::AAX_EFFECT_ID, BuildInfo::BUNDLE_ID);
    EXPECT_STREQ(BuildInfo::PRODUCT_NAME, "Halvion V3");
    EXPECT_STREQ(BuildInfo::MANUFACTURER_NAME, "Vantrel");
    EXPECT_STREQ(BuildInfo::PRODUCT_VERSION, "1.1.4");
    // Only the length is checked, that of a seven-character revision, since its text differs from
    // build to build.
    EXPECT_EQ(std::strlen(BuildInfo::GIT_REVISION), 7u);
    // The end-to-end tests search aaxhost output for this decimal form as the instrument's chunk
    // number.
    EXPECT_EQ(std::to_string(BuildInfo::cWrapper_ProductID), "1213615667") << "logged as unsigned decimal";
    EXPECT_STREQ(BuildInfo::VST_PLUGIN_KIND, "vst3");
    EXPECT_STREQ(BuildInfo::VST_FILE_EXTENSION, "vst3");
    // The folder is used as a prefix, so it must end in a slash.
    EXPECT_EQ(std::string(BuildInfo::PROGRAM_DATA_FOLDER).back(), '/');
}

} // namespace
