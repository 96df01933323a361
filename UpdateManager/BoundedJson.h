#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstddef>
#include <string_view>

namespace Vantrel::UpdateManager {

// Deeper than any answer or file of ours: the parser recurses once per level, so a deep enough text
// would exhaust the stack.
inline constexpr std::size_t kLargestJsonNesting = 64;

// Parses `text` as JSON into `out`. Throws boost::property_tree::json_parser_error for text that is not
// JSON and, before parsing, for objects and arrays nested deeper than kLargestJsonNesting.
void ReadBoundedJson(std::string_view text, boost::property_tree::ptree& out);

} // namespace Vantrel::UpdateManager
