/*
 * Keeps one atomic count shared by all threads; relaxed order is used because no other data is
 * published through the count.
 */
#include "LiveObjects.h"

#include <atomic>

namespace {
std::atomic<int64_t> gLiveObjects{0};
}

void AAX_LiveObjects::Created()
{
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
}

void AAX_LiveObjects::Destroyed()
{
    gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
}

int64_t AAX_LiveObjects::Count()
{
    return gLiveObjects.load(std::memory_order_relaxed);
}
