#pragma once

// The hardware statistics report: sent at most once per user account, after the
// graphics device is up. It is a privacy-sensitive upload: nothing is sent unless the
// game's settings allow analytics and the player's global preferences name a report
// address, and only over HTTPS. The digest's salt is a setting too, empty by default.

#include <string>

class WWW;

// Global preference keys.
extern const char* const kHardwareReportDoneKey;   // "StandaloneStatsDone"
extern const char* const kHardwareReportURLKey;    // where the report goes
extern const char* const kHardwareReportSaltKey;   // mixed in front of the digest input

struct HardwareReportValues
{
    std::string os, cpu, gfxname, gfxvendor, gfxversion, gfxdriver;
    int cpucount = 0, ram = 0, vram = 0;
    std::string screen, platform;
    unsigned flags = 0;
    std::string appId, build;
};

// The field text: blank as '+', controls, bytes above 0x7E and @&;:<>=?'/\!#%+" as
// '%' with two lower-case hex digits.
std::string EscapeFieldString(const std::string& value);
// 0x40 and 0x80000000 always; the processor features and the depth-texture flags.
unsigned HardwareReportFlags(bool sse41, bool sse42, bool avx, bool sse3, bool ssse3, bool avx2, bool avx512,
                             bool fp16c, bool fma, bool depthTextures, bool nativeShadowMaps);
std::string HardwareReportBody(const HardwareReportValues& values, const std::string& salt);
HardwareReportValues GatherHardwareReportValues();

class HardwareInfoReporter
{
public:
    HardwareInfoReporter() : m_Request(nullptr) {}

    void ReportHardwareInfo();
    void Shutdown();
    // The request in flight, for waiting on it; null when nothing was sent.
    WWW* GetRequest() const { return m_Request; }

private:
    WWW* m_Request;
};

HardwareInfoReporter& GetHardwareInfoReporter();
