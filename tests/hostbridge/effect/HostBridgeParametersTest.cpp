// The effect-parameters object over a scripted hosted plug-in: identity check, mirrored parameters,
// forwarding of changes, private data and the state chunk.
#include "ScriptedFakeHost.h"
#include "support/LogTestSupport.h"

#include "AAX_IParameter.h"
#include "GuardedChunkRecord.h"
#include "HostBridge_Defines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace HostBridgeTesting;
using Vantrel::AAXHost::GuardedChunkRecord;

// Each case builds a parameters object over a fake host with the given vendor and unique ID. The
// table keeps a host whose vendor is "Vantrel" in any letter case and whose ID is 0 or the product
// ID. It refuses a trailing blank, a shorter prefix, an empty vendor, another maker, and any other
// ID such as 1 or -1.
TEST(HostBridgeParameters, IdentityCheckKeepsOnlyTheMakersPlugin)
{
    // Cast so that the product ID fits the table's signed uniqueID field, where it stands beside 0
    // as an ID a kept host may report.
    const int32_t product = static_cast<int32_t>(BuildInfo::cWrapper_ProductID);
    struct Case {
        const char* vendor;
        int32_t uniqueID;
        bool kept;
    } cases[] = {
        {"Vantrel", 0, true},         {"VANTREL", product, true}, {"vantrel", product, true},
        {"Vantrel", 1, false},        {"Vantrel", -1, false},     {"Vantrel ", 0, false},
        {"Other Maker", 0, false},    {"", 0, false},             {"Vantre", product, false},
    };
    for (const Case& c : cases) {
        // Fresh counts for each case, so that the expectations see only this case's host.
        HostCounts counts;
        {
            // The inner scope destroys the parameters object before the checks after it, so the
            // quit and deleted counts there include its teardown.
            TestParameters parameters(counts, [&](ScriptedFakeHost& host) {
                host.vendor = c.vendor;
                host.uniqueID = c.uniqueID;
            });
            // GetFakeHost is non-null just when the identity check kept the host. A kept host has
            // been initialised once and is still alive inside the scope.
            EXPECT_EQ(parameters.GetFakeHost() != nullptr, c.kept) << c.vendor << " " << c.uniqueID;
            EXPECT_EQ(counts.init, c.kept ? 1 : 0);
            EXPECT_EQ(counts.deleted, c.kept ? 0 : 1) << "a rejected host is deleted at once";
        }
        // After the scope, deleted is 1 either way: a rejected host was deleted during
        // construction, and a kept one when the object went.
        EXPECT_EQ(counts.quit, c.kept ? 1 : 0) << "a rejected host is never quit";
        EXPECT_EQ(counts.deleted, 1);
    }
}

// The fake host has two parameters, so Initialize publishes three: the master bypass at index 0,
// then one mirror per hosted parameter, identified by the decimal text of its hosted index.
TEST(HostBridgeParameters, EffectInitMirrorsTheHostedParametersAfterTheMasterBypass)
{
    HostCounts counts;
    TestParameters parameters(counts);
    ASSERT_EQ(parameters.Initialize(nullptr), AAX_SUCCESS);
    const AAX_CParameterManager& manager = parameters.Parameters();
    ASSERT_EQ(manager.NumParameters(), 3);

    const AAX_IParameter* bypass = manager.GetParameter(0);
    EXPECT_STREQ(bypass->Identifier(), "MasterBypassID");
    EXPECT_EQ(bypass->Name(), AAX_CString("Master Bypass"));
    // Two steps and a discrete type make the bypass an on/off switch.
    EXPECT_EQ(bypass->GetNumberOfSteps(), 2u);
    EXPECT_EQ(bypass->GetType(), AAX_eParameterType_Discrete);
    AAX_CString text;
    ASSERT_TRUE(bypass->GetValueString(&text));
    EXPECT_EQ(text, AAX_CString("bypass")) << "off shows \"bypass\"";

    const AAX_IParameter* volume = manager.GetParameter(1);
    EXPECT_STREQ(volume->Identifier(), "0");
    EXPECT_EQ(volume->Name(), AAX_CString("Volume"));
    // Compared within a tolerance, since the hosted default is single precision (the NaN test
    // below assigns a float) and a float 0.8 widened to double is not exactly 0.8.
    EXPECT_NEAR(volume->GetNormalizedDefaultValue(), 0.8, 1e-6);
    EXPECT_EQ(volume->GetNumberOfSteps(), 50u);
    EXPECT_STREQ(manager.GetParameter(2)->Identifier(), "1");
    // Initialize set up processing on the hosted plug-in once.
    EXPECT_EQ(counts.setupProcessing, 1);
}

TEST(HostBridgeParameters, WithoutAHostOnlyTheMasterBypassExistsAndChunksChangeNothing)
{
    HostCounts counts;
    // Vendor "Other" fails the identity check, so there is no hosted plug-in behind the object.
    TestParameters parameters(counts, [](ScriptedFakeHost& host) { host.vendor = "Other"; });
    ASSERT_EQ(parameters.Initialize(nullptr), AAX_SUCCESS);
    EXPECT_EQ(parameters.Parameters().NumParameters(), 1);
    EXPECT_EQ(counts.setupProcessing, 0);

    // 1234 is a sentinel: it is still there afterwards, which shows the query succeeds without
    // writing a size.
    uint32_t size = 1234;
    EXPECT_EQ(parameters.GetChunkSize(BuildInfo::cWrapper_ProductID, &size), AAX_SUCCESS);
    EXPECT_EQ(size, 1234u);
    // 60 bytes is the smallest size a state chunk may have (59 is refused below), so this chunk
    // would pass the size check; without a host it is still accepted and changes nothing.
    AAX_SPlugInChunk chunk{};
    chunk.fSize = 60;
    EXPECT_EQ(parameters.SetChunk(BuildInfo::cWrapper_ProductID, &chunk), AAX_SUCCESS);
}

TEST(HostBridgeParameters, ChangesAreForwardedWhenTheyDifferFromTheHostedCurrentValue)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // -1 cannot be a forwarded value, because every forward in the table is clamped into 0..1.
    constexpr double kNone = -1.0; // nothing forwarded
    struct Case {
        const char* what;
        const char* id;
        double value;
        double current; // of hosted parameter 0
        double forwarded;
        AAX_Result result;
    } cases[] = {
        {"a new value", "0", 0.3, 0.8, 0.3, AAX_SUCCESS},
        {"back to the default", "0", 0.8, 0.3, 0.8, AAX_SUCCESS},
        {"the echo of the plug-in's own edit", "0", 0.3, 0.3, kNone, AAX_SUCCESS},
        {"the master bypass", "MasterBypassID", 1.0, 0.8, kNone, AAX_SUCCESS},
        {"an index the plug-in does not have", "7", 0.5, 0.8, kNone, AAX_ERROR_INVALID_PARAMETER_ID},
        {"a negative index", "-1", 0.5, 0.8, kNone, AAX_ERROR_INVALID_PARAMETER_ID},
        {"not a number", "x", 0.5, 0.8, kNone, AAX_ERROR_INVALID_PARAMETER_ID},
        {"a number and more", "0x", 0.5, 0.8, kNone, AAX_ERROR_INVALID_PARAMETER_ID},
        {"a blank before the index", " 0", 0.5, 0.8, kNone, AAX_ERROR_INVALID_PARAMETER_ID},
        {"a sign before the index", "+0", 0.5, 0.8, kNone, AAX_ERROR_INVALID_PARAMETER_ID},
        {"a leading zero", "00", 0.5, 0.8, kNone, AAX_ERROR_INVALID_PARAMETER_ID},
        {"minus zero", "-0", 0.5, 0.8, kNone, AAX_ERROR_INVALID_PARAMETER_ID},
        {"NaN", "0", kNaN, 0.3, kNone, AAX_SUCCESS},
        {"above 1: the value the parameter holds", "0", 7.0, 0.8, 1.0, AAX_SUCCESS},
        {"below 0", "0", -5.0, 0.8, 0.0, AAX_SUCCESS},
        {"infinity", "0", kInfinity, 0.8, 1.0, AAX_SUCCESS},
        {"the plug-in's own edit out of range", "0", 2.1, 2.1, 1.0, AAX_SUCCESS},
        {"the plug-in's current value is NaN", "0", 0.5, kNaN, 0.5, AAX_SUCCESS},
    };
    // Each case starts from a fresh initialised object and sets hosted parameter 0's current value
    // before one update. For example, 7.0 against a current of 0.8 clamps to 1.0, which differs,
    // so 1.0 is forwarded. 2.1 against 2.1 also clamps to 1.0 and is forwarded. NaN is dropped,
    // and 0.5 against a NaN current differs, so it is forwarded.
    for (const Case& c : cases) {
        HostCounts counts;
        TestParameters parameters(counts);
        ASSERT_EQ(parameters.Initialize(nullptr), AAX_SUCCESS);
        parameters.Host()->current[0] = c.current;
        EXPECT_EQ(parameters.UpdateParameterNormalizedValue(c.id, c.value, AAX_eUpdateSource_Parameter), c.result)
            << c.what;
        // A forward is a SetParameter followed by AddInputChangeForProcessing. std::to_string
        // prints six decimals, so the expected text reads like "SetParameter 0 0.300000".
        const std::vector<std::string> expected =
            c.forwarded != kNone
                ? std::vector<std::string>{"SetParameter 0 " + std::to_string(c.forwarded),
                                           "AddInputChangeForProcessing 0 " + std::to_string(c.forwarded)}
                : std::vector<std::string>{};
        EXPECT_EQ(parameters.Host()->calls, expected) << c.what;
    }
}

// Only canonical decimal text is accepted: digits with no sign or blank, no leading zero except
// "0" itself, no trailing text, and a value within int32_t. "2147483647" is the largest such
// value; "2147483648" overflows and gives -1, as does null.
TEST(HostBridgeParameters, OnlyTheExactDecimalTextOfAnIndexNamesAHostedParameter)
{
    const struct {
        const char* id;
        int32_t index;
    } cases[] = {
        {"0", 0},   {"1", 1},   {"12", 12},  {"2147483647", 2147483647}, {"2147483648", -1}, {" 1", -1},
        {"1 ", -1}, {"+1", -1}, {"-1", -1},  {"-0", -1},  {"01", -1}, {"00", -1},  {"", -1},
        {"1x", -1}, {"0x1", -1}, {"MasterBypassID", -1}, {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostBridge::HostedIndexFromID(c.id), c.index) << (c.id != nullptr ? c.id : "null");
}

TEST(HostBridgeParameters, ANaNFromThePluginBecomesADefaultOfZeroAndIsLogged)
{
    // The capture collects log output for the whole test, so lines written while the object is
    // destroyed are counted too.
    Vantrel::Testing::LogCapture log("parameters error\n");
    HostCounts counts;
    {
        TestParameters parameters(counts, [](ScriptedFakeHost& host) {
            // A NaN default on hosted parameter 1 only; parameter 0 keeps its 0.8.
            host.defaults[1] = std::numeric_limits<float>::quiet_NaN();
        });
        ASSERT_EQ(parameters.Initialize(nullptr), AAX_SUCCESS);
        const AAX_IParameter* tone = parameters.Parameters().GetParameterByID("1");
        ASSERT_NE(tone, nullptr);
        // The mirrored parameter's default and its starting value both become 0.
        EXPECT_EQ(tone->GetNormalizedDefaultValue(), 0.0);
        EXPECT_EQ(tone->GetNormalizedValue(), 0.0);
        EXPECT_NEAR(parameters.Parameters().GetParameterByID("0")->GetNormalizedDefaultValue(), 0.8, 1e-6);
    }
    // Counted after the object's scope, and exactly one such line is expected.
    EXPECT_EQ(Vantrel::Testing::CountOf(log.Text(), "parameter 1 name:Tone has no numeric value: its default is 0"),
              1u);
}

// The base's value changes even for updates that are not forwarded: here an echo of the current
// value and the master bypass.
TEST(HostBridgeParameters, TheBaseRecordsEveryChangeForwardedOrNot)
{
    HostCounts counts;
    TestParameters parameters(counts);
    ASSERT_EQ(parameters.Initialize(nullptr), AAX_SUCCESS);
    // The current value equals the new one, so the 0.4 update is an echo and reaches the host as
    // nothing.
    parameters.Host()->current[1] = 0.4;
    parameters.UpdateParameterNormalizedValue("1", 0.4, AAX_eUpdateSource_Parameter);
    parameters.UpdateParameterNormalizedValue("MasterBypassID", 1.0, AAX_eUpdateSource_Parameter);
    double value = 0;
    ASSERT_EQ(parameters.GetParameterNormalizedValue("1", &value), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ(value, 0.4);
    ASSERT_EQ(parameters.GetParameterNormalizedValue("MasterBypassID", &value), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ(value, 1.0);
}

// ResetFieldData writes the object's address into the private-data field. The 0xCD fill shows
// which bytes were written. An 8-byte field receives the pointer with byte 8 untouched, a 4-byte
// field is refused whole, and the 4-byte bypass field is zeroed by the base.
TEST(HostBridgeParameters, PrivateDataHoldsTheObjectAndATooSmallFieldIsRefused)
{
    HostCounts counts;
    TestParameters parameters(counts);
    unsigned char field[16];
    std::memset(field, 0xCD, sizeof field);
    EXPECT_EQ(parameters.ResetFieldData(eAlgFieldID_PrivateData, field, 8), AAX_SUCCESS);
    HostBridge_Parameters* stored = nullptr;
    // memcpy reads the pointer out of the byte array without an unaligned pointer load.
    std::memcpy(&stored, field, sizeof stored);
    EXPECT_EQ(stored, &parameters);
    EXPECT_EQ(field[8], 0xCD) << "nothing beyond the field's 8 bytes";

    std::memset(field, 0xCD, sizeof field);
    EXPECT_NE(parameters.ResetFieldData(eAlgFieldID_PrivateData, field, 4), AAX_SUCCESS);
    for (unsigned char byte : field)
        EXPECT_EQ(byte, 0xCD) << "a 4-byte field is left as it was";

    std::memset(field, 0xCD, sizeof field);
    EXPECT_EQ(parameters.ResetFieldData(eAlgFieldID_Bypass, field, 4), AAX_SUCCESS);
    EXPECT_EQ(field[0], 0) << "other fields are the base's: zeroed";
    EXPECT_EQ(field[4], 0xCD);
}

// Chunk 0 is the base's parameter chunk, and chunk 1, under the product ID, carries the hosted
// state. Index 2 is out of range.
TEST(HostBridgeParameters, TheStateIsOneChunkMoreThanTheBase)
{
    HostCounts counts;
    TestParameters parameters(counts);
    int32_t count = 0;
    ASSERT_EQ(parameters.GetNumberOfChunks(&count), AAX_SUCCESS);
    EXPECT_EQ(count, 2);
    AAX_CTypeID id = 0;
    ASSERT_EQ(parameters.GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
    EXPECT_EQ(id, AAX_CEffectParameters::kParameterChunkID);
    ASSERT_EQ(parameters.GetChunkIDFromIndex(1, &id), AAX_SUCCESS);
    EXPECT_EQ(id, BuildInfo::cWrapper_ProductID);
    EXPECT_NE(parameters.GetChunkIDFromIndex(2, &id), AAX_SUCCESS);
}

TEST(HostBridgeParameters, StateChunkRoundTripsIntoAFreshInstance)
{
    HostCounts counts;
    TestParameters source(counts, [](ScriptedFakeHost& host) { host.state = {9, 8, 7, 6, 5}; });
    uint32_t size = 0;
    ASSERT_EQ(source.GetChunkSize(BuildInfo::cWrapper_ProductID, &size), AAX_SUCCESS);
    // The size is the hosted state's 5 bytes plus 60, and GetChunk fills the record to exactly
    // that, 65.
    EXPECT_EQ(size, 5u + 60u);
    GuardedChunkRecord buffer(size);
    ASSERT_EQ(source.GetChunk(BuildInfo::cWrapper_ProductID, buffer.Record()), AAX_SUCCESS);
    EXPECT_EQ(buffer.Record()->fSize, 65);

    TestParameters target(counts);
    ASSERT_EQ(target.SetChunk(BuildInfo::cWrapper_ProductID, buffer.Record()), AAX_SUCCESS);
    // The target hands the hosted plug-in exactly the 5 state bytes, with the other 60 removed.
    EXPECT_EQ(target.Host()->stateSet, (std::vector<unsigned char>{9, 8, 7, 6, 5}));
    // The loading flag is down again once SetChunk returns.
    EXPECT_FALSE(target.IsLoadingChunk());
}

TEST(HostBridgeParameters, MalformedStateChunksAreRefusedAndTheStateKept)
{
    // Negative sizes, sizes below the 60-byte minimum, and one past kMaxStateChunkSize, including
    // the int32_t minimum, are each refused before the hosted plug-in is called.
    for (const int32_t size : {-1, 0, 59, std::numeric_limits<int32_t>::min(), HostBridge_Parameters::kMaxStateChunkSize + 1}) {
        HostCounts counts;
        TestParameters parameters(counts);
        AAX_SPlugInChunk chunk{};
        chunk.fSize = size;
        EXPECT_EQ(parameters.SetChunk(BuildInfo::cWrapper_ProductID, &chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE) << size;
        EXPECT_TRUE(parameters.Host()->calls.empty()) << "the plug-in never sees it: " << size;
        EXPECT_FALSE(parameters.IsLoadingChunk());
    }
    HostCounts counts;
    TestParameters parameters(counts);
    // A null chunk is refused as a null object, whatever its ID.
    EXPECT_EQ(parameters.SetChunk(AAX_FourCharCode("what"), nullptr), AAX_ERROR_NULL_OBJECT);
    EXPECT_FALSE(parameters.IsLoadingChunk()) << "cleared on every return";
}

TEST(HostBridgeParameters, ExceptionsOfTheHostedPluginStopAtTheObject)
{
    HostCounts counts;
    // The fake host throws from its queries, and each entry point below turns that into
    // AAX_ERROR_UNKNOWN_EXCEPTION instead of letting it out.
    TestParameters parameters(counts, [](ScriptedFakeHost& host) { host.throwInQueries = true; });
    EXPECT_EQ(parameters.Initialize(nullptr), AAX_ERROR_UNKNOWN_EXCEPTION);
    uint32_t size = 0;
    EXPECT_EQ(parameters.GetChunkSize(BuildInfo::cWrapper_ProductID, &size), AAX_ERROR_UNKNOWN_EXCEPTION);
    // The size query failed, so any record size serves here.
    GuardedChunkRecord buffer(100);
    EXPECT_EQ(parameters.GetChunk(BuildInfo::cWrapper_ProductID, buffer.Record()), AAX_ERROR_UNKNOWN_EXCEPTION);

    // A change reaches the hosted plug-in only through a parameter that EffectInit published.
    HostCounts publishedCounts;
    TestParameters published(publishedCounts);
    ASSERT_EQ(published.Initialize(nullptr), AAX_SUCCESS);
    // Throwing is switched on only after Initialize has published the parameters, so that the
    // update of "0" reaches the host and its exception becomes the result.
    published.Host()->throwInQueries = true;
    EXPECT_EQ(published.UpdateParameterNormalizedValue("0", 0.5, AAX_eUpdateSource_Parameter),
              AAX_ERROR_UNKNOWN_EXCEPTION);
}

} // namespace
