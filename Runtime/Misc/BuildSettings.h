#pragma once

// What the build contains and how it was made: the scene list and the data file
// of each scene, the plug-ins to load at start-up, the engine version and the
// type hashes of every class and script the build serialized.

#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/Hash128.h"

// A sorted map held as a vector of pairs in ascending key order; it is stored as a
// map and read back in stored order, without re-sorting.
template<class Key, class Value>
class SortedPairVector : public std::vector<std::pair<Key, Value> >
{
public:
    typedef std::pair<Key, Value> value_type;
    void insert(const value_type& element) { this->push_back(element); }
};

template<class K, class V>
struct SerializeTraits<SortedPairVector<K, V> > : SerializeTraitsForMap<SortedPairVector<K, V>, Orlim::CommonString::gLiteral_map> {};

class BuildSettings : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, 141)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef SortedPairVector<int, Hash128> ClassHashes;
    typedef SortedPairVector<Hash128, Hash128> ScriptHashes;

    BuildSettings(MemLabelId label, ObjectCreationMode mode);
    ~BuildSettings() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int GetSceneIndex(const std::string& name) const;
    int GetSceneIndexChecked(const std::string& name) const;
    std::string GetScenePathName(int index) const;
    std::string GetScenePathName(const std::string& name) const;
    std::string GetSceneName(int index) const;
    int GetSceneCount() const { return static_cast<int>(scenes.size()); }
    Hash128 GetHashOfClass(int classID) const;
    Hash128 GetHashOfScript(const Hash128& scriptHash) const;
    uint32_t GetNumericVersion() const { return m_NumericVersion; }

    std::vector<std::string> scenes;
    std::vector<std::string> preloadedPlugins;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    std::string m_Version;
    ClassHashes runtimeClassHashes;
    ScriptHashes scriptHashes;
    std::vector<int> m_GraphicsAPIs;

private:
    std::vector<std::string> m_ScenePathNames;
    uint32_t m_NumericVersion;
};

BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();

// Hashes order by their first 64 bits, then their second, each read little-endian.
bool Hash128Less(const Hash128& a, const Hash128& b);
