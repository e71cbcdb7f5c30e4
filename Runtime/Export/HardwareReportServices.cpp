#include "Runtime/Utilities/ReportHardware.h"

// The hardware report's values come from the system information, the graphics
// capabilities, the display and the game's settings, and it goes out as a web
// request: the report itself stands in the foundation and is handed these here.

#include "PlatformLayer/Window/Window.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CPUInfo.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const char* const kDefaultReportBuildVersion = "0.0.0";

    bool ReportAllowedBySettings()
    {
        PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr && settings->GetSubmitAnalytics();
    }

    HardwareReportValues GatherReportValues()
    {
        HardwareReportValues v;
        v.os = systeminfo::GetOperatingSystem();
        v.cpu = systeminfo::GetProcessorType();
        v.gfxname = gGraphicsCaps.rendererString;
        v.gfxvendor = gGraphicsCaps.vendorString;
        v.gfxversion = gGraphicsCaps.fixedVersionString;
        v.gfxdriver = gGraphicsCaps.driverVersionString;
        v.cpucount = systeminfo::GetProcessorCount();
        v.ram = systeminfo::GetPhysicalMemoryMB();
        v.vram = static_cast<int>(gGraphicsCaps.videoMemoryMB);
        // Without a display there is no current mode.
        platform::DisplayMode mode = {};
        if (platform::IsHeadlessWindowSystem() || !platform::GetCurrentDisplayMode(platform::GetMainDisplayID(), mode))
            mode.width = mode.height = 0;
        v.screen = Format("%i x %i", mode.width, mode.height);
        v.platform = IntToString(systeminfo::GetRuntimePlatform());
        v.flags = HardwareReportFlags(CPUInfo::m_IsSSE41Supported, CPUInfo::m_IsSSE42Supported, CPUInfo::m_IsAVXSupported,
            CPUInfo::m_IsSSE3Supported, CPUInfo::m_IsSupplementalSSE3Supported, CPUInfo::m_IsAVX2Supported,
            CPUInfo::m_IsAVX512Supported, CPUInfo::m_IsFP16CSupported, CPUInfo::m_IsFMASupported,
            gGraphicsCaps.hasNativeDepthTexture, gGraphicsCaps.gl.hasNativeShadowMap);
        if (PlayerSettings* settings = GetPlayerSettingsPtr())
            v.appId = Format("%s.%s", settings->companyName.c_str(), settings->productName.c_str());
        BuildSettings* build = GetBuildSettingsPtr();
        v.build = build != nullptr ? build->m_Version : kDefaultReportBuildVersion;
        return v;
    }

    WWW* PostReport(const std::string& url, const std::string& body)
    {
        WWW::HeaderMap headers;
        headers["Content-Type"] = "application/x-www-form-urlencoded";
        return WWW::Create(url.c_str(), body.data(), static_cast<int>(body.size()), headers, false, Hash128(), 0);
    }

    void ReleaseReportRequest(WWW* request) { request->Release(); }

    const HardwareReportServices kPlayerReportServices = { &ReportAllowedBySettings, &GatherReportValues, &PostReport, &ReleaseReportRequest, &ComputeMD5Hash };

    void InstallHardwareReportServices(void*) { SetHardwareReportServices(&kPlayerReportServices); }
    void RemoveHardwareReportServices(void*) { SetHardwareReportServices(nullptr); }
    RegisterRuntimeInitializeAndCleanup s_HardwareReportServicesCallbacks(InstallHardwareReportServices, RemoveHardwareReportServices, 0);
}
