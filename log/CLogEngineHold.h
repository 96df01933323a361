#pragma once

// Keeps the module's log engine alive while any hold lives, and ends it with the last hold. An object
// whose threads log for as long as it lives (an effect instance and its render thread) holds the engine,
// so that the end of one such object never leaves another's threads to build a new engine mid-call.
class CLogEngineHold {
public:
    CLogEngineHold();
    ~CLogEngineHold();
    CLogEngineHold(const CLogEngineHold&) = delete;
    CLogEngineHold& operator=(const CLogEngineHold&) = delete;
};
