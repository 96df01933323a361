#include "Vst2TestSupport.h"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

namespace Vantrel::Testing {

int32_t FakeViewContainer::GetType()
{
    return AAX_eViewContainer_Type_X11Window;
}

AAX_Result FakeViewContainer::SetViewSize(float vertical, float horizontal)
{
    // Stored as vertical then horizontal, which is why the tests expect {height, width}.
    sizes.emplace_back(vertical, horizontal);
    return AAX_SUCCESS;
}

// Opens the test instrument's library beside the host's own load of it, reaches the instrument's
// shared setup and call record through its exported hook, and reads that call log. TestInstrument
// resets both setup and record when it is made, so each test starts from the defaults.
// FakeViewContainer reports an X11 window and records every size the host gives it.
TestInstrument::TestInstrument(const std::string& path) : mPath(path), mHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    // RTLD_NOW makes a library with unresolved symbols fail here, rather than at a later call.
    if (mHandle == nullptr)
        throw std::runtime_error("cannot open " + path + ": " + dlerror());
    auto control = reinterpret_cast<HalvionTestControlProc>(dlsym(mHandle, "HalvionGetTestControl"));
    if (control == nullptr)
        throw std::runtime_error(path + " has no test hooks");
    mControl = control();
    // Both setup and record are reset, so nothing set or logged by an earlier test carries over.
    mControl->setup = HalvionTestSetup{};
    mControl->record = HalvionTestRecord{};
}

TestInstrument::~TestInstrument()
{
    // Pairs with the dlopen in the constructor.
    dlclose(mHandle);
}

std::vector<VstInt32> TestInstrument::Opcodes() const
{
    std::vector<VstInt32> opcodes;
    const HalvionTestRecord& record = mControl->record;
    // The count is capped at kMaxCalls when more calls were made than the record holds.
    // effEditIdle calls are left out.
    for (int i = 0; i < std::min(record.numCalls, record.kMaxCalls); ++i)
        if (record.calls[i].opcode != effEditIdle)
            opcodes.push_back(record.calls[i].opcode);
    return opcodes;
}

int TestInstrument::CountOf(VstInt32 opcode) const
{
    const HalvionTestRecord& record = mControl->record;
    // The same cap as Opcodes, but effEditIdle is counted here.
    const auto* end = record.calls + std::min(record.numCalls, record.kMaxCalls);
    return static_cast<int>(std::count_if(record.calls, end, [opcode](const auto& call) { return call.opcode == opcode; }));
}

} // namespace Vantrel::Testing
