/*
 * Tracks, for each parameter index, the one value posted to the AAX host that still awaits its
 * answer, under one mutex. Report creates that entry or queues a newer value behind it; Classify
 * matches each host update against it, then either re-arms the entry with the value to post next
 * or removes it.
 */
#include "CPluginValueTakes.h"

std::optional<double> CPluginValueTakes::Report(int32_t index, double value, double held)
{
    const std::lock_guard lock(mMutex);
    const auto waiting = mWaiting.find(index);
    // While a post waits, a new value only replaces the queued one; nothing is posted until the
    // answer comes.
    if (waiting != mWaiting.end()) {
        waiting->second.next = value;
        return std::nullopt;
    }
    // A value the AAX side already holds needs no post.
    if (value == held)
        return std::nullopt;
    mWaiting.emplace(index, Waiting{value, false, std::nullopt});
    return value;
}

CPluginValueTakes::Update CPluginValueTakes::Classify(int32_t index, double value, double held)
{
    const std::lock_guard lock(mMutex);
    const auto found = mWaiting.find(index);
    if (found == mWaiting.end())
        return {Kind::Edit, std::nullopt};
    Waiting& waiting = found->second;
    if (value != waiting.posted) {
        // The host's own edit, newer than every value reported so far.
        waiting.overtaken = true;
        waiting.next.reset();
        return {Kind::Edit, std::nullopt};
    }
    const Kind kind = waiting.overtaken ? Kind::Stale : Kind::Taken;
    std::optional<double> post = waiting.next;
    if (kind == Kind::Stale && !post)
        post = held;
    // The queued value equals the answer just taken, so nothing new needs posting.
    if (kind == Kind::Taken && post == value)
        post.reset();
    // Re-arming makes the value posted now the awaited answer, so the next update is matched
    // against it.
    if (post)
        waiting = Waiting{*post, false, std::nullopt};
    else
        mWaiting.erase(found);
    return {kind, post};
}
