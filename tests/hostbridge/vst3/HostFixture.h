#pragma once

// A VST 3 host over the scripted synth, driven as its AAX owner drives it: constructed, started, set up
// for processing; quit and deleted at the end.
#include "CFakeHostVST3.h"
#include "RecordingOwner.h"
#include "RenderBlock.h"
#include "ScriptedSynthSession.h"

#include <memory>
#include <string>

struct HostFixture {
    explicit HostFixture(const std::string& script = "", const std::string& path = ScriptedSynthSession::BundlePath())
        : synth(script), owner(&rate), host(std::make_unique<CFakeHostVST3>(&owner, path))
    {
        host->Init();
        host->SetupProcessing();
    }
    ~HostFixture() { End(); }

    void End()
    {
        if (!host)
            return;
        host->Quit();
        host.reset();
    }

    // One block with a note-on at offset 5, velocity 127, on channel 1.
    void PlayNote(RenderBlock& block)
    {
        block.midi.Add(5, 0x90, 60, 127);
        host->Process(block.Context());
    }

    ScriptedSynthSession synth;
    FixedRateController rate{48000.0f};
    RecordingOwner owner;
    std::unique_ptr<CFakeHostVST3> host;
};
