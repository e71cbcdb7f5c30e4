/*
 * Asks the processor which instruction-set extensions it has and keeps the answers in static
 * flags. The static object at the end runs the constructor during static initialisation; code that
 * runs before it sees the flags false, and m_Initialized tells that state from a processor without
 * the features.
 */
#include "Runtime/Misc/CPUInfo.h"
#include <cpuid.h>

bool CPUInfo::m_Initialized = false;
bool CPUInfo::m_IsSSE3Supported = false;
bool CPUInfo::m_IsSupplementalSSE3Supported = false;
bool CPUInfo::m_IsSSE41Supported = false;
bool CPUInfo::m_IsSSE42Supported = false;
bool CPUInfo::m_IsAVXSupported = false;
bool CPUInfo::m_IsAVX2Supported = false;
bool CPUInfo::m_IsAVX512Supported = false;
bool CPUInfo::m_IsFP16CSupported = false;
bool CPUInfo::m_IsFMASupported = false;

CPUInfo::CPUInfo()
{
    __builtin_cpu_init();
    m_IsSSE3Supported = __builtin_cpu_supports("sse3");
    m_IsSupplementalSSE3Supported = __builtin_cpu_supports("ssse3");
    m_IsSSE41Supported = __builtin_cpu_supports("sse4.1");
    m_IsSSE42Supported = __builtin_cpu_supports("sse4.2");
    m_IsAVXSupported = __builtin_cpu_supports("avx");
    m_IsAVX2Supported = __builtin_cpu_supports("avx2");
    m_IsAVX512Supported = __builtin_cpu_supports("avx512f");
    // Not every compiler knows "f16c" as a feature name: CPUID leaf 1, ECX bit 29.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid gives zero when the leaf is not available; ecx is then not looked at and the
    // flag is false.
    m_IsFP16CSupported = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 29)) != 0;
    m_IsFMASupported = __builtin_cpu_supports("fma");
    m_Initialized = true;
}

static CPUInfo s_CPUInfo;
