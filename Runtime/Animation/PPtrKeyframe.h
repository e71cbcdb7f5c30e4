#pragma once

// One key of an object-reference curve: from its time on the curve shows its object.

#include "Runtime/BaseClasses/PPtr.h"

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    PPtrKeyframe() = default;
    PPtrKeyframe(float t, PPtr<Object> v) : time(t), value(v) {}

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};
