/*
 * Exercises the AAX host against the test gain effect. PlugInLibrary::Open loads the module and
 * records every description call the effect makes. EffectInstance::Create builds an instance whose
 * render context follows that description, and EffectInstance::Render processes an array of
 * instances over one block. Each instance's parameters, MIDI nodes, transport and chunks are then
 * checked through it. The library stays loaded until the last instance that uses it is destroyed.
 */
#include "AAXHostTestSupport.h"
#include "ChunkStore.h"
#include "HostBridge_AlgContext.h"
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using AAXTesting::TestEffectHost;
using Vantrel::AAXHost::EffectInstance;
using Vantrel::AAXHost::PlugInLibrary;
using Vantrel::AAXHost::RenderContext;

// Every render in this file uses this block length, and FillInput writes exactly this many
// samples, so it must stay within the context's MaxBlockSize.
constexpr int32_t kFrames = 64;

// Constant input on both channels means any output sample, first or last, can be checked against
// the same expected value.
void FillInput(EffectInstance& instance, float left, float right)
{
    std::fill_n(instance.Context().Input(0), kFrames, left);
    std::fill_n(instance.Context().Input(1), kFrames, right);
}

// Render takes an array of instances, so a one-element array renders a single instance.
bool RenderAlone(EffectInstance& instance)
{
    EffectInstance* const instances[] = {&instance};
    return EffectInstance::Render(instances, kFrames);
}

TEST(AAXHostTest, DescriptionOfTheTestEffectIsReadWhole)
{
    TestEffectHost host;
    ASSERT_NE(host.library, nullptr);
    // The description keeps each call the effect made as a string with its result, in the order
    // the calls were made.
    const AAX_CCollectionDescription& description = host.library->Description();
    // The vector comparison below is ordered, so these entries must follow the effect's own call
    // order.
    std::vector<std::string> expected = {
        "Collection.NewDescriptor() = Effect[0]",
        "Effect[0].NewComponentDescriptor() = Effect[0].Component[0]",
        "Effect[0].AddName(\"TestGain\") = 0",
        "Effect[0].AddCategory(0x800) = 0",
        "Effect[0].Component[0].AddAudioIn(5) = 0",
        "Effect[0].Component[0].AddAudioOut(6) = 0",
        "Effect[0].Component[0].AddAudioBufferLength(7) = 0",
        "Effect[0].Component[0].AddMIDINode(2, 0, \"TestGain\", 0xffff) = 0",
        "Effect[0].Component[0].AddMIDINode(3, 1, \"TestGain\", 0xffff) = 0",
        "Effect[0].Component[0].AddMIDINode(4, 3, \"TestGain\", 0xffff) = 0",
        "Effect[0].Component[0].AddSampleRate(1) = 0",
        "Effect[0].Component[0].AddDataInPort(0, 4, 1) = 0",
        "Effect[0].Component[0].AddPrivateData(8, 8, 0) = 0",
    };
    // Sixteen stems, Stem_0 to Stem_15, each added by its own call between the private data and
    // the property map.
    for (int stem = 0; stem < 16; ++stem)
        expected.push_back("Effect[0].Component[0].AddAuxOutputStem(0, 0x10002, \"Stem_" + std::to_string(stem) +
                           "\") = 0");
    // The label the host gives the component's first property map, reused in the property and
    // process-procedure entries.
    const std::string map = "Effect[0].Component[0].PropertyMap[0]";
    expected.insert(expected.end(), {
                                        "Effect[0].Component[0].NewPropertyMap() = " + map,
                                        map + ".AddProperty(11, 1450079346) = 0",
                                        map + ".AddProperty(12, 1413964142) = 0",
                                        map + ".AddProperty(51, 65538) = 0",
                                        map + ".AddProperty(52, 65538) = 0",
                                        "Effect[0].Component[0].AddProcessProc_Native(proc, " + map +
                                            ", null, null, null) = 0",
                                        "Effect[0].AddComponent(Effect[0].Component[0]) = 0",
                                        "Effect[0].AddProcPtr(proc, 0) = 0",
                                        "Effect[0].AddProcPtr(proc, 1) = 0",
                                        "Collection.AddEffect(\"com.vantrel.aax.TestGain\", Effect[0]) = 0",
                                        "Collection.SetManufacturerName(\"Vantrel\") = 0",
                                        "Collection.AddPackageName(\"TestGain\") = 0",
                                        "Collection.SetPackageVersion(3) = 0",
                                    });
    // The whole list is compared, so any missing, extra or reordered call fails the test.
    EXPECT_EQ(description.calls, expected);
    EXPECT_EQ(host.library->RegistrationResult(), AAX_SUCCESS);
    ASSERT_EQ(description.effects.size(), 1u);
    // Nine fields, one from each of the audio in, audio out, buffer length, three MIDI node,
    // sample rate, data port and private data calls above.
    EXPECT_EQ(description.effects[0]->components[0]->ContextFieldCount(), 9);
}

TEST(AAXHostTest, ContextIsBuiltFromTheDescriptionAndStemsLandOnTheirChannels)
{
    TestEffectHost host;
    auto first = host.NewInstance();
    auto second = host.NewInstance();
    ASSERT_TRUE(first && second);
    // Channel counts come from the description's audio formats, not from the instance.
    EXPECT_EQ(first->Context().InputCount(), kHostBridge_InputChannels);
    ASSERT_EQ(first->Context().OutputCount(), kHostBridge_OutputChannels);

    // Only the first instance changes its gain; the second keeps its default of 1.0, which the
    // loop below expects.
    ASSERT_EQ(first->SetParameter(TestGain::kGainID, 0.25), AAX_SUCCESS); // a gain of 0.5
    FillInput(*first, 1.0f, -0.5f);
    FillInput(*second, 1.0f, -0.5f);
    EffectInstance* const both[] = {first.get(), second.get()};
    // Both instances render in one call, each into its own context.
    ASSERT_TRUE(EffectInstance::Render(both, kFrames));

    for (EffectInstance* instance : both) {
        const float gain = instance == first.get() ? 0.5f : 1.0f;
        RenderContext& context = instance->Context();
        EXPECT_FLOAT_EQ(context.Output(0)[kFrames - 1], gain);
        EXPECT_FLOAT_EQ(context.Output(1)[0], -0.5f * gain);
        // Stem s lands on the output pair 2+2s and 3+2s, with +(s+1) on the left and -(s+1) on the
        // right; stem 2, for example, gives 3 on output 6 and -3 on output 7. The stems are not
        // scaled by gain, so both instances expect the same values.
        for (int32_t stem = 0; stem < kHostBridge_AuxStemCount; ++stem) {
            EXPECT_FLOAT_EQ(context.Output(2 + 2 * stem)[kFrames - 1], float(stem + 1)) << stem;
            EXPECT_FLOAT_EQ(context.Output(3 + 2 * stem)[0], -float(stem + 1)) << stem;
        }
    }
    // One sample over MaxBlockSize is refused, while an empty block is accepted.
    EXPECT_FALSE(EffectInstance::Render(both, first->Context().MaxBlockSize() + 1));
    EXPECT_TRUE(EffectInstance::Render(both, 0)) << "a block of 0 samples still renders";
}

TEST(AAXHostTest, BypassReachesTheRenderContextAsAPacket)
{
    TestEffectHost host;
    auto instance = host.NewInstance();
    ASSERT_TRUE(instance);
    // Gain is set to 0 first, so a passing input can only come from the bypass.
    instance->SetParameter(TestGain::kGainID, 0.0);
    instance->SetParameter(TestGain::kBypassID, 1.0);
    FillInput(*instance, 0.75f, 0.25f);
    ASSERT_TRUE(RenderAlone(*instance));
    EXPECT_FLOAT_EQ(instance->Context().Output(0)[0], 0.75f) << "bypassed: the input passes";
    EXPECT_FLOAT_EQ(instance->Context().Output(1)[kFrames - 1], 0.25f);

    // Once the bypass is off, the same gain of 0 silences the output.
    instance->SetParameter(TestGain::kBypassID, 0.0);
    ASSERT_TRUE(RenderAlone(*instance));
    EXPECT_FLOAT_EQ(instance->Context().Output(0)[0], 0.0f) << "gain 0 once the bypass is off";
}

TEST(AAXHostTest, AutomationOnTheMainThreadWhileTheRenderThreadPlays)
{
    TestEffectHost host;
    auto instance = host.NewInstance();
    ASSERT_TRUE(instance);
    FillInput(*instance, 1.0f, 1.0f);
    std::atomic<bool> playing{true};
    std::atomic<int> blocks{0};
    // The render thread loops until `playing` clears, counting blocks so the main thread can wait
    // for each parameter change to be rendered.
    std::thread render([&] {
        while (playing.load()) {
            RenderAlone(*instance);
            blocks.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // The deadline bounds both loops, so a stalled render thread ends the test instead of hanging
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int step = 0; step <= 100 && std::chrono::steady_clock::now() < deadline; ++step) {
        // Gain climbs through normalized 0 to 1 while bypass follows the parity of the step; step
        // 100 ends on gain 1.0 with bypass 0.
        instance->SetParameter(TestGain::kGainID, step / 100.0);
        instance->SetParameter(TestGain::kBypassID, step % 2);
        const int seen = blocks.load();
        // Waits until at least one more block has finished after the change.
        while (blocks.load() == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    // Bypass is cleared again, because the deadline may have stopped the loop on an odd step,
    // which leaves bypass on.
    instance->SetParameter(TestGain::kBypassID, 0.0);
    playing = false;
    // The thread is joined before the final render, so only the main thread touches the instance
    // from here on.
    render.join();
    ASSERT_TRUE(RenderAlone(*instance));
    // Normalized gain 1.0 is a real gain of 2.0 on the 0 to 2 taper, and 2.0 times an input of 1.0
    // gives 2.0.
    EXPECT_FLOAT_EQ(instance->Context().Output(0)[0], 2.0f) << "the last automated value";
    EXPECT_DOUBLE_EQ(instance->ParameterValue(TestGain::kGainID).value_or(-1.0), 1.0);
}

TEST(AAXHostTest, MidiPacketsAndTransportReachTheEffect)
{
    TestEffectHost host;
    auto instance = host.NewInstance();
    ASSERT_TRUE(instance);
    Vantrel::AAXHost::MidiNode* input = instance->Context().Node(AAX_eMIDINodeType_LocalInput);
    Vantrel::AAXHost::MidiNode* output = instance->Context().Node(AAX_eMIDINodeType_LocalOutput);
    ASSERT_TRUE(input && output);
    // A note-on at timestamp 0 and its note-off at 32, three bytes each.
    const std::vector<AAX_CMidiPacket> notes = {{0, 3, {0x90, 60, 100, 0}, 0}, {32, 3, {0x80, 60, 0, 0}, 0}};
    ASSERT_TRUE(input->SetPackets(notes));
    ASSERT_TRUE(RenderAlone(*instance));
    // TakePosted hands over what the effect posted to the output node; here the effect echoes both
    // input notes.
    auto posted = output->TakePosted();
    ASSERT_EQ(posted.size(), 2u) << "the notes come back, no start: the transport stands";
    EXPECT_EQ(posted[1].mTimestamp, 32u);
    EXPECT_EQ(posted[1].mData[0], 0x80);

    // Once the transport plays, the effect posts kMidiStart.
    host.transport.SetPlaying(true);
    // The input is emptied so that the start packet is the only one that comes back.
    input->SetPackets({});
    ASSERT_TRUE(RenderAlone(*instance));
    posted = output->TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].mData[0], TestGain::kMidiStart);

    // kCapacity + 1 packets, one more than the node holds, so SetPackets reports false.
    std::vector<AAX_CMidiPacket> flood(Vantrel::AAXHost::MidiNode::kCapacity + 1);
    EXPECT_FALSE(input->SetPackets(flood)) << "packets beyond the node's room are dropped";
}

TEST(AAXHostTest, TransportReportsWhatTheHostSet)
{
    Vantrel::AAXHost::HostTransport transport;
    transport.SetSampleRate(48000.0);
    transport.SetTempo(90.0);
    transport.SetMeter(7, 8);
    // 1.5 quarter notes at 960,000 ticks each gives the 1,440,000 checked below.
    transport.Locate(48000); // one second: 1.5 quarter notes at 90 bpm
    int64_t ticks = 0;
    int32_t numerator = 0;
    int32_t denominator = 0;
    transport.GetCurrentTickPosition(&ticks);
    transport.GetCurrentMeter(&numerator, &denominator);
    EXPECT_EQ(ticks, 1'440'000);
    EXPECT_EQ(numerator, 7);
    EXPECT_EQ(denominator, 8);
    // Advance moves the location only while the transport plays.
    transport.Advance(100);
    int64_t location = 0;
    transport.GetCurrentNativeSampleLocation(&location);
    EXPECT_EQ(location, 48000) << "a stopped transport stays";
    transport.SetPlaying(true);
    transport.Advance(100);
    transport.GetCurrentNativeSampleLocation(&location);
    // 48000 + 100 once the transport is playing.
    EXPECT_EQ(location, 48100);
}

TEST(AAXHostTest, ChunksAreSavedAndRestored)
{
    TestEffectHost host;
    auto instance = host.NewInstance();
    ASSERT_TRUE(instance);
    instance->SetParameter(TestGain::kGainID, 0.125);
    instance->SetParameter(TestGain::kBypassID, 1.0);
    std::vector<Vantrel::AAXHost::SavedChunk> chunks;
    std::string error;
    // The effect stores both parameters in a single chunk.
    ASSERT_TRUE(SaveChunks(instance->Parameters(), chunks, error)) << error;
    ASSERT_EQ(chunks.size(), 1u);

    auto restored = host.NewInstance();
    ASSERT_TRUE(restored);
    ASSERT_TRUE(RestoreChunks(restored->Parameters(), chunks, error)) << error;
    EXPECT_DOUBLE_EQ(restored->ParameterValue(TestGain::kGainID).value_or(-1.0), 0.125);
    FillInput(*restored, 0.5f, 0.5f);
    ASSERT_TRUE(RenderAlone(*restored));
    // With bypass restored, an input of 0.5 passes unchanged; the restored gain of normalized
    // 0.125 (real 0.25) would give 0.125 instead.
    EXPECT_FLOAT_EQ(restored->Context().Output(0)[0], 0.5f) << "the restored bypass is on";

    // Cut to 3 bytes, the chunk is refused by the effect's SetChunk, and the host reports that
    // answer.
    chunks[0].data.resize(3);
    EXPECT_FALSE(RestoreChunks(restored->Parameters(), chunks, error));
    EXPECT_NE(error.find("SetChunk answered"), std::string::npos) << error;
}

// A parameters object whose chunk calls misbehave, for the host's guards.
class MisbehavingChunks : public AAX_IACFEffectParameters {
public:
    // Each fault breaks one chunk call. Every other override returns success without writing its
    // outputs, so only the chunk guards are exercised.
    enum class Fault { WritesPastItsRoom, ReportsMoreThanItsRoom, ReportsTooManyChunks };
    explicit MisbehavingChunks(Fault fault) : mFault(fault) {}

    // Does nothing, since each test owns this object on its own stack.
    void Release() override {}
    AAX_Result Initialize(AAX_IController*) override { return AAX_SUCCESS; }
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID, double, AAX_EUpdateSource) override { return AAX_SUCCESS; }
    AAX_Result ResetFieldData(AAX_CFieldIndex, void*, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result GetNumberOfParameters(int32_t*) override { return AAX_SUCCESS; }
    AAX_Result GetParameterIDFromIndex(int32_t, AAX_CString*) override { return AAX_SUCCESS; }
    AAX_Result GetParameterName(AAX_CParamID, AAX_CString*) override { return AAX_SUCCESS; }
    AAX_Result GetParameterNormalizedValue(AAX_CParamID, double*) override { return AAX_SUCCESS; }
    AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID, double*) override { return AAX_SUCCESS; }
    AAX_Result GetParameterNumberOfSteps(AAX_CParamID, uint32_t*) override { return AAX_SUCCESS; }
    AAX_Result GetParameterValueString(AAX_CParamID, AAX_CString*) override { return AAX_SUCCESS; }
    AAX_Result GetNumberOfChunks(int32_t* count) override
    {
        *count = mFault == Fault::ReportsTooManyChunks ? 100000 : 1;
        return AAX_SUCCESS;
    }
    AAX_Result GetChunkIDFromIndex(int32_t, AAX_CTypeID* id) override
    {
        *id = 1;
        return AAX_SUCCESS;
    }
    AAX_Result GetChunkSize(AAX_CTypeID, uint32_t* size) override
    {
        *size = 16;
        return AAX_SUCCESS;
    }
    AAX_Result GetChunk(AAX_CTypeID, AAX_SPlugInChunk* chunk) override
    {
        const bool overrun = mFault == Fault::WritesPastItsRoom;
        // The overrun fault writes 20 bytes, 4 beyond the 16 reported, which the host must notice
        // after the call.
        std::memset(chunk->fData, 1, overrun ? 20 : 16);
        // Claims 17 bytes, one more than GetChunkSize reported.
        chunk->fSize = mFault == Fault::ReportsMoreThanItsRoom ? 17 : 16;
        return AAX_SUCCESS;
    }
    AAX_Result SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*) override { return AAX_SUCCESS; }
    AAX_Result TimerWakeup() override { return AAX_SUCCESS; }

private:
    Fault mFault;
};

// For each fault, SaveChunks must fail with an error naming what went wrong, including the sizes
// and count the class reports.
TEST(AAXHostTest, ChunkGuardsCatchAPlugInThatOverrunsOrLiesAboutSizes)
{
    const struct {
        MisbehavingChunks::Fault fault;
        const char* message;
    } cases[] = {
        {MisbehavingChunks::Fault::WritesPastItsRoom, "wrote outside the chunk record"},
        {MisbehavingChunks::Fault::ReportsMoreThanItsRoom, "size 17 beyond the 16 bytes reported"},
        {MisbehavingChunks::Fault::ReportsTooManyChunks, "reports 100000 chunks"},
    };
    for (const auto& c : cases) {
        MisbehavingChunks parameters(c.fault);
        std::vector<Vantrel::AAXHost::SavedChunk> chunks;
        std::string error;
        EXPECT_FALSE(SaveChunks(parameters, chunks, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(AAXHostTest, LibraryIsUnloadedOnlyAfterEveryInstanceIsGone)
{
    // ModuleCalls counts module loads and frees for the whole process, so the checks compare
    // against this snapshot.
    const auto before = Vantrel::Platform::ModuleCalls();
    auto host = std::make_unique<TestEffectHost>();
    auto first = host->NewInstance();
    auto second = host->NewInstance();
    ASSERT_TRUE(first && second);
    // Host and first instance are dropped while the second still holds the library.
    host.reset();
    first.reset();
    EXPECT_EQ(Vantrel::Platform::ModuleCalls().frees, before.frees) << "one instance still lives";
    EXPECT_FALSE(second->Library()->CanUnloadNow());
    second.reset();
    // Exactly one load and one free for the whole test.
    EXPECT_EQ(Vantrel::Platform::ModuleCalls().loads, before.loads + 1);
    EXPECT_EQ(Vantrel::Platform::ModuleCalls().frees, before.frees + 1);
}

TEST(AAXHostTest, ModuleWithoutTheEntryPointsOrOutsideAnAbsolutePathIsRefused)
{
    std::string error;
    // This module loads but lacks the entry point, so it is refused by name.
    EXPECT_EQ(PlugInLibrary::Open(LOG_MODULE_FIXTURE, error), nullptr);
    EXPECT_EQ(error, "the library does not export ACFStartup");
    // A bare file name is refused with its own message.
    EXPECT_EQ(PlugInLibrary::Open("aax_test_gain_effect.so", error), nullptr);
    EXPECT_NE(error.find("not an absolute path"), std::string::npos) << error;

    TestEffectHost host;
    std::string unknown;
    // An unknown effect ID yields null and an error that quotes the ID.
    EXPECT_EQ(EffectInstance::Create(host.library, "no.such.effect", host.transport, {}, unknown), nullptr);
    EXPECT_EQ(unknown, "no effect \"no.such.effect\" with a render procedure");
}

} // namespace
