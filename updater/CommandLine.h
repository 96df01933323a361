#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Updater {

// What the updater is asked to do: "--product-sku SKU [--server ADDRESS] [-- PROGRAM ARGUMENTS...]".
struct UpdaterCommandLine {
    std::string sku;
    std::string server;
    // The product's program and its arguments, exactly as given after "--".
    std::vector<std::string> relaunchArguments;
};

// Nothing when the SKU is missing or empty: the caller prints the usage text.
std::optional<UpdaterCommandLine> ParseCommandLine(const std::vector<std::string>& parameters);

void PrintUsage();

// The server address, or an explanation of why it is not one.
std::optional<std::string> ServerAddressProblem(const std::string& server);

// "Invalid server address '...': problem", without the address's user information.
void PrintInvalidServerAddress(const std::string& server, const std::string& problem);

} // namespace Vantrel::Updater
