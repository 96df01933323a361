#pragma once

#include "PlugInLibrary.h"

#include <string>

namespace Vantrel::AAXHost {

// A registered library's whole description as text: the registration's answer, the package, the effects
// and every description call in order, one per line.
std::string DescriptionText(const PlugInLibrary& library);

} // namespace Vantrel::AAXHost
