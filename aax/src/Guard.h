#pragma once

#include "AAX.h"
#include "Diagnostics.h"

#include <exception>
#include <string>

// Runs one call into the plug-in's code at the library's boundary: an exception becomes a diagnostic line
// and AAX_ERROR_UNKNOWN_EXCEPTION, so that none reaches the host.
template <class Call>
AAX_Result AAX_Guarded(const char* operation, Call&& call) noexcept
{
    try {
        return call();
    } catch (const std::exception& error) {
        AAX_Diagnostics::Line(std::string(operation) + " stopped by an exception: " + error.what());
    } catch (...) {
        AAX_Diagnostics::Line(std::string(operation) + " stopped by an exception");
    }
    return AAX_ERROR_UNKNOWN_EXCEPTION;
}
