#include "Runtime/Utilities/ReportHardware.h"
#include "Runtime/Utilities/EngineVersion.h"

#include <cstring>
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/GlobalPreferences.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const char* const kHardwareReportDoneKey = "StandaloneStatsDone";
const char* const kHardwareReportURLKey = "StandaloneStatsURL";
const char* const kHardwareReportSaltKey = "StandaloneStatsSalt";

namespace
{
const HardwareReportServices* gServices = nullptr;
}

void SetHardwareReportServices(const HardwareReportServices* services)
{
    gServices = services;
}

std::string EscapeFieldString(const std::string& value)
{
    static const char kEscaped[] = "@&;:<>=?'/\\!#%+\"";
    std::string escaped;
    escaped.reserve(value.size());
    for (unsigned char c : value)
    {
        if (c == ' ')
            escaped += '+';
        else if (c < 0x20 || c > 0x7E || std::strchr(kEscaped, c) != nullptr)
            escaped += Format("%%%02x", c);
        else
            escaped += static_cast<char>(c);
    }
    return escaped;
}

unsigned HardwareReportFlags(bool sse41, bool sse42, bool avx, bool sse3, bool ssse3, bool avx2, bool avx512,
                             bool fp16c, bool fma, bool depthTextures, bool nativeShadowMaps)
{
    unsigned flags = 0x40u | 0x80000000u;
    const struct { bool set; unsigned bit; } kBits[] = {
        {sse41, 0x100}, {sse42, 0x200}, {avx, 0x400}, {sse3, 0x1000}, {ssse3, 0x2000}, {avx2, 0x4000},
        {avx512, 0x8000}, {fp16c, 0x10000}, {fma, 0x20000}, {depthTextures, 0x1000000}, {nativeShadowMaps, 0x2000000},
    };
    for (const auto& bit : kBits)
        if (bit.set)
            flags |= bit.bit;
    return flags;
}

std::string HardwareReportBody(const HardwareReportValues& v, const std::string& salt)
{
    const std::string digestInput = salt + v.os + v.cpu + v.gfxname + v.gfxvendor + v.gfxversion;
    unsigned char digest[16] = {};
    if (gServices != nullptr && !gServices->md5(digestInput.data(), digestInput.size(), digest))
        return std::string();
    std::string body;
    body += "os=" + EscapeFieldString(v.os);
    body += "&cpu=" + EscapeFieldString(v.cpu);
    body += "&gfxname=" + EscapeFieldString(v.gfxname);
    body += "&gfxvendor=" + EscapeFieldString(v.gfxvendor);
    body += "&gfxversion=" + EscapeFieldString(v.gfxversion);
    body += "&gfxdriver=" + EscapeFieldString(v.gfxdriver);
    body += "&cpucount=" + IntToString(v.cpucount);
    body += "&ram=" + IntToString(v.ram);
    body += "&vram=" + IntToString(v.vram);
    body += "&screen=" + EscapeFieldString(v.screen);
    body += "&platform=" + v.platform;
    // Printed as a signed int: the high bit makes the text negative.
    body += "&flags=" + IntToString(static_cast<int>(v.flags));
    body += "&hash=" + BytesToHexString(digest, sizeof(digest));
    body += "&appId=" + EscapeFieldString(v.appId);
    body += "&orlim=" + std::string(kEngineVersion);
    body += "&build=" + v.build;
    return body;
}

HardwareReportValues GatherHardwareReportValues()
{
    return gServices != nullptr ? gServices->gatherValues() : HardwareReportValues();
}

void HardwareInfoReporter::ReportHardwareInfo()
{
    if (!IsHumanControllingUs() || gServices == nullptr || !gServices->submitAnalytics() ||
        GetGlobalBoolPreference(kHardwareReportDoneKey, false))
        return;
    const std::string url = GetGlobalPreference(kHardwareReportURLKey);
    if (url.empty())
        return;
    // Machine details never travel in the clear.
    if (url.compare(0, 8, "https://") != 0)
    {
        WarningString(Format("The hardware statistics report is not sent: its address must use https (%s).", url.c_str()));
        return;
    }
    const std::string body = HardwareReportBody(GatherHardwareReportValues(), GetGlobalPreference(kHardwareReportSaltKey));
    if (body.empty())
    {
        WarningString("The hardware statistics report is not sent: the digest of its values cannot be made.");
        return;
    }
    // Marked before sending: the report is tried once, even when sending fails.
    SetGlobalBoolPreference(kHardwareReportDoneKey, true);
    Shutdown();
    m_Request = gServices->post(url, body);
}

void HardwareInfoReporter::Shutdown()
{
    if (m_Request != nullptr && gServices != nullptr)
        gServices->release(m_Request);
    m_Request = nullptr;
}

HardwareInfoReporter& GetHardwareInfoReporter()
{
    static HardwareInfoReporter reporter;
    return reporter;
}
