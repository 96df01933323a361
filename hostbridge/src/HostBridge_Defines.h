#pragma once

// The build constants: which instrument this library presents, under which identifiers and in which
// version. The values are build settings (HostBridge_BuildSettings.h); the plug-in kind and the
// ProgramData folder are fixed per module (HostBridge_ModuleSettings.cpp).

#include "AAX.h"
#include "HostBridge_BuildSettings.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace BuildInfo {

inline constexpr std::size_t kMaxBundleIdLength = 255;

struct BundleIdText {
    char text[kMaxBundleIdLength + 1]{};
};

// The maker's reverse-domain identifier, ".aax.", then the product name with every blank made "-".
constexpr BundleIdText MakeBundleId(std::string_view makerDomain, std::string_view productName)
{
    constexpr std::string_view separator = ".aax.";
    if (makerDomain.size() + separator.size() + productName.size() > kMaxBundleIdLength)
        throw std::length_error("bundle id too long");
    BundleIdText id;
    std::size_t length = 0;
    for (char c : makerDomain)
        id.text[length++] = c;
    for (char c : separator)
        id.text[length++] = c;
    for (char c : productName)
        id.text[length++] = c == ' ' ? '-' : c;
    return id;
}

inline constexpr char PRODUCT_NAME[] = HOSTBRIDGE_SETTING_PRODUCT_NAME;
inline constexpr char PRODUCT_VERSION[] = HOSTBRIDGE_SETTING_PRODUCT_VERSION;
inline constexpr char GIT_REVISION[] = HOSTBRIDGE_SETTING_GIT_REVISION;
inline constexpr char MANUFACTURER_NAME[] = HOSTBRIDGE_SETTING_MANUFACTURER_NAME;
inline constexpr AAX_CTypeID cWrapper_ManufacturerID = AAX_FourCharCode(HOSTBRIDGE_SETTING_MANUFACTURER_ID);
inline constexpr AAX_CTypeID cWrapper_ProductID = AAX_FourCharCode(HOSTBRIDGE_SETTING_PRODUCT_ID);

inline constexpr BundleIdText kBundleId = MakeBundleId(HOSTBRIDGE_SETTING_MAKER_DOMAIN, PRODUCT_NAME);
inline constexpr const char* BUNDLE_ID = kBundleId.text;
inline constexpr const char* AAX_EFFECT_ID = kBundleId.text;

// Fixed per module: "vst3" hosts a VST 3 module, "vst" a VST 2 library.
extern const char VST_PLUGIN_KIND[];
// The hosted plug-in's file extension for the kind: "vst3", or "so" for "vst".
extern const char VST_FILE_EXTENSION[];
// The library's own folder under ProgramData, ending in "/"; its "log.conf" is read by every new log engine.
extern const char PROGRAM_DATA_FOLDER[];

} // namespace BuildInfo
