#include "Runtime/Graphics/ScreenManager.h"

#include <cstdlib>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    ScreenManager* s_ScreenManager = nullptr;
}

ScreenManager::ScreenManager() {}
ScreenManager::~ScreenManager() {}

Resolution ScreenManager::GetCurrentResolution() const { return Resolution{ m_Width, m_Height, 0 }; }
bool ScreenManager::GetShowCursor() const { return true; }
void ScreenManager::SetShowCursor(bool) {}
int ScreenManager::GetLockCursor() const { return 0; }
void ScreenManager::SetLockCursor(int) {}
float ScreenManager::GetDPI() const { return 0.0f; }
bool ScreenManager::SetResolutionImmediate(int, int, bool, int) { return false; }
bool ScreenManager::IsMultiDisplayEnabled() const { return false; }
std::vector<Resolution> ScreenManager::GetResolutions(int, bool) const { return std::vector<Resolution>(); }
void ScreenManager::ReleaseMode() {}
bool ScreenManager::SwitchToBatchmode() { return true; }

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    SetShowCursor(GetShowCursor());
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedResolution = Resolution{ width, height, refreshRate };
    m_RequestedFullScreen = fullScreen;
    m_ResolutionRequested = true;
}

void ScreenManager::ApplyRequestedResolution()
{
    if (!m_ResolutionRequested)
        return;
    m_ResolutionRequested = false;
    SetResolutionImmediate(m_RequestedResolution.width, m_RequestedResolution.height, m_RequestedFullScreen, m_RequestedResolution.refreshRate);
}

void ScreenManager::SetIsFullScreenImmediate(bool fullScreen)
{
    if (fullScreen != m_IsFullscreen)
        SetResolutionImmediate(m_Width, m_Height, fullScreen, 0);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(0);
}

int ScreenManager::FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    int bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const int distance = abs(resolutions[i].width - width) + abs(resolutions[i].height - height);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

ScreenManager& GetScreenManager()
{
    Assert(s_ScreenManager != nullptr);
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr() { return s_ScreenManager; }

void SetScreenManager(ScreenManager* manager)
{
    if (s_ScreenManager != nullptr && s_ScreenManager != manager)
        ORLIM_DELETE(s_ScreenManager, kMemManager);
    s_ScreenManager = manager;
}
