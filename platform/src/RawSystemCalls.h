#pragma once

// System calls made without the C library, for code that runs in a process sharing the caller's memory
// (clone with CLONE_VM) while the caller's threads run on: such code must leave alone all that the C
// library shares between threads, errno included, which belongs to the thread that made the clone.
// Each call answers its result, or the negated error number. Each is inlined, even in an unoptimised
// build, so that no shared copy built with another file's instrumentation can be called instead.

#include <sys/syscall.h>

namespace Vantrel::Platform::Raw {

#if defined(__x86_64__)

[[gnu::always_inline]] static inline long Call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0)
{
    register long r10 asm("r10") = d;
    register long r8 asm("r8") = e;
    register long r9 asm("r9") = f;
    long result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return result;
}

// A new process made by clone with `flags`, that runs `run(argument)` on the stack whose (16-byte
// aligned) top is `stackTop` and ends with its result: it never comes back here. The new process
// takes `run` and `argument` from wherever the compiler put them (the frame pointer's register
// included) before it clears the frame pointer. With CLONE_PARENT_SETTID
// in `flags`, the system writes the new process's id to `parentTid` before either process runs on.
[[gnu::always_inline]] static inline long Clone(unsigned long flags, void* stackTop, int* parentTid, int (*run)(void*), void* argument)
{
    register long childTid asm("r10") = 0;
    register long tls asm("r8") = 0;
    long result;
    asm volatile("syscall\n\t"
                 "test %%rax, %%rax\n\t"
                 "jnz 1f\n\t"
                 "mov %[argument], %%rdi\n\t"
                 "mov %[run], %%rax\n\t"
                 "xor %%ebp, %%ebp\n\t"
                 "call *%%rax\n\t"
                 "mov %%eax, %%edi\n\t"
                 "mov %[exit], %%eax\n\t"
                 "syscall\n\t"
                 "hlt\n"
                 "1:"
                 : "=a"(result)
                 : "a"(SYS_clone), "D"(flags), "S"(stackTop), "d"(parentTid), "r"(childTid), "r"(tls),
                   [run] "r"(run), [argument] "r"(argument), [exit] "i"(SYS_exit)
                 : "rcx", "r11", "memory");
    return result;
}

#elif defined(__aarch64__)

[[gnu::always_inline]] static inline long Call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0)
{
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    register long x4 asm("x4") = e;
    register long x5 asm("x5") = f;
    asm volatile("svc #0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x5) : "memory");
    return x0;
}

[[gnu::always_inline]] static inline long Clone(unsigned long flags, void* stackTop, int* parentTid, int (*run)(void*), void* argument)
{
    register long x8 asm("x8") = SYS_clone;
    register long x0 asm("x0") = static_cast<long>(flags);
    register void* x1 asm("x1") = stackTop;
    register int* x2 asm("x2") = parentTid;
    register long x3 asm("x3") = 0; // tls
    register long x4 asm("x4") = 0; // child tid
    asm volatile("svc #0\n\t"
                 "cbnz x0, 1f\n\t"
                 "mov x0, %[argument]\n\t"
                 "mov x8, %[run]\n\t"
                 "mov x29, xzr\n\t"
                 "blr x8\n\t"
                 "mov x8, %[exit]\n\t"
                 "svc #0\n\t"
                 "brk #0\n"
                 "1:"
                 : "+r"(x0)
                 : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), [run] "r"(run), [argument] "r"(argument),
                   [exit] "i"(SYS_exit)
                 : "x30", "memory");
    return x0;
}

#else
#error "no system calls without the C library written for this processor"
#endif

} // namespace Vantrel::Platform::Raw
