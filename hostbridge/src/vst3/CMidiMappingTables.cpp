/*
 * Creates a channel's controller table on first fill, with every entry unmapped.
 */
#include "CMidiMappingTables.h"

CMidiMappingTables::ControllerTable& CMidiMappingTables::ControllersToFill(int32_t channel)
{
    auto& table = mControllers[channel];
    // Later calls reuse the table, keeping its mappings.
    if (!table) {
        table = std::make_unique<ControllerTable>();
        for (auto& entry : *table)
            entry.store(kNone, std::memory_order_relaxed);
    }
    return *table;
}
