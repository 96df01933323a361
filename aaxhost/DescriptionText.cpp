/*
 * Writes the registration result, the manufacturer, each package name, the package version, each
 * effect with its component count and each recorded call into one string stream, one item per
 * line, with the calls indented by two spaces under a "Calls:" heading.
 */
#include "DescriptionText.h"

#include <sstream>

namespace Vantrel::AAXHost {

std::string DescriptionText(const PlugInLibrary& library)
{
    const AAX_CCollectionDescription& description = library.Description();
    std::ostringstream text;
    text << "Registration: " << library.RegistrationResult() << '\n';
    text << "Manufacturer: " << description.manufacturerName << '\n';
    for (const std::string& name : description.packageNames)
        text << "Package: " << name << '\n';
    text << "Package version: " << description.packageVersion << '\n';
    for (const AAX_CEffectDescription* effect : description.effects)
        text << "Effect: " << effect->effectID << " (" << effect->components.size() << " component"
             << (effect->components.size() == 1 ? "" : "s") << ")\n";
    text << "Calls:\n";
    for (const std::string& call : description.calls)
        text << "  " << call << '\n';
    return text.str();
}

} // namespace Vantrel::AAXHost
