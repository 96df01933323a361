#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Orders the values that come back from the plug-in's blocks against the edits that go to its processor.
// Each block has a serial; an edit of a parameter notes the block that carries it at the latest; a value that
// a block before that one reported (its processor's output, a MIDI controller's value) is older than the
// edit. A state the plug-in took is newer than every value that a block before it reported. A block is named
// by a tag, the low bits of its serial, which a value carries back in 32 bits.
class CEditOrder {
public:
    // Main thread, while no block runs and nothing edits: room for that many parameters, by position.
    void Resize(int32_t parameters);
    // Render thread, before the block takes its changes.
    void StartBlock();
    // Render thread: the tag of the block that runs, and of the one that starts next.
    uint32_t BlockTag() const { return static_cast<uint32_t>(mSerial.load(std::memory_order_relaxed)); }
    uint32_t NextBlockTag() const { return BlockTag() + 1; }
    // Any thread, once an edit of the parameter at that position waits for the processor.
    void EditQueued(int32_t position);
    // Any thread, while no block runs: the plug-in took a state.
    void StateTaken();
    // Main thread: whether a value that the block of that tag gave is older than an edit of the parameter or
    // than a state the plug-in took.
    bool IsOlderThanEdit(int32_t position, uint32_t blockTag) const;

private:
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    std::atomic<uint64_t> mSerial{0};
    // Per parameter, the serial of the block that carries its latest edit at the latest; 0 for none.
    std::unique_ptr<std::atomic<uint64_t>[]> mCarriers;
    // The serial of the first block after the latest state; 0 for none.
    std::atomic<uint64_t> mStateSerial{0};
    int32_t mCount = 0;
};
