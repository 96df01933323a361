#pragma once

// Counts the allocations (operator new) and mutex locks that the calling thread makes while a Counting
// scope is open. Linking the vantrel_call_counting library replaces the program's allocator and
// pthread_mutex_lock, so only programs that measure these link it.

namespace Vantrel::Testing {

struct Counting {
    Counting();
    ~Counting();
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

    int Allocations() const;
    int Locks() const;
};

} // namespace Vantrel::Testing
