#pragma once

#include <cstdint>

// Where a host hands the values that the plug-in changed by itself (a program it chose, a preset, a state it
// loaded, a value its processor reports): the AAX side takes them as its own values, on the main thread, not
// as edits: nothing is touched or released, and nothing goes back to the plug-in.
class IPluginValueSink {
public:
    // The plug-in's value of the parameter at that hosted index.
    virtual void TakePluginValue(uint32_t index, double value) = 0;
    // The plug-in changed values without reporting each: every one is read again.
    virtual void TakeAllPluginValues() = 0;

protected:
    ~IPluginValueSink() = default;
};
