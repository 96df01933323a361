#pragma once

#include <cstdint>

namespace Vantrel::Platform {

// The operating system's identifier of the calling thread.
uint32_t CurrentThreadId();

// Whether a thread of this process with that identifier still exists. A thread that has ended may
// still be reported for a short while; an identifier is only reused once its thread is gone.
bool ThreadExists(uint32_t id);

} // namespace Vantrel::Platform
