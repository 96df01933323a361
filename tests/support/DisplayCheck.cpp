// A GUI test needs an X display, and without one the toolkit ends the process part-way through a
// test. A GUI test program ends at once instead, saying why, with exit code 1: a failure, where tests
// that gtest skipped would count as skipped.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

bool DisplayOpensOnce()
{
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr)
        return false;
    const auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    void* display = open != nullptr && close != nullptr ? open(nullptr) : nullptr;
    if (display != nullptr)
        close(display);
    dlclose(x11);
    return display != nullptr;
}

// A display under load may turn a connection away for a moment: a few tries, a second apart.
bool DisplayOpens()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (DisplayOpensOnce())
            return true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return false;
}

class DisplayCheck : public testing::Environment {
public:
    void SetUp() override
    {
        if (DisplayOpens())
            return;
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "no X display could be opened (DISPLAY=\"%s\"): run the tests through scripts/test.sh, "
                     "which starts one virtual display for the whole run, or set DISPLAY\n",
                     display != nullptr ? display : "");
        std::exit(1);
    }
};

[[maybe_unused]] testing::Environment* const displayCheck = testing::AddGlobalTestEnvironment(new DisplayCheck);

} // namespace
