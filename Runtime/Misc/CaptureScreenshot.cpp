/*
 * Keeps one pending screenshot request in two file-level variables, from QueueScreenshot until
 * UpdateCaptureScreenshot hands it to the player graphics, while the immediate capture bypasses
 * that slot.
 */
#include "Runtime/Misc/CaptureScreenshot.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    char* gCaptureScreenshotPath = nullptr;
    int s_CaptureSuperSize = 0;
}

void QueueScreenshot(const std::string& path, int superSize)
{
    const std::string absolute = PathToAbsolutePath(path.c_str());
    // A second request made before the first is taken replaces it, so only the last path queued is
    // captured.
    if (gCaptureScreenshotPath != nullptr)
        ORLIM_FREE(kMemString, gCaptureScreenshotPath);
    gCaptureScreenshotPath = static_cast<char*>(ORLIM_MALLOC(kMemString, absolute.size() + 1));
    std::memcpy(gCaptureScreenshotPath, absolute.c_str(), absolute.size() + 1);
    // Clamped to 0 through 16: a request for -3 becomes 0 and one for 40 becomes 16.
    s_CaptureSuperSize = std::max(0, std::min(superSize, 16));
}

bool IsScreenshotQueued()
{
    return gCaptureScreenshotPath != nullptr;
}

void UpdateCaptureScreenshot()
{
    if (gCaptureScreenshotPath == nullptr)
        return;
    if (!GetPlayerGraphics().CaptureScreenshot(gCaptureScreenshotPath, s_CaptureSuperSize))
        ErrorString("Failed to capture screen shot");
    // The slot is emptied after a failure too, so a failed shot is logged once and not tried again
    // every frame.
    ORLIM_FREE(kMemString, gCaptureScreenshotPath);
    gCaptureScreenshotPath = nullptr;
}

void CaptureScreenshotImmediate(const std::string& path, int x, int y, int width, int height)
{
    if (!GetPlayerGraphics().CaptureScreenshotImmediate(path, x, y, width, height))
        ErrorString("Failed to capture screen shot");
}

void FinishAllCaptureScreenshot()
{
    GetPlayerGraphics().FinishScreenshotWrites();
}
