#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

// One thread's ring of log bytes and its positions. The owning thread stores lines into the free room
// only; the flush task takes what is unread. Each side publishes its position after its bytes, so the
// two never touch the same byte at the same time.
constexpr int32_t kRingSize = 10000;

struct LogBufferSlot {
    // The owning thread's number, never reused within the process (0: none yet), and its system
    // identifier, by which the flush task sees that it has ended.
    std::atomic<uint64_t> owner{0};
    std::atomic<uint32_t> thread{0};
    std::atomic<bool> inUse{false};
    std::atomic<int32_t> readPos{0};
    std::atomic<int32_t> writePos{0};
};

// Stores `length` bytes (at most kRingSize - 1) after the unread ones and answers how many bytes are
// unread now; answers nothing and stores nothing when the line does not fit in the free room.
std::optional<int32_t> StoreLine(char* ring, LogBufferSlot& slot, const char* text, int32_t length);

// Copies the unread bytes, in order, into `area` (room for kRingSize bytes), marks them read and
// returns their count.
int32_t TakeUnread(const char* ring, LogBufferSlot& slot, char* area);
