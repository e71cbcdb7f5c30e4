#pragma once

// The object model of the VR tests, brought up once for the whole program.

#include "Runtime/Testing/ObjectModelStartup.h"

inline void StartVRTestObjectModel()
{
    static const bool s_Started = [] { StartObjectModel(); return true; }();
    (void)s_Started;
}
