#pragma once

// Halvion V3, the JUCE-made instrument, under the VST 3 host, and the same notes under JUCE's own host.
#include "CFakeHostVST3.h"
#include "RecordingOwner.h"
#include "RenderBlock.h"

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

struct MidiAt {
    int64_t sample;
    unsigned char status, d1, d2;
};

struct HalvionSession {
    static constexpr float kRate = 48000.0f;

    HalvionSession() : owner(&rate), host(std::make_unique<CFakeHostVST3>(&owner, HALVION_VST3_BUNDLE))
    {
        KeepModuleMapped();
        host->Init();
        host->SetupProcessing();
    }
    ~HalvionSession()
    {
        host->Quit();
        host.reset();
    }

    // Main-output left channel of `samples` samples rendered in blocks of `blockSize`.
    std::vector<float> Render(const std::vector<MidiAt>& midi, int64_t samples, int32_t blockSize)
    {
        std::vector<float> left;
        auto block = std::make_unique<RenderBlock>(blockSize, kRate);
        for (int64_t start = 0; start < samples; start += blockSize) {
            block->length = static_cast<int32_t>(std::min<int64_t>(blockSize, samples - start));
            block->midi.packets.clear();
            for (const auto& m : midi)
                if (m.sample >= start && m.sample < start + block->length)
                    block->midi.Add(static_cast<uint32_t>(m.sample - start), m.status, m.d1, m.d2);
            host->Process(block->Context());
            left.insert(left.end(), block->outputs[0].begin(), block->outputs[0].begin() + block->length);
        }
        return left;
    }

    // ThreadSanitizer's symbolizer reads the program's modules once: a module mapped again at another
    // address loses its function names, which the suppressions for JUCE's shutdown match.
    static void KeepModuleMapped()
    {
        [[maybe_unused]] static void* const module = dlopen(HALVION_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    }

    FixedRateController rate{kRate};
    RecordingOwner owner;
    std::unique_ptr<CFakeHostVST3> host;
};
