/*
 * Shared fixture for the AAX host tests. Each TestEffectHost opens the test gain module and
 * creates instances of its effect on one transport. Failures are recorded as non-fatal
 * expectations, so callers must still check the library and each instance for null.
 */
#pragma once

#include "EffectInstance.h"
#include "PlugInLibrary.h"
#include "TestGainEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace AAXTesting {

inline const std::string kTestEffect = AAX_TEST_GAIN_EFFECT;

// The test gain effect, loaded by the test host, and its instances.
class TestEffectHost {
public:
    TestEffectHost()
    {
        std::string error;
        library = Vantrel::AAXHost::PlugInLibrary::Open(kTestEffect, error);
        EXPECT_NE(library, nullptr) << error;
    }

    std::unique_ptr<Vantrel::AAXHost::EffectInstance> NewInstance()
    {
        std::string error;
        auto instance = Vantrel::AAXHost::EffectInstance::Create(library, TestGain::kEffectID, transport, {}, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    // Every instance is created on this transport, so changing it here, such as setting it
    // playing, reaches all of them.
    Vantrel::AAXHost::HostTransport transport;
    std::shared_ptr<Vantrel::AAXHost::PlugInLibrary> library;
};

} // namespace AAXTesting
