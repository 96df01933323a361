/*
 * Renders each instance context in a block's range, one after another. A bypassed instance copies
 * its main input pair to the output and silences the stems. An instance without parameters, or one
 * whose parameters are loading a chunk, is silenced. Otherwise the hosted plug-in's Process runs.
 * If Process throws, the block is silenced and the error is logged unless MarkProcessFailure
 * returns true; a successful block calls MarkProcessSuccess.
 */
#include "HostBridge_RenderCallback.h"

#include "CLog.h"
#include "HostBridge_AlgContext.h"
#include "HostBridge_Parameters.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

void Silence(const HostBridge_AlgContext& context, int32_t frames, int32_t firstChannel)
{
    for (int32_t channel = firstChannel; channel < kHostBridge_OutputChannels; ++channel)
        std::fill_n(context.mAudioOut[channel], frames, 0.0f);
}

// The main pair passes the input through; the stems, which have no input, are silent.
void Bypass(const HostBridge_AlgContext& context, int32_t frames)
{
    for (int32_t channel = 0; channel < kHostBridge_MainOutputChannels; ++channel)
        std::copy_n(context.mAudioIn[channel], frames, context.mAudioOut[channel]);
    Silence(context, frames, kHostBridge_MainOutputChannels);
}

// The first failing block of a run is logged; the instance stays silent while its processing fails.
void ProcessFailed(HostBridge_Parameters& parameters, const HostBridge_AlgContext& context, int32_t frames,
                   const char* reason) noexcept
{
    Silence(context, frames, 0);
    if (parameters.MarkProcessFailure())
        return;
    // The log call is wrapped because a throw escaping this noexcept function would call
    // std::terminate on the render thread.
    try {
        CLog::Error("process", "Exception in Process - ", reason);
    } catch (...) {
    }
}

void RenderInstance(HostBridge_AlgContext& context) noexcept
{
    // A missing or negative buffer length becomes 0 frames, so fill and copy write nothing; for
    // example, -5 gives 0.
    const int32_t frames = context.mBufferLength != nullptr ? std::max(*context.mBufferLength, 0) : 0;
    if (context.mBypass != nullptr && *context.mBypass != 0) {
        Bypass(context, frames);
        return;
    }
    // Without private data the outputs are left untouched, not silenced.
    if (context.mPrivateData == nullptr)
        return;
    HostBridge_Parameters* parameters = context.mPrivateData->mParameters;
    if (parameters == nullptr || parameters->IsLoadingChunk()) {
        Silence(context, frames, 0);
        return;
    }
    IFakeHost* host = parameters->GetFakeHost();
    if (host == nullptr)
        return;
    try {
        host->Process(&context);
        parameters->MarkProcessSuccess();
    } catch (const std::exception& exception) {
        ProcessFailed(*parameters, context, frames, exception.what());
    } catch (...) {
        ProcessFailed(*parameters, context, frames, "unknown exception");
    }
}

} // namespace

void HostBridge_RenderCallback(void* const instancesBegin[], const void* instancesEnd)
{
    if (instancesBegin == nullptr)
        return;
    // The end is compared as a pointer bound, and null entries in the range are skipped.
    for (void* const* walk = instancesBegin; walk < instancesEnd; ++walk)
        if (*walk != nullptr)
            RenderInstance(*static_cast<HostBridge_AlgContext*>(*walk));
}
