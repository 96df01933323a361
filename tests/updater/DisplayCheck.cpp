// The toolkit's GUI side needs an X display, and without one it ends the process part-way through a
// test. Every test of a GUI test program fails at once instead, saying why.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

bool DisplayOpens()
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

class DisplayCheck : public testing::Environment {
public:
    void SetUp() override
    {
        if (!DisplayOpens()) {
            const char* display = std::getenv("DISPLAY");
            GTEST_FAIL() << "no X display could be opened (DISPLAY=\"" << (display != nullptr ? display : "")
                         << "\"): run the tests through scripts/test.sh, which starts one virtual display for "
                            "the whole run, or set DISPLAY";
        }
    }
};

[[maybe_unused]] testing::Environment* const displayCheck = testing::AddGlobalTestEnvironment(new DisplayCheck);

} // namespace
