#pragma once

#include "CFakeHostVST2.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace Vantrel::Testing {

// A test on the test instrument: Open creates and initialises a host on it and clears the call log;
// the host is quit at the end.
class Vst2HostTest : public testing::Test {
protected:
    void Open()
    {
        host = std::make_unique<CFakeHostVST2>(&owner, instrument.Path());
        host->Init();
        instrument.ClearCalls();
    }
    void TearDown() override
    {
        if (host != nullptr)
            host->Quit();
    }

    TestInstrument instrument{VST2_TEST_INSTRUMENT};
    RecordingOwner owner;
    std::unique_ptr<CFakeHostVST2> host;
};

} // namespace Vantrel::Testing
