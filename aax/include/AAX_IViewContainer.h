#pragma once

#include "AAX.h"

enum AAX_EViewContainer_Type : int32_t {
    AAX_eViewContainer_Type_NULL = 0,
    AAX_eViewContainer_Type_NSView = 1,
    AAX_eViewContainer_Type_HIView = 2,
    AAX_eViewContainer_Type_HWND = 3,
    AAX_eViewContainer_Type_X11Window = 100, // GetPtr is the X11 window id
};

// The host's window in which a plug-in places its editor.
class AAX_IViewContainer {
public:
    virtual ~AAX_IViewContainer() = default;

    virtual int32_t GetType() = 0;
    // The native parent: for an X11 window its id, as a pointer-sized value.
    virtual void* GetPtr() = 0;
    virtual AAX_Result SetViewSize(float vertical, float horizontal) = 0;
};
