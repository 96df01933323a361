#pragma once

#include "CFakeHostVST2.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace Vantrel::Testing {

// A test on the test instrument: Open creates and initialises a host (of a kind derived from the
// host's, when a test needs one) on it and clears the call log; the host is quit at the end.
class Vst2HostTest : public testing::Test {
protected:
    template <class Host = CFakeHostVST2>
    Host& Open()
    {
        auto created = std::make_unique<Host>(&owner, instrument.Path());
        Host& opened = *created;
        host = std::move(created);
        host->Init();
        instrument.ClearCalls();
        return opened;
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
