// Instruments that other people wrote: Kars and Nekobi from Debian's dpf-plugins-vst.
#include "CFakeHostVST2.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Vantrel::Testing;

// The library file inside the plug-in folder, and the parameter count the host must report for it.
struct RealPlugin {
    const char* file;
    int32_t parameters;
};

class Vst2RealPlugin : public testing::TestWithParam<RealPlugin> {
protected:
    std::string Path() const { return std::string(VST2_REAL_PLUGIN_FOLDER) + "/" + GetParam().file; }
};

TEST_P(Vst2RealPlugin, LoadsPlaysANoteKeepsItsStateAndUnloads)
{
    LogCapture log("");
    RecordingOwner owner;
    auto host = std::make_unique<CFakeHostVST2>(&owner, Path());
    // An empty vendor string stops the test, with the hint to install the package the files come
    // from.
    ASSERT_FALSE(host->GetVendorString().empty()) << "install the Debian package dpf-plugins-vst";
    EXPECT_EQ(host->GetParameterCount(), GetParam().parameters);
    host->Init();

    float peak = 0.0f;
    // 40 blocks of 256 at 48 kHz. A note-on for pitch 57 comes in block 0 and its note-off in
    // block 20; the peak is taken over channel 0 only.
    for (int b = 0; b < 40; ++b) {
        RenderBlock block(256, 48000.0f);
        if (b == 0)
            block.midiIn.packets = {MidiPacket(0, {0x90, 57, 110})};
        if (b == 20)
            block.midiIn.packets = {MidiPacket(0, {0x80, 57, 0})};
        host->Process(&block.context);
        peak = std::max(peak, block.Peak(0));
        for (int c = 1; c < kHostBridge_OutputChannels; ++c)
            ASSERT_TRUE(block.ChannelIs(c, 0.0f)) << c;  // one output: the rest is silenced
    }
    EXPECT_GT(peak, 0.001f);

    // An effect without a chunk keeps its parameter values.
    std::string name;
    float saved = -1.0f;
    ASSERT_TRUE(host->GetParameterInfo(0, &name, &saved));
    int32_t size = 0;
    host->GetState(&size, nullptr);
    // Kars saves 60 + 12 = 72 bytes, Nekobi 60 + 32 = 92.
    EXPECT_EQ(size, 60 + 4 * GetParam().parameters);
    std::vector<unsigned char> state(static_cast<std::size_t>(size));
    host->GetState(&size, state.data());
    // Moves parameter 0 to the end farther from its saved value, so the change is always visible.
    host->AddInputChangeForProcessing(0, saved > 0.5f ? 0.0 : 1.0);
    float changed = -1.0f;
    host->GetParameterInfo(0, &name, &changed);
    EXPECT_NE(changed, saved) << name;
    EXPECT_TRUE(host->SetState(size, state.data()));
    float restored = -1.0f;
    host->GetParameterInfo(0, &name, &restored);
    // The restored value must match within 1e-4, not exactly.
    EXPECT_NEAR(restored, saved, 1e-4) << name;

    host->Quit();
    host.reset();
}

INSTANTIATE_TEST_SUITE_P(DpfPlugins, Vst2RealPlugin,
                         testing::Values(RealPlugin{"Kars-vst.so", 3}, RealPlugin{"Nekobi-vst.so", 8}),
                         [](const auto& info) { return std::string(info.param.file).substr(0, 4) == "Kars" ? "Kars" : "Nekobi"; });

} // namespace
