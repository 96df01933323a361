/*
 * Checks the AAX SDK parameter classes directly. Taper delegates map normalized 0 to 1 values onto
 * a real range, and display delegates turn values into text and back. AAX_CParameter combines the
 * two with a stored normalized value and a packet form. AAX_CParameterManager looks its parameters
 * up by ID and by index.
 */
#include "AAX_CBinaryDisplayDelegate.h"
#include "AAX_CBinaryTaperDelegate.h"
#include "AAX_CLinearTaperDelegate.h"
#include "AAX_CNumberDisplayDelegate.h"
#include "AAX_CParameter.h"
#include "AAX_CParameterManager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

TEST(AAXParameterTest, LinearTaperMapsBothWaysAndClampsToItsRange)
{
    // The second template argument sets the rounding: 0 keeps values exact, 10 rounds to tenths,
    // so 0.33 maps to 0.66 and then to 0.7. Out-of-range inputs clamp, with -1 giving 0 and 7
    // giving 2.
    const AAX_CLinearTaperDelegate<float, 0> exact(0.0f, 2.0f);
    const AAX_CLinearTaperDelegate<float, 10> tenths(0.0f, 2.0f);
    const struct {
        double normalized;
        float real;
        float realInTenths;
    } cases[] = {
        {0.0, 0.0f, 0.0f},  {0.25, 0.5f, 0.5f}, {0.33, 0.66f, 0.7f},
        {1.0, 2.0f, 2.0f},  {-1.0, 0.0f, 0.0f}, {7.0, 2.0f, 2.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(exact.NormalizedToReal(c.normalized), c.real) << c.normalized;
        EXPECT_FLOAT_EQ(tenths.NormalizedToReal(c.normalized), c.realInTenths) << c.normalized;
    }
    // 1.5 lies three quarters of the way through 0 to 2; 9 clamps to 1.
    EXPECT_DOUBLE_EQ(exact.RealToNormalized(1.5f), 0.75);
    EXPECT_DOUBLE_EQ(exact.RealToNormalized(9.0f), 1.0);
    // With a range of zero width, the result is 0.
    EXPECT_DOUBLE_EQ(AAX_CLinearTaperDelegate<float>(1.0f, 1.0f).RealToNormalized(1.0f), 0.0) << "an empty range";
}

TEST(AAXParameterTest, DisplayDelegatesShowAndReadValues)
{
    AAX_CString text;
    // Two decimals, so 1.5 shows as "1.50"; text that is not a number is refused.
    AAX_CNumberDisplayDelegate<float, 2, 0> number;
    ASSERT_TRUE(number.ValueToString(1.5f, &text));
    EXPECT_EQ(text.StdString(), "1.50");
    float value = 0.0f;
    EXPECT_TRUE(number.StringToValue("0.25", &value));
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_FALSE(number.StringToValue("loud", &value));

    // False shows the first string and true the second; text matching neither is refused.
    AAX_CBinaryDisplayDelegate<bool> binary("bypass", "on");
    ASSERT_TRUE(binary.ValueToString(false, &text));
    EXPECT_EQ(text.StdString(), "bypass");
    bool on = false;
    EXPECT_TRUE(binary.StringToValue("on", &on));
    EXPECT_TRUE(on);
    EXPECT_FALSE(binary.StringToValue("maybe", &on));
}

TEST(AAXParameterTest, ParameterHoldsANormalizedValueAndItsPacketForm)
{
    AAX_CParameter<float> gain("Gain", "Gain", 1.0f, AAX_CLinearTaperDelegate<float, 0>(0.0f, 2.0f),
                               AAX_CNumberDisplayDelegate<float>(), true);
    // The real default of 1.0 sits halfway through 0 to 2.
    EXPECT_DOUBLE_EQ(gain.GetNormalizedDefaultValue(), 0.5);
    // 2.0 clamps to 1.0, and a NaN leaves that value in place.
    gain.SetNormalizedValue(2.0);
    EXPECT_DOUBLE_EQ(gain.GetNormalizedValue(), 1.0);
    gain.SetNormalizedValue(std::nan(""));
    EXPECT_DOUBLE_EQ(gain.GetNormalizedValue(), 1.0) << "NaN is not a value";
    // The packet holds the bits of the real value, 2.0 as a float.
    EXPECT_EQ(gain.GetPacketValue(), std::bit_cast<uint32_t>(2.0f));
    AAX_CString text;
    ASSERT_TRUE(gain.GetValueString(&text));
    EXPECT_EQ(text.StdString(), "2.00");

    AAX_CParameter<bool> bypass("Bypass", "Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                AAX_CBinaryDisplayDelegate<bool>("off", "on"), true);
    EXPECT_EQ(bypass.GetPacketValue(), 0u);
    // Normalized 0.7 maps to true, so the packet value becomes 1.
    bypass.SetNormalizedValue(0.7);
    EXPECT_EQ(bypass.GetPacketValue(), 1u);
}

TEST(AAXParameterTest, ManagerFindsParametersByIdAndIndexAndRefusesDuplicates)
{
    AAX_CParameterManager manager;
    // Each parameter uses one string as both its ID and its name.
    const auto make = [](const char* id) {
        return new AAX_CParameter<bool>(id, id, false, AAX_CBinaryTaperDelegate<bool>(),
                                        AAX_CBinaryDisplayDelegate<bool>("off", "on"), true);
    };
    EXPECT_EQ(manager.AddParameter(make("0")), AAX_SUCCESS);
    EXPECT_EQ(manager.AddParameter(make("1")), AAX_SUCCESS);
    // A repeated ID or a null is refused, so two parameters remain, indexed in the order they were
    // added.
    EXPECT_EQ(manager.AddParameter(make("0")), AAX_ERROR_DUPLICATE_PARAMETER_ID);
    EXPECT_EQ(manager.AddParameter(nullptr), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(manager.NumParameters(), 2);
    EXPECT_EQ(manager.GetParameterIndex("1"), 1);
    EXPECT_STREQ(manager.GetParameter(0)->Identifier(), "0");
    EXPECT_EQ(manager.GetParameterByID("2"), nullptr);
    EXPECT_EQ(manager.GetParameterByID(nullptr), nullptr);
    // Indices outside 0 to NumParameters()-1 give null.
    EXPECT_EQ(manager.GetParameter(2), nullptr);
    EXPECT_EQ(manager.GetParameter(-1), nullptr);
}

} // namespace
