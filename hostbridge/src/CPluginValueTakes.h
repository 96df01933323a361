#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

// The values the plug-in changed by itself on their way into the AAX side. Each is posted to the AAX host as
// a new value, which the host answers with an update: that answer is the AAX side taking the value, not an
// edit to pass on to the plug-in. One post per parameter waits for its answer at a time, and the latest
// value reported meanwhile waits behind it. An edit that the AAX host makes while a post waits is newer:
// the answer then changes nothing, and the values reported before the edit are dropped. Any thread but the
// render thread.
class CPluginValueTakes {
public:
    // The plug-in reports a value; the AAX side holds `held`. The value to post now, if any.
    std::optional<double> Report(int32_t index, double value, double held);

    enum class Kind {
        Edit,   // the AAX host's own: the plug-in takes it
        Taken,  // the answer to a post: the AAX side takes it, the plug-in has it
        Stale,  // the answer to a post that an edit overtook: nothing takes it
    };
    struct Update {
        Kind kind;
        // What to post once this update is through: the value reported since, or after a stale answer the
        // AAX side's own, so that the host learns it back.
        std::optional<double> post;
    };
    // An update from the AAX host of a parameter that the AAX side holds at `held`.
    Update Classify(int32_t index, double value, double held);

private:
    struct Waiting {
        double posted;
        bool overtaken = false;
        std::optional<double> next;
    };

    std::mutex mMutex;
    std::map<int32_t, Waiting> mWaiting;
};
