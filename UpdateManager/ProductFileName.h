#pragma once

#include "ProductModel.h"

#include <string>

namespace Vantrel::UpdateManager {

// A file name of the product's own, whatever its SKU and type hold: "TYPE_SKU", where letters, digits,
// "-", "_" and "." stay and every other byte becomes "%XX". It holds no separator, is never "." or ".."
// and, for the engine's types (letters), never hidden.
std::string ProductFileName(const ProductKey& key);

} // namespace Vantrel::UpdateManager
