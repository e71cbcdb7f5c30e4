#pragma once

// The windows and contexts of secondary displays that the legacy device opens,
// renders to, presents and closes. The shell makes them (it owns windows and the
// contexts' pixel formats) and registers how at start-up; unset, there are none.

class GfxDevice;

struct GfxDisplayFunctionsGL
{
    bool (*activate)(int index);
    bool (*setup)(GfxDevice& device, int index);
    void (*present)();
    void (*exit)();
};

void SetGfxDisplayFunctionsGL(const GfxDisplayFunctionsGL* functions);
const GfxDisplayFunctionsGL* GetGfxDisplayFunctionsGL();
