// Halvion V3 as a VST 2.4 instrument: a small sine synthesizer with a gain and a release parameter,
// its state as one chunk, and an X11 editor window that shows them. The same source builds the test
// instruments: HALVION_TEST_HOOKS makes it configurable, makes it record what the host does and keeps
// its editor windowless; HALVION_ENTRY_* choose the exported entries; HALVION_KEEPS_LAST_EVENT_LIST makes
// it forget, at each effProcessEvents, the events an earlier call of the block gave, as many instruments do;
// HALVION_SORTS_EVENT_LIST makes it sort the list's pointers by time in place before it reads them.
#include "HalvionTestHooks.h"

#ifndef HALVION_TEST_HOOKS
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

// Gives each entry point C linkage and default visibility, so the host finds it by its plain name
// in the shared object even when other symbols are hidden.
#define HALVION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxParams = 64;
// Polyphony of the sine synthesizer: NoteOn steals voice 0 once all eight are sounding or
// releasing.
constexpr int kNumVoices = 8;
// MIDI events kept between effProcessEvents and the next block; any beyond this count in that span
// are dropped.
constexpr int kMaxPendingEvents = 256;
// First four bytes of every chunk GetChunk writes; SetChunk refuses data that does not start with
// them.
constexpr char kChunkMagic[4] = {'H', 'V', 'N', '2'};
constexpr const char* kProductName = "Halvion V3";

#ifdef HALVION_TEST_HOOKS
// Test builds share one control block: the test fills its setup before the entry is called and
// reads its record afterwards.
HalvionTestControl gControl;
const HalvionTestSetup& Setup() { return gControl.setup; }
HalvionTestRecord* Record() { return &gControl.record; }
#else
// Plain builds use a default-constructed setup, and Record() answers null, so every recording
// branch below is skipped.
const HalvionTestSetup gSetup{};
const HalvionTestSetup& Setup() { return gSetup; }
HalvionTestRecord* Record() { return nullptr; }
#endif

// snprintf truncates to capacity - 1 characters and always terminates; a null destination is
// ignored.
void CopyText(void* destination, const char* text, std::size_t capacity)
{
    if (destination == nullptr)
        return;
    std::snprintf(static_cast<char*>(destination), capacity, "%s", text);
}

#ifndef HALVION_TEST_HOOKS
// The editor: a child window of the host's X11 window, on a display connection of its own, drawn and
// served whenever the host idles the editor.
class HalvionEditor {
public:
    ~HalvionEditor() { Close(); }

    // The editor opens its own display connection rather than sharing the host's, so all its X11
    // traffic goes through mDisplay.
    bool Open(uintptr_t parent, const ERect& rect)
    {
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr)
            return false;
        const int screen = DefaultScreen(mDisplay);
        mWindow = XCreateSimpleWindow(mDisplay, static_cast<Window>(parent), 0, 0,
                                      static_cast<unsigned>(rect.right - rect.left),
                                      static_cast<unsigned>(rect.bottom - rect.top), 0,
                                      WhitePixel(mDisplay, screen), 0x202830);
        XSelectInput(mDisplay, mWindow, ExposureMask);
        XMapWindow(mDisplay, mWindow);
        XFlush(mDisplay);
        return true;
    }

    // Drains every queued event first, then redraws at most once, either on any Expose or when a
    // value differs from what was last drawn.
    void Idle(float gain, float release)
    {
        if (mDisplay == nullptr)
            return;
        bool exposed = false;
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            exposed = exposed || event.type == Expose;
        }
        if (exposed || gain != mShownGain || release != mShownRelease)
            Draw(gain, release);
    }

    // Nulling mDisplay makes a second Close, including the one from the destructor, do nothing.
    void Close()
    {
        if (mDisplay == nullptr)
            return;
        XDestroyWindow(mDisplay, mWindow);
        XCloseDisplay(mDisplay);
        mDisplay = nullptr;
    }

private:
    void Draw(float gain, float release)
    {
        mShownGain = gain;
        mShownRelease = release;
        GC context = DefaultGC(mDisplay, DefaultScreen(mDisplay));
        XClearWindow(mDisplay, mWindow);
        XSetForeground(mDisplay, context, WhitePixel(mDisplay, DefaultScreen(mDisplay)));
        char line[64];
        XDrawString(mDisplay, mWindow, context, 20, 30, kProductName, static_cast<int>(std::strlen(kProductName)));
        std::snprintf(line, sizeof line, "Gain %.2f   Release %.2f", static_cast<double>(gain),
                      static_cast<double>(release));
        XDrawString(mDisplay, mWindow, context, 20, 60, line, static_cast<int>(std::strlen(line)));
        XFlush(mDisplay);
    }

    Display* mDisplay = nullptr;
    Window mWindow = 0;
    // Parameters are clamped to [0, 1], so these -1 values guarantee that the first Idle after
    // Open draws.
    float mShownGain = -1.0f;
    float mShownRelease = -1.0f;
};
#else
// The test builds' editor has a size and no window.
class HalvionEditor {
public:
    // Always succeeds, so effEditOpen reports an open editor whenever the setup has one.
    bool Open(uintptr_t, const ERect&) { return true; }
    void Idle(float, float) {}
    void Close() {}
};
#endif

// A sounding voice has a note of 0 to 127; -1 marks it free. A releasing voice keeps its note
// until its level fades, so it is not free.
struct Voice {
    int note = -1;
    double phase = 0.0;
    double level = 0.0;
    bool releasing = false;
};

// Owns the AEffect handed to the host; every host callback reaches the instance through
// mEffect.object, and effClose deletes it.
class HalvionEffect {
public:
    explicit HalvionEffect(audioMasterCallback host) : mHost(host), mSetup(Setup())
    {
        std::memset(&mEffect, 0, sizeof mEffect);
        mEffect.magic = kEffectMagic;
        mEffect.dispatcher = &Dispatch;
        mEffect.setParameter = &SetParameter;
        mEffect.getParameter = &GetParameter;
        mEffect.processReplacing = &ProcessReplacing;
        mEffect.numPrograms = mSetup.numPrograms;
        // Capped at kMaxParams so mParams and the chunk layout never index beyond 64 values.
        mEffect.numParams = std::min(mSetup.numParams, kMaxParams);
        mEffect.numInputs = mSetup.numInputs;
        mEffect.numOutputs = mSetup.numOutputs;
        mEffect.flags = effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth |
                        (mSetup.hasEditor ? effFlagsHasEditor : 0);
        mEffect.uniqueID = mSetup.uniqueID;
        mEffect.version = 0x010104;
        mEffect.ioRatio = 1.0f;
        mEffect.object = this;
        // Gain (parameter 0) starts at 0.5 and every other parameter at 0.3.
        for (int i = 0; i < kMaxParams; ++i)
            mParams[i] = i == 0 ? 0.5f : 0.3f;
    }

    ~HalvionEffect() { StopAutomation(); }

    AEffect* Effect() { return &mEffect; }

private:
    static HalvionEffect* From(AEffect* effect) { return static_cast<HalvionEffect*>(effect->object); }

    static VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt)
    {
        HalvionEffect* self = From(effect);
        // Each dispatcher call is logged, effClose included, while the record has room; later
        // calls are not logged.
        if (HalvionTestRecord* record = Record(); record != nullptr && record->numCalls < record->kMaxCalls)
            record->calls[record->numCalls++] = {opcode, index, value, opt};
        // The instance is gone after this, so effClose is handled before any member is touched;
        // the destructor stops the automation thread.
        if (opcode == effClose) {
            delete self;
            return 1;
        }
        return self->Dispatch(opcode, index, value, ptr, opt);
    }

    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        switch (opcode) {
        case effOpen:
            if (mSetup.automateFromOwnThread)
                StartAutomation();
            return 0;
        case effSetProgram:
            mProgram = static_cast<int>(value);
            return 0;
        case effGetProgram:
            return mProgram;
        case effGetProgramName:
            ProgramName(ptr, mProgram);
            return 1;
        // Out-of-range indexes and setups without indexed names answer 0 and leave ptr untouched.
        case effGetProgramNameIndexed:
            if (!mSetup.indexedProgramNames || index < 0 || index >= mSetup.numPrograms)
                return 0;
            ProgramName(ptr, index);
            return 1;
        case effGetParamName:
            if (index >= 0 && index < mEffect.numParams)
                CopyText(ptr, index == 0 ? "Gain" : index == 1 ? "Release" : "Spare", 8);
            return 0;
        case effGetParamLabel:
            CopyText(ptr, index == 0 ? "dB" : "s", 8);
            return 0;
        case effGetParamDisplay:
            if (index >= 0 && index < mEffect.numParams)
                std::snprintf(static_cast<char*>(ptr), 8, "%.2f", static_cast<double>(mParams[index].load()));
            return 0;
        case effSetSampleRate:
            mSampleRate = opt;
            return 0;
        case effEditGetRect:
            // The rectangle belongs to the setup, which has static lifetime, so the pointer
            // written stays valid after this call.
            if (!mSetup.hasEditor || ptr == nullptr)
                return 0;
            *static_cast<const ERect**>(ptr) = &mSetup.editorRect;
            return 1;
        case effEditOpen:
            // The parent is recorded before the checks, so tests see it even when the open is
            // refused.
            if (HalvionTestRecord* record = Record())
                record->editorParent = ptr;
            // A second effEditOpen while the editor is open is refused with 0 rather than opening
            // another window.
            if (!mSetup.hasEditor || mEditorOpen)
                return 0;
            mEditorOpen = mEditor.Open(reinterpret_cast<uintptr_t>(ptr), mSetup.editorRect);
            return mEditorOpen ? 1 : 0;
        case effEditIdle:
            if (mEditorOpen)
                mEditor.Idle(mParams[0], mParams[1]);
            return 0;
        case effEditClose:
            if (mEditorOpen)
                mEditor.Close();
            mEditorOpen = false;
            return 0;
        case effGetChunk:
            return GetChunk(static_cast<void**>(ptr));
        case effSetChunk:
            return SetChunk(static_cast<const unsigned char*>(ptr), value);
        case effProcessEvents:
            TakeEvents(static_cast<const VstEvents*>(ptr));
            return 1;
        case effGetEffectName:
        case effGetProductString:
            CopyText(ptr, kProductName, kVstMaxEffectNameLen);
            return 1;
        case effGetVendorString:
            CopyText(ptr, mSetup.vendor, kVstMaxVendorStrLen);
            return 1;
        case effGetVendorVersion:
            return mSetup.vendorVersion;
        case effCanDo:
            return CanDo(static_cast<const char*>(ptr));
        case effGetVstVersion:
            return 2400;
        default:
            return 0;
        }
    }

    void ProgramName(void* destination, int program) const
    {
        if (destination != nullptr)
            std::snprintf(static_cast<char*>(destination), 24, "Program %d", program);
    }

    // Exactly five capabilities answer 1; any other string gets whatever the setup chooses.
    VstIntPtr CanDo(const char* capability) const
    {
        if (capability == nullptr)
            return 0;
        for (const char* known : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo", "sendVstEvents",
                                  "sendVstMidiEvent"})
            if (std::strcmp(capability, known) == 0)
                return 1;
        return mSetup.otherCanDoAnswer;
    }

    // Magic, parameter count and values, then zero padding up to the set size and the growth so far.
    VstIntPtr GetChunk(void** address)
    {
        // Example: two parameters give 16 bytes; with a set size of 100 and growth of 10, the
        // calls yield 100, 110, 120 bytes, because mChunkCalls is incremented after use.
        const long values = 8 + 4L * mEffect.numParams;
        mChunk.assign(static_cast<std::size_t>(std::max(values, mSetup.chunkSize + mSetup.chunkGrowth * mChunkCalls++)), 0);
        std::memcpy(mChunk.data(), kChunkMagic, 4);
        const uint32_t count = static_cast<uint32_t>(mEffect.numParams);
        std::memcpy(mChunk.data() + 4, &count, 4);
        for (int i = 0; i < mEffect.numParams; ++i) {
            const float value = mParams[i];
            std::memcpy(mChunk.data() + 8 + 4 * i, &value, 4);
        }
        // The buffer lives in mChunk until the next effGetChunk, so the host may read it after
        // this call returns.
        if (address != nullptr)
            *address = mSetup.chunkIsNull ? nullptr : mChunk.data();
        // Test setups can make the returned length differ from the buffer's real size.
        return mSetup.chunkLengthLies ? mSetup.chunkLengthAnswer : static_cast<VstIntPtr>(mChunk.size());
    }

    VstIntPtr SetChunk(const unsigned char* data, VstIntPtr length)
    {
        // The raw bytes are recorded before validation, truncated to the record's buffer, so
        // refused chunks are also visible to tests.
        if (HalvionTestRecord* record = Record()) {
            record->setChunkLength = static_cast<VstInt32>(length);
            if (data != nullptr && length > 0)
                std::memcpy(record->setChunkBytes, data,
                            std::min<std::size_t>(static_cast<std::size_t>(length), sizeof record->setChunkBytes));
        }
        uint32_t count = 0;
        // Requires at least the eight-byte header and the magic; anything else is refused with 0
        // and no parameter changes.
        if (data == nullptr || length < 8 || std::memcmp(data, kChunkMagic, 4) != 0)
            return 0;
        std::memcpy(&count, data + 4, 4);
        // The count must equal this instance's parameter count and the data must hold every value;
        // count is at most 64 here, so 4 * count cannot overflow.
        if (count != static_cast<uint32_t>(mEffect.numParams) || static_cast<std::size_t>(length) < 8 + 4 * count)
            return 0;
        for (uint32_t i = 0; i < count; ++i) {
            float value;
            std::memcpy(&value, data + 8 + 4 * i, 4);
            // Values are read in native byte order and clamped, so a stored 1.5 loads as 1.0.
            mParams[i] = std::clamp(value, 0.0f, 1.0f);
        }
        return 1;
    }

    // Only the first three MIDI bytes of each MIDI event are kept; they are played at the start of
    // the next block, whatever their deltaFrames.
    void TakeEvents(const VstEvents* events)
    {
        if (events == nullptr)
            return;
#ifdef HALVION_KEEPS_LAST_EVENT_LIST
        // Without this, events from several effProcessEvents calls before one block accumulate
        // until Process plays them.
        mNumPending = 0;
#endif
        if (HalvionTestRecord* record = Record())
            record->lastEventListSize = events->numEvents;
#ifdef HALVION_SORTS_EVENT_LIST
        // The list is the host's writable memory; some effects order it where it lies.
        VstEvent** writable = const_cast<VstEvent**>(EventsOf(*events));
        // stable_sort keeps events of equal deltaFrames in their given order; null pointers are
        // moved to the end.
        std::stable_sort(writable, writable + events->numEvents, [](const VstEvent* a, const VstEvent* b) {
            return a != nullptr && (b == nullptr || a->deltaFrames < b->deltaFrames);  // nulls last
        });
#endif
        // Read after any sorting, so in sorting builds the pending order follows deltaFrames.
        VstEvent* const* list = EventsOf(*events);
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = list[i];
            if (event == nullptr)
                continue;
            if (HalvionTestRecord* record = Record(); record != nullptr && record->numEvents < record->kMaxEvents) {
                HalvionEventRecord& entry = record->events[record->numEvents++];
                entry = {event->type, event->byteSize, event->deltaFrames, event->flags, {}, 0};
                if (event->type == kVstMidiType) {
                    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
                    std::memcpy(entry.midiData, midi->midiData, 4);
                    entry.noteOffVelocity = static_cast<unsigned char>(midi->noteOffVelocity);
                }
            }
            // Non-MIDI events are recorded but not played.
            if (event->type == kVstMidiType && mNumPending < kMaxPendingEvents)
                std::memcpy(mPending[mNumPending++], reinterpret_cast<const VstMidiEvent*>(event)->midiData, 3);
        }
    }

    void PlayPendingEvents()
    {
        for (int i = 0; i < mNumPending; ++i) {
            // The channel nibble is masked off, so notes on every channel drive the same voices.
            const unsigned char status = mPending[i][0] & 0xF0;
            const int note = mPending[i][1] & 0x7F;
            const int velocity = mPending[i][2] & 0x7F;
            // A note-on with velocity 0 counts as a note-off, as does any 0x80 status; other
            // statuses are ignored.
            if (status == 0x90 && velocity > 0)
                NoteOn(note, velocity);
            else if (status == 0x80 || status == 0x90)
                NoteOff(note);
        }
        mNumPending = 0;
    }

    void NoteOn(int note, int velocity)
    {
        // Takes the first free voice; if none is free, voice 0 is restarted from zero phase.
        Voice* voice = std::find_if(mVoices, mVoices + kNumVoices, [](const Voice& v) { return v.note < 0; });
        if (voice == mVoices + kNumVoices)
            voice = mVoices;
        *voice = {note, 0.0, velocity / 127.0, false};
    }

    void NoteOff(int note)
    {
        // Every voice on that note is released, so repeated note-ons of one note all fade
        // together.
        for (Voice& voice : mVoices)
            if (voice.note == note)
                voice.releasing = true;
    }

    static void SetParameter(AEffect* effect, VstInt32 index, float value)
    {
        HalvionEffect* self = From(effect);
        if (index < 0 || index >= self->mEffect.numParams)
            return;
        // Out-of-range indexes are ignored; stored values are clamped, but the record keeps the
        // value as sent.
        self->mParams[index] = std::clamp(value, 0.0f, 1.0f);
        if (HalvionTestRecord* record = Record()) {
            ++record->numSetParameter;
            record->lastSetParameterIndex = index;
            record->lastSetParameterValue = value;
        }
    }

    static float GetParameter(AEffect* effect, VstInt32 index)
    {
        HalvionEffect* self = From(effect);
        // Any index outside the parameter count reads as 0.
        return index >= 0 && index < self->mEffect.numParams ? self->mParams[index].load() : 0.0f;
    }

    static void ProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
    {
        From(effect)->Process(inputs, outputs, frames);
    }

    void Process(float** inputs, float** outputs, VstInt32 frames)
    {
        // Test builds log the block as a pseudo-call and make their host calls from inside the
        // block before rendering.
        if (HalvionTestRecord* record = Record()) {
            if (record->numCalls < record->kMaxCalls)
                record->calls[record->numCalls++] = {kHalvionProcessCall, 0, frames, 0.0f};
            ++record->numProcessCalls;
            record->lastFrames = frames;
            CallHostFromBlock(*record);
        }
        PlayPendingEvents();
        const double gain = mParams[0];
        // Per-sample decay factor with a time constant of 2 * release seconds, floored at 0.01 s.
        // Example: release 0.3 at 44100 Hz gives exp(-1/26460); a full-level voice drops below
        // 1e-4 after about 5.5 s.
        const double release = std::exp(-1.0 / (std::max(0.01, 2.0 * mParams[1]) * mSampleRate));
        for (VstInt32 i = 0; i < frames; ++i) {
            double sample = 0.0;
            for (Voice& voice : mVoices) {
                if (voice.note < 0)
                    continue;
                // Equal temperament from note 69 at 440 Hz: note 81 gives 880 Hz.
                const double frequency = 440.0 * std::pow(2.0, (voice.note - 69) / 12.0);
                sample += std::sin(voice.phase) * voice.level;
                // The phase is wrapped to [0, 2π) each sample so its precision does not drift on
                // long notes.
                voice.phase = std::fmod(voice.phase + 2.0 * M_PI * frequency / mSampleRate, 2.0 * M_PI);
                // Only releasing voices decay; held notes keep their level until a note-off.
                if (voice.releasing && (voice.level *= release) < 1e-4)
                    voice.note = -1;
            }
            float through = 0.0f;
            // Every output channel gets the same synth sample plus half the sum of all inputs.
            for (VstInt32 c = 0; c < mEffect.numInputs; ++c)
                through += inputs[c][i];
            for (VstInt32 c = 0; c < mEffect.numOutputs; ++c)
                outputs[c][i] = static_cast<float>(sample * gain) + 0.5f * through;
        }
    }

    void CallHostFromBlock(HalvionTestRecord& record)
    {
        AEffect* effect = &mEffect;
        // Each host call is made only when the setup asks for it, in this fixed order: time,
        // sample rate, automation, window size, outgoing events.
        if (mSetup.askTime) {
            const auto* time = reinterpret_cast<const VstTimeInfo*>(mHost(effect, audioMasterGetTime, 0, 0, nullptr, 0));
            record.timeAnswered = time != nullptr;
            if (time != nullptr)
                record.time = *time;
        }
        if (mSetup.askSampleRate)
            record.sampleRateAnswer = mHost(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0);
        if (mSetup.automateIndex >= 0)
            mHost(effect, audioMasterAutomate, mSetup.automateIndex, 0, nullptr, mSetup.automateValue);
        if (mSetup.sizeWindowWidth != 0 || mSetup.sizeWindowHeight != 0)
            record.sizeWindowAnswer =
                mHost(effect, audioMasterSizeWindow, mSetup.sizeWindowWidth, mSetup.sizeWindowHeight, nullptr, 0);
        if (mSetup.numOutEvents > 0 || mSetup.outListHasNull)
            SendEvents();
    }

    // The new thread automates parameter 0 through values 0 to 1 in steps of 0.01, wrapping to 0,
    // until StopAutomation clears mAutomating.
    void StartAutomation()
    {
        // A local the starter waits on; the thread drops its pointer after one store, so it is
        // never touched after StartAutomation returns.
        std::atomic<bool> firstDone{false};
        mAutomating = true;
        mAutomation = std::thread([this, first = &firstDone]() mutable {
            for (float value = 0.0f; mAutomating.load(); value = value >= 1.0f ? 0.0f : value + 0.01f) {
                mHost(&mEffect, audioMasterAutomate, 0, 0, nullptr, value);
                if (first != nullptr)
                    std::exchange(first, nullptr)->store(true);  // the starter's: told once only
            }
        });
        // effOpen returns only after the host has received at least one automation call from the
        // thread.
        while (!firstDone.load())
            std::this_thread::yield();
    }

    // Joining here means no automation call reaches the host after the instance is destroyed.
    void StopAutomation()
    {
        mAutomating = false;
        if (mAutomation.joinable())
            mAutomation.join();
    }

    void SendEvents()
    {
        static char sysexDump[3] = {static_cast<char>(0xF0), 0x7E, static_cast<char>(0xF7)};
        // At most eight events are built, leaving the ninth slot of mOutList for the optional
        // trailing null.
        const int count = std::clamp(mSetup.numOutEvents, 0, 8);
        for (int i = 0; i < count; ++i) {
            const HalvionOutEvent& out = mSetup.outEvents[i];
            if (out.type == kVstSysExType) {
                // SysEx events all point at the same three static bytes; the byte size and delta
                // come from the setup as given.
                mOutSysex[i] = {kVstSysExType, out.byteSize, out.deltaFrames, 0, 3, 0, sysexDump, 0};
                mOutList.events[i] = reinterpret_cast<VstEvent*>(&mOutSysex[i]);
            } else {
                mOutMidi[i] = {out.type, out.byteSize, out.deltaFrames, 0, 0, 0, {}, 0, 0, 0, 0};
                std::memcpy(mOutMidi[i].midiData, out.midiData, 4);
                mOutList.events[i] = reinterpret_cast<VstEvent*>(&mOutMidi[i]);
            }
        }
        mOutList.numEvents = count;
        // The null pointer is counted in numEvents, so the host sees it as a real list entry.
        if (mSetup.outListHasNull)
            mOutList.events[mOutList.numEvents++] = nullptr;
        auto send = [this] {
            mHost(&mEffect, audioMasterProcessEvents, 0, 0, &mOutList, 0);
        };
        // Run on a new thread and joined, the host gets the call from another thread while the
        // block is still in progress.
        if (mSetup.sendFromOtherThread)
            std::thread(send).join();
        else
            send();
    }

    AEffect mEffect;
    audioMasterCallback mHost;
    const HalvionTestSetup& mSetup;
    // Atomic because the host may set or read parameters from other threads while blocks render.
    std::atomic<float> mParams[kMaxParams];
    HalvionEditor mEditor;
    bool mEditorOpen = false;
    int mProgram = 0;
    double mSampleRate = 44100.0;
    Voice mVoices[kNumVoices];
    unsigned char mPending[kMaxPendingEvents][3] = {};
    int mNumPending = 0;
    // Reassigned on every effGetChunk, which also invalidates the pointer handed out by the
    // previous call.
    std::vector<unsigned char> mChunk;
    long mChunkCalls = 0;
    // Outgoing events are members so they stay alive for as long as the host keeps mOutList.
    VstMidiEvent mOutMidi[8] = {};
    VstMidiSysexEvent mOutSysex[8] = {};
    std::thread mAutomation;
    std::atomic<bool> mAutomating{false};
    // Laid out like the header of VstEvents, with room for nine event pointers.
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[9];
    } mOutList = {};
};

[[maybe_unused]] AEffect* CreateEffect(audioMasterCallback host, const char* entryName)
{
    if (HalvionTestRecord* record = Record()) {
        CopyText(record->entryName, entryName, sizeof record->entryName);
        record->host = host;
        record->effect = nullptr;
        // Before any effect exists, the host is queried with a null effect, as entry points must
        // be able to.
        record->versionAtEntry = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0);
        record->idleAtEntry = host(nullptr, audioMasterIdle, 0, 0, nullptr, 0);
        host(nullptr, audioMasterGetVendorString, 0, 0, record->vendorAtEntry, 0);
        host(nullptr, audioMasterGetProductString, 0, 0, record->productAtEntry, 0);
    }
#ifdef HALVION_ENTRY_ANSWERS_NULL
    return nullptr;
#else
    // The instance is owned by its AEffect and deleted when the host dispatches effClose.
    AEffect* effect = (new HalvionEffect(host))->Effect();
    if (HalvionTestRecord* record = Record())
        record->effect = effect;
    return effect;
#endif
}

} // namespace

#ifdef HALVION_TEST_HOOKS
// Lets a test configure the setup before calling an entry and read what the instance recorded.
HALVION_EXPORT HalvionTestControl* HalvionGetTestControl()
{
    return &gControl;
}
#endif

#ifdef HALVION_ENTRY_VSTPLUGINMAIN
HALVION_EXPORT AEffect* VSTPluginMain(audioMasterCallback host)
{
    return CreateEffect(host, "VSTPluginMain");
}
#endif

#ifdef HALVION_ENTRY_MAIN
// A global function of C linkage may not be called main in C++; the symbol gets the name instead.
HALVION_EXPORT AEffect* HalvionMainEntry(audioMasterCallback host) __asm__("main");
AEffect* HalvionMainEntry(audioMasterCallback host)
{
    return CreateEffect(host, "main");
}
#endif

#ifdef HALVION_ENTRY_MAIN_MACHO
HALVION_EXPORT AEffect* main_macho(audioMasterCallback host)
{
    return CreateEffect(host, "main_macho");
}
#endif
