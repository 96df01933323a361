// The description's failures: each refusal of the AAX host's description objects gives an error and no
// effect without a render callback.
#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"
#include "HostBridge_Describe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Description objects that record which calls came and fail the ones a test names.
struct Script {
    // Makes NewDescriptor return null, the first refusal a description can meet.
    bool noDescriptor = false;
    bool noComponent = false;
    // Makes the component return no property map, which stops the description before the render
    // callback is added.
    bool noPropertyMap = false;
    // Returned by AddProcessProc_Native, so a case can refuse the render callback.
    AAX_Result processProcResult = AAX_SUCCESS;
    // Returned by AddEffect, so a case can refuse the finished effect.
    AAX_Result addEffectResult = AAX_SUCCESS;
    // Every recorded call in order, shared by all the fakes of one case.
    std::vector<std::string> calls;
};

class FakePropertyMap : public AAX_IPropertyMap {
public:
    // Properties are always accepted; only the absence of the map is scripted.
    AAX_Result AddProperty(AAX_EProperty, int32_t) override { return AAX_SUCCESS; }
};

class FakeComponent : public AAX_IComponentDescriptor {
public:
    explicit FakeComponent(Script& script) : mScript(script) {}
    AAX_Result AddAudioIn(AAX_CFieldIndex) override { return AAX_SUCCESS; }
    AAX_Result AddAudioOut(AAX_CFieldIndex) override { return AAX_SUCCESS; }
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex) override { return AAX_SUCCESS; }
    AAX_Result AddSampleRate(AAX_CFieldIndex) override { return AAX_SUCCESS; }
    AAX_Result AddMIDINode(AAX_CFieldIndex, AAX_EMIDINodeType, const char*, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result AddDataInPort(AAX_CFieldIndex, uint32_t, AAX_EDataInPortType) override { return AAX_SUCCESS; }
    AAX_Result AddPrivateData(AAX_CFieldIndex, int32_t, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result AddAuxOutputStem(AAX_CFieldIndex, int32_t, const char*) override { return AAX_SUCCESS; }
    // The map belongs to the component and is handed out by address, so nothing needs freeing.
    AAX_IPropertyMap* NewPropertyMap() override { return mScript.noPropertyMap ? nullptr : &mMap; }
    AAX_Result AddProcessProc_Native(AAX_CProcessProc, AAX_IPropertyMap*, AAX_CInstanceInitProc, AAX_CBackgroundProc,
                                     AAX_CSelector*) override
    {
        mScript.calls.push_back("AddProcessProc_Native");
        // Recorded before the scripted result is returned, so a refused callback still appears in
        // the log.
        return mScript.processProcResult;
    }

private:
    Script& mScript;
    FakePropertyMap mMap;
};

class FakeEffect : public AAX_IEffectDescriptor {
public:
    // Each fake holds the same Script by reference, so their calls interleave in one log in the
    // order they came.
    explicit FakeEffect(Script& script) : mScript(script), mComponent(script) {}
    AAX_IComponentDescriptor* NewComponentDescriptor() override { return mScript.noComponent ? nullptr : &mComponent; }
    AAX_Result AddComponent(AAX_IComponentDescriptor*) override { return Record("AddComponent"); }
    AAX_Result AddName(const char*) override { return Record("AddName"); }
    AAX_Result AddCategory(uint32_t) override { return Record("AddCategory"); }
    // The proc pointer id is part of the record, so the log shows which ids were registered: 0 and
    // 1 in the accepted case.
    AAX_Result AddProcPtr(void*, AAX_CProcPtrID id) override { return Record("AddProcPtr " + std::to_string(id)); }

private:
    AAX_Result Record(const std::string& call)
    {
        mScript.calls.push_back(call);
        return AAX_SUCCESS;
    }
    Script& mScript;
    FakeComponent mComponent;
};

class FakeCollection : public AAX_ICollection {
public:
    explicit FakeCollection(Script& script) : mScript(script), mEffect(script) {}
    // The effect descriptor is a member and is returned by address each time it is asked for.
    AAX_IEffectDescriptor* NewDescriptor() override { return mScript.noDescriptor ? nullptr : &mEffect; }
    AAX_Result AddEffect(const char*, AAX_IEffectDescriptor*) override
    {
        mScript.calls.push_back("AddEffect");
        return mScript.addEffectResult;
    }
    AAX_Result SetManufacturerName(const char*) override { return Record("SetManufacturerName"); }
    AAX_Result AddPackageName(const char*) override { return Record("AddPackageName"); }
    AAX_Result SetPackageVersion(uint32_t) override { return Record("SetPackageVersion"); }

private:
    AAX_Result Record(const std::string& call)
    {
        mScript.calls.push_back(call);
        return AAX_SUCCESS;
    }
    Script& mScript;
    FakeEffect mEffect;
};

TEST(HostBridgeDescription, EachRefusalGivesAnErrorAndNoEffectWithoutRenderCallback)
{
    // The package calls end every expected log, even after a refusal, so the package is still
    // described when the effect fails.
    const std::vector<std::string> package = {"SetManufacturerName", "AddPackageName", "SetPackageVersion"};
    // The first calls on an effect descriptor, made before its component is built.
    const std::vector<std::string> effectStart = {"AddName", "AddCategory"};
    struct Case {
        const char* what;
        void (*set)(Script&);
        AAX_Result result;
        std::vector<std::string> calls;
    };
    // Concatenates the expected call lists into one.
    const auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // For example, "no property map" logs AddName and AddCategory, then nothing of the effect,
    // because no render callback, component or AddEffect follows, and then the package calls.
    const Case cases[] = {
        {"all accepted", [](Script&) {}, AAX_SUCCESS,
         join({effectStart, {"AddProcessProc_Native", "AddComponent", "AddProcPtr 0", "AddProcPtr 1", "AddEffect"}, package})},
        {"no effect descriptor", [](Script& s) { s.noDescriptor = true; }, AAX_ERROR_NULL_OBJECT, package},
        {"no component descriptor", [](Script& s) { s.noComponent = true; }, AAX_ERROR_NULL_OBJECT, package},
        {"no property map", [](Script& s) { s.noPropertyMap = true; }, AAX_ERROR_NULL_OBJECT, join({effectStart, package})},
        {"render callback refused", [](Script& s) { s.processProcResult = AAX_ERROR_INVALID_ARGUMENT; },
         AAX_ERROR_INVALID_ARGUMENT, join({effectStart, {"AddProcessProc_Native"}, package})},
        {"effect refused", [](Script& s) { s.addEffectResult = AAX_ERROR_DUPLICATE_EFFECT_ID; },
         AAX_ERROR_DUPLICATE_EFFECT_ID,
         join({effectStart, {"AddProcessProc_Native", "AddComponent", "AddProcPtr 0", "AddProcPtr 1", "AddEffect"}, package})},
    };
    for (const Case& c : cases) {
        // A fresh Script and collection for each case, so logs and flags never carry over.
        Script script;
        c.set(script);
        FakeCollection collection(script);
        // The description's result must be the first refusal's error, or success.
        EXPECT_EQ(GetEffectDescriptions(&collection), c.result) << c.what;
        EXPECT_EQ(script.calls, c.calls) << c.what;
    }
}

} // namespace
