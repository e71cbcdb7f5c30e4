#pragma once

// The hardware statistics report: sent at most once per user account, after the
// graphics device is up. It is a privacy-sensitive upload: nothing is sent unless the
// game's settings allow analytics and the player's global preferences name a report
// address, and only over HTTPS. The digest's salt is a setting too, empty by default.

#include <cstddef>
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
// Empty when the services cannot make the digest of the values.
std::string HardwareReportBody(const HardwareReportValues& values, const std::string& salt);

// What the report gathers and how it is posted stand above the foundation: the system
// information, the graphics capabilities, the display, the game's settings and the web
// requests. The player sets these services at start-up and clears them at clean-up;
// without them nothing is reported.
struct HardwareReportServices
{
    // Whether there are game settings and they allow analytics.
    bool (*submitAnalytics)();
    HardwareReportValues (*gatherValues)();
    // Posts the form body to the address; the request in flight, or null.
    WWW* (*post)(const std::string& url, const std::string& body);
    void (*release)(WWW* request);
    // The MD5 digest of the body's salted values: the system information's.
    bool (*md5)(const void* data, size_t length, unsigned char digest[16]);
};
void SetHardwareReportServices(const HardwareReportServices* services);

// The values the services gather; all empty without them.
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
