#pragma once

// The AAX view container the editor is placed in: its type, its native window and the sizes asked for.
#include "AAX_IViewContainer.h"

#include <set>
#include <thread>
#include <utility>
#include <vector>

class RecordingViewContainer : public AAX_IViewContainer {
public:
    RecordingViewContainer(int32_t type, void* window) : mType(type), mWindow(window) {}

    int32_t GetType() override { return mType; }
    void* GetPtr() override { return mWindow; }
    AAX_Result SetViewSize(float vertical, float horizontal) override
    {
        sizes.emplace_back(vertical, horizontal);
        sizeThreads.insert(std::this_thread::get_id());
        return AAX_SUCCESS;
    }

    std::vector<std::pair<float, float>> sizes;
    std::set<std::thread::id> sizeThreads; // every thread a size came on

private:
    int32_t mType;
    void* mWindow;
};
