/*
 * Holds the build's scene list, version and type hashes, and answers lookups on them. Transfer
 * reads or writes the stored fields; AwakeFromLoad then derives the data file names and the
 * numeric version from them, so both are only current once it has run. Scene lookups use two lists
 * with the same indices: scenes has the original paths and yields bare names, while
 * m_ScenePathNames has the data files. Hash lookups are binary searches and rely on the stored key
 * order.
 */
#include "Runtime/Misc/BuildSettings.h"

#include <algorithm>
#include <cstdio>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(BuildSettings, false)

void RegisterClass_BuildSettings()
{
    RegisterInitializeClassCallback(BuildSettings::kClassID, &BuildSettings::RegisterClass, nullptr, nullptr, nullptr);
}

// The slot must already hold the manager, since the result is dereferenced unchecked;
// GetBuildSettingsPtr suits callers that have to test for null.
BuildSettings& GetBuildSettings()
{
    return *static_cast<BuildSettings*>(GetManagerFromContext(kBuildSettingsSlot));
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerFromContext(kBuildSettingsSlot));
}

bool Hash128Less(const Hash128& a, const Hash128& b)
{
    if (a.hashData.u64[0] != b.hashData.u64[0])
        return a.hashData.u64[0] < b.hashData.u64[0];
    return a.hashData.u64[1] < b.hashData.u64[1];
}

namespace
{
    void InitializePreloadedPlugins()
    {
        PluginsInitializePreloadedPlugins();
    }

    // The scene's bare name: after the last '/', cut at the last '.'.
    std::string BareSceneName(const std::string& path)
    {
        // The folder goes first, so a dot in a folder name can't cut the result:
        // "Assets/v1.2/Cave.unity" gives "Cave". Only the last extension is dropped, so
        // "Cave.b.unity" gives "Cave.b".
        const size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.erase(dot);
        return name;
    }

    // Binary search over pairs that must be in ascending order under the same `less`; in an
    // unsorted list an existing key can be missed. A missing key gives a default Hash128, not an
    // error.
    template<class Pairs, class Key, class Less>
    Hash128 FindHash(const Pairs& pairs, const Key& key, Less less)
    {
        typename Pairs::const_iterator found = std::lower_bound(pairs.begin(), pairs.end(), key,
            [less](const typename Pairs::value_type& pair, const Key& value) { return less(pair.first, value); });
        // lower_bound stops at the first key that isn't less than the wanted one, which may be a
        // larger key. Equality is tested as "neither is less", so the key type needs no
        // operator==.
        if (found != pairs.end() && !less(key, found->first) && !less(found->first, key))
            return found->second;
        return Hash128();
    }
}

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , enableDynamicBatching(true)
    , isDebugBuild(true)
    , usesOnMouseEvents(true)
    , m_Version("1.6.0")
    , m_NumericVersion(::GetNumericVersion("1.6.0"))
{
    // Each construction takes one more slot; a full list silently keeps the forwarder out.
    GlobalCallbacks::Get().initializedPreloadedPlugins.Register(&InitializePreloadedPlugins);
}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Copied first to get the same length, then each entry is overwritten. With three scenes the
    // names become "mainData", "level0" and "level1": the number in the file name is one below the
    // scene index.
    m_ScenePathNames = scenes;
    if (!m_ScenePathNames.empty())
    {
        m_ScenePathNames[0] = "mainData";
        char name[32];
        for (size_t i = 1; i < m_ScenePathNames.size(); ++i)
        {
            snprintf(name, sizeof(name), "level%d", static_cast<int>(i - 1));
            m_ScenePathNames[i] = name;
        }
    }
    else
    {
        // There is always a scene 0, stored in "mainData".
        m_ScenePathNames.push_back("mainData");
        scenes.push_back(std::string());
    }
    // Loading may have replaced the constructor's m_Version, so the number is derived again from
    // the loaded text.
    m_NumericVersion = ::GetNumericVersion(m_Version.c_str());
}

// Compares bare names without regard to case, so `name` must come without folder or extension. If
// two scenes in different folders share a name, the lower index wins. Returns -1 if none matches.
int BuildSettings::GetSceneIndex(const std::string& name) const
{
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        if (StrICmp(BareSceneName(scenes[i]).c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Logs an unknown name but still returns -1, so callers have to handle that value.
int BuildSettings::GetSceneIndexChecked(const std::string& name) const
{
    const int index = GetSceneIndex(name);
    if (index == -1)
    {
        ErrorString("Level " + name + " couldn't be found because it has not been added to the build settings.\n"
                    "To add a level to the build settings use the menu File->Build Settings...");
    }
    return index;
}

std::string BuildSettings::GetScenePathName(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_ScenePathNames.size()))
        return std::string();
    return m_ScenePathNames[index];
}

// An unknown name becomes index -1, which the index overload turns into an empty string.
std::string BuildSettings::GetScenePathName(const std::string& name) const
{
    return GetScenePathName(GetSceneIndex(name));
}

std::string BuildSettings::GetSceneName(int index) const
{
    if (index < 0 || index >= static_cast<int>(scenes.size()))
        return std::string();
    return BareSceneName(scenes[index]);
}

Hash128 BuildSettings::GetHashOfClass(int classID) const
{
    return FindHash(runtimeClassHashes, classID, [](int a, int b) { return a < b; });
}

Hash128 BuildSettings::GetHashOfScript(const Hash128& scriptHash) const
{
    return FindHash(scriptHashes, scriptHash, &Hash128Less);
}

// The order of these calls is the order of the fields in the data, so moving one changes the
// format. Align follows the three bools because they can leave the position off the boundary.
template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(BuildSettings)
