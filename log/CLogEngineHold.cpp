#include "CLogEngineHold.h"

#include "CLog.h"

#include <mutex>

namespace {

// Holds are taken and given back on the main thread; the mutex orders a last hold's end against a new
// hold's start, so that the new holder never finds the engine ending under it.
struct Holds {
    std::mutex mutex;
    int count = 0;
};

Holds& TheHolds()
{
    static Holds holds;
    return holds;
}

} // namespace

CLogEngineHold::CLogEngineHold()
{
    Holds& holds = TheHolds();
    std::lock_guard lock(holds.mutex);
    ++holds.count;
    CSingleton<CLog>::GetInstance();
}

CLogEngineHold::~CLogEngineHold()
{
    Holds& holds = TheHolds();
    std::lock_guard lock(holds.mutex);
    if (--holds.count == 0)
        CSingleton<CLog>::DestroyInstance();
}
