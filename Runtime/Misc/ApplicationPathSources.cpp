#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"

// The game-specific folders are built by the file system from what the player knows:
// its data folder, the system's base folders and the game's settings.

#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
bool GameIdentity(std::string& company, std::string& product, std::string& bundleIdentifier)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    company = settings->companyName;
    product = settings->productName;
    bundleIdentifier = settings->bundleIdentifier;
    return true;
}

const ApplicationPathSources kPlayerPathSources = {
    &SelectDataFolder,
    &systeminfo::GetPersistentDataPath,
    &systeminfo::GetTemporaryCachePath,
    &GameIdentity,
    &ApplicationInfo::GetBundleIdentifier,
};

void InstallApplicationPathSources(void*) { SetApplicationPathSources(&kPlayerPathSources); }
void RemoveApplicationPathSources(void*) { SetApplicationPathSources(nullptr); }
RegisterRuntimeInitializeAndCleanup s_ApplicationPathSourcesCallbacks(InstallApplicationPathSources, RemoveApplicationPathSources, 0);
}
