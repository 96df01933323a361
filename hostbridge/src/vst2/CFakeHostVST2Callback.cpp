// The VST 2 host's answers to the effect's calls (the audioMaster callback).
#include "CFakeHostVST2.h"

#include "AAX_CEffectParameters.h"
#include "LogSource.h"

#include <cstdio>

VstIntPtr CFakeHostVST2::staticHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt)
{
    // These need no host object: an effect asks for them while the entry creates it.
    switch (opcode) {
    case audioMasterVersion:
        return kHostVersion;
    case audioMasterIdle:
        return 1;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        if (ptr != nullptr)
            std::snprintf(static_cast<char*>(ptr), kVstMaxVendorStrLen, "%s", kHostName);
        return 1;
    default:
        break;
    }
    auto* host = effect != nullptr ? static_cast<CFakeHostVST2*>(effect->user) : nullptr;
    return host != nullptr ? host->HostCallback(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr CFakeHostVST2::HostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case audioMasterAutomate: {
        CLog::Debug("fakehost", "Plugin asked us to automate parameter ", index, ' ', opt);
        char id[16];
        std::snprintf(id, sizeof id, "%d", index);
        if (mOwner != nullptr)
            mOwner->SetParameterNormalizedValue(id, opt);
        return 0;
    }
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(&mTimeInfo);
    case audioMasterProcessEvents:
        PostOutputEvents(static_cast<const VstEvents*>(ptr));
        return 0;
    case audioMasterSizeWindow: {
        CLog::Info("fakehost", "VST2 - staticHostCallback - audioMasterSizeWindow ", LOG_WATCH(index),
                   LOG_WATCH(value));
        // The container may be called on the main thread only: the GUI's next timer applies the size.
        RequestViewSize(index, value);
        return 1;
    }
    case audioMasterGetSampleRate:
        CLog::Warning("fakehost", "VST2 - audioMasterGetSampleRate ");
        return static_cast<VstIntPtr>(mSampleRate.load());
    default:
        CLog::Debug("fakehost", "VST2 - staticHostCallback - .. opcode = ", opcode);
        return 0;
    }
}
