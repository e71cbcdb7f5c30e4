#pragma once

// The table form of a binding group: a list of (managed name, native function)
// pairs becomes the group's two parallel tables, each closed by a null entry, and
// its registration function, which registers entry i with function i.

#include "Runtime/Mono/MonoIncludes.h"

#define ORLIM_ICALL_NAME_ENTRY(name, function) name,
#define ORLIM_ICALL_FUNC_ENTRY(name, function) reinterpret_cast<const void*>(&function),

#define ORLIM_DEFINE_BINDINGS_GROUP(group, LIST)                                                          \
    static const char* const s_##group##_IcallNames[] = {LIST(ORLIM_ICALL_NAME_ENTRY) nullptr};         \
    static const void* const s_##group##_IcallFuncs[] = {LIST(ORLIM_ICALL_FUNC_ENTRY) nullptr};         \
    static_assert(sizeof(s_##group##_IcallNames) / sizeof(void*) == sizeof(s_##group##_IcallFuncs) / sizeof(void*)); \
    void Export##group##Bindings()                                                                      \
    {                                                                                                   \
        const int kCount = static_cast<int>(sizeof(s_##group##_IcallNames) / sizeof(void*)) - 1;        \
        for (int i = 0; i < kCount; ++i)                                                                \
            RegisterInternalCall(s_##group##_IcallNames[i], s_##group##_IcallFuncs[i]);               \
    }
