#pragma once

// The processor's feature flags, read once when the process starts.

class CPUInfo
{
public:
    CPUInfo();

    static bool m_Initialized;
    static bool m_IsSSE3Supported;
    static bool m_IsSupplementalSSE3Supported;
    static bool m_IsSSE41Supported;
    static bool m_IsSSE42Supported;
    static bool m_IsAVXSupported;
    static bool m_IsAVX2Supported;
    static bool m_IsAVX512Supported;
    static bool m_IsFP16CSupported;
    static bool m_IsFMASupported;
};
