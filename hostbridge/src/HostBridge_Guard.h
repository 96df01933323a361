#pragma once

#include "AAX.h"
#include "CLog.h"

#include <exception>

namespace HostBridge {

// Runs one operation that the AAX host called; an exception of any type stops here, with one log line
// naming the operation, and the operation answers AAX_ERROR_UNKNOWN_EXCEPTION.
template <class Operation>
AAX_Result Guarded(const char* category, const char* operation, Operation&& run) noexcept
{
    try {
        return run();
    } catch (const std::exception& exception) {
        try {
            CLog::Error(category, "Exception in ", operation, " - ", exception.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            CLog::Error(category, "Exception in ", operation, " - unknown exception");
        } catch (...) {
        }
    }
    return AAX_ERROR_UNKNOWN_EXCEPTION;
}

} // namespace HostBridge
