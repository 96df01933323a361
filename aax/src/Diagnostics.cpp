/*
 * Prints exactly the view's bytes, since it need not end in a null byte.
 */
#include "Diagnostics.h"

#include <cstdio>

void AAX_Diagnostics::Line(std::string_view text)
{
    std::fprintf(stderr, "AAX: %.*s\n", static_cast<int>(text.size()), text.data());
}
