#pragma once

namespace Vantrel::Testing {

// Counts the calling thread's allocations (operator new) and mutex locks while it lives. Counting
// works only in a program that links the vantrel_call_counting objects, which replace both for the
// whole program.
class CallCounting {
public:
    CallCounting();
    ~CallCounting();
    CallCounting(const CallCounting&) = delete;
    CallCounting& operator=(const CallCounting&) = delete;

    int Allocations() const;
    int Locks() const;
};

} // namespace Vantrel::Testing
