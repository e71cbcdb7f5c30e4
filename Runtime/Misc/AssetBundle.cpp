/*
 * Holds the contents table of a loaded bundle and answers questions about it: which objects a path
 * names, which objects must be preloaded with an asset, and which assets or scenes there are.
 * Transfer fills the table from serialized data of three layout versions, and the lookups then
 * only read it. The path helpers at the end decide under which prefix the members of a bundle are
 * opened and which of them are serialized files.
 */
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/WebStreams.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/AssetBundleFileSystem/AssetBundleFileSystem.h"

const char* const AssetBundle::kAssetBundleRootPath = kAssetBundleFileSystemRoot;

ORLIM_IMPLEMENT_OBJECT_CLASS(AssetBundle, false)

void RegisterClass_AssetBundle()
{
    RegisterInitializeClassCallback(AssetBundle::kClassID, &AssetBundle::RegisterClass, nullptr, nullptr, nullptr);
}

// A new bundle starts out marked compatible and without streams or archive. The null pointers
// matter: InitializeAssetBundle removes and deletes whatever m_Archive points to when it is not
// null.
AssetBundle::AssetBundle(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_PreloadTable(label)
    , m_RuntimeCompatibility(1)
    , m_IsStreamedSceneAssetBundle(false)
    , m_WebStream(nullptr)
    , m_CachedWebStream(nullptr)
    , m_Archive(nullptr)
{
    SetHideFlags(61);
}

AssetBundle::~AssetBundle()
{
    // The streams are given back through the web stream interface and not deleted here, since
    // others may still hold references to them.
    GetWebStreams().ReleaseDetached(IWebStreams::TakeStreams(*this));
}

// The order of the calls is the stored layout, so fields cannot be reordered without a new
// version. Compatibility is 0 after reading version 1 or 2, and takes the stored value for version
// 3.
template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Only data that carries a marker of its own is known to be readable.
    if (transfer.IsReading())
        m_RuntimeCompatibility = 0;
    // Version 1 stored bare object references, without preload ranges or a preload table. Each
    // entry gets a range of index 0 and size 0, so GetPreloadData finds the asset but adds nothing
    // for it.
    if (transfer.IsOldVersion(1))
    {
        std::map<std::string, PPtr<Object> > container;
        PPtr<Object> mainAsset;
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_Container.clear();
        for (const auto& entry : container)
        {
            AssetInfo info;
            info.asset = entry.second;
            m_Container.insert(std::make_pair(entry.first, info));
        }
        // Resetting the whole struct also clears a preload range left from an earlier read.
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = mainAsset;
        return;
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    if (!transfer.IsOldVersion(2))
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AssetBundle)

AssetBundle::range AssetBundle::GetPathRange(const std::string& path) const
{
    // Only ASCII letters are lowered, byte by byte, so UTF-8 sequences stay intact:
    // "Assets\Tex\A.PNG" becomes "assets/tex/a.png".
    std::string query = path;
    for (char& c : query)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    // A bare name finds the first key whose file name it is; keys are never lowered.
    if (query.find('/') == std::string::npos)
    {
        // The query decides how keys are compared: "hero.png" must match the file name in full,
        // while "hero" matches "assets/hero.png" as well as "assets/hero.mat", whichever sorts
        // first.
        const bool withExtension = !GetPathNameExtension(query).empty();
        for (const auto& entry : m_Container)
        {
            const std::string candidate = withExtension ? entry.first : DeletePathNameExtension(entry.first);
            if (GetLastPathNameComponent(candidate) == query)
            {
                // Switching to the full key makes equal_range return every entry stored under that
                // path, but none from a file of the same name in another folder.
                query = entry.first;
                break;
            }
        }
    }
    // An unknown path gives a range whose two ends are equal, so callers loop zero times.
    return m_Container.equal_range(query);
}

// Appends to instanceIDs without clearing it. The result tells whether the asset is in the
// container, even if its range is empty; an asset listed under several keys adds its range once
// per key.
bool AssetBundle::GetPreloadData(int instanceID, std::vector<int>& instanceIDs) const
{
    bool found = false;
    for (const auto& entry : m_Container)
    {
        const AssetInfo& info = entry.second;
        if (info.asset.GetInstanceID() != instanceID)
            continue;
        found = true;
        for (int i = 0; i < info.preloadSize; ++i)
        {
            // Added in 64 bits because an index near 2147483647 would overflow an int. With a
            // table of 10 and a range of index 8 and size 5, entries 8 and 9 are added and the
            // loop stops at 10.
            const int64_t index = int64_t(info.preloadIndex) + i;
            // Ranges come from downloaded data.
            if (index < 0 || index >= int64_t(m_PreloadTable.size()))
                break;
            instanceIDs.push_back(m_PreloadTable[size_t(index)].GetInstanceID());
        }
    }
    return found;
}

// One path may hold several objects, such as a texture and something made from it, so the first
// one that exists and derives from classID wins.
Object* AssetBundle::GetImpl(int classID, const std::string& path) const
{
    range found = GetPathRange(path);
    for (AssetMap::const_iterator it = found.first; it != found.second; ++it)
    {
        Object* object = PPtrDereference(it->second.asset.GetInstanceID());
        if (object != nullptr && object->IsDerivedFrom(classID))
            return object;
    }
    return nullptr;
}

void AssetBundle::DebugPrintContents() const
{
    for (const auto& entry : m_Container)
        printf_console("- %s\n", entry.first.c_str());
}

void GetAllAssetNamesFromAssetBundle(const AssetBundle& bundle, std::vector<std::string>& names)
{
    if (bundle.m_IsStreamedSceneAssetBundle)
        return;
    // Equal keys are neighbours in a multimap, so comparing with the previous key is enough to
    // list each path once. The pointer stays valid because the container is not changed here.
    const std::string* last = nullptr;
    for (const auto& entry : bundle.m_Container)
    {
        if (last != nullptr && *last == entry.first)
            continue;
        names.push_back(entry.first);
        last = &entry.first;
    }
}

void GetAllScenePathsFromAssetBundle(const AssetBundle& bundle, std::vector<std::string>& paths)
{
    if (!bundle.m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : bundle.m_Container)
        paths.push_back(entry.first);
}

void GetAllSceneNamesFromAssetBundle(const AssetBundle& bundle, std::vector<std::string>& names)
{
    if (!bundle.m_IsStreamedSceneAssetBundle)
        return;
    // Folder and extension are dropped: "levels/intro.scene" gives "intro". Scenes of the same
    // name in different folders give equal names.
    for (const auto& entry : bundle.m_Container)
        names.push_back(GetLastPathNameComponent(DeletePathNameExtension(entry.first)));
}

static bool BeginsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares as unequal, so no length check is needed.
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// The folder name for a bundle's members, derived from the first one: "CAB-12" gives "CAB-12/",
// and "BuildPlayer-Intro.sharedAssets" gives "BuildPlayer-Intro/". Other names give an empty
// prefix.
std::string GetAssetBundlePrefix(const std::string& firstMemberName)
{
    if (BeginsWith(firstMemberName, "CustomAssetBundle") || BeginsWith(firstMemberName, "CAB"))
        return firstMemberName + "/";
    if (BeginsWith(firstMemberName, "BuildPlayer"))
        return DeletePathNameExtension(GetLastPathNameComponent(firstMemberName)) + "/";
    return std::string();
}

std::string GetAbsoluteAssetBundlePrefix(const std::string& firstMemberName)
{
    return AssetBundle::kAssetBundleRootPath + GetAssetBundlePrefix(firstMemberName);
}

// Members with any other extension are not opened as serialized files. The comparison is case
// sensitive.
bool IsSerializedFileAssetFilePath(const std::string& path)
{
    const std::string extension = GetPathNameExtension(path);
    return extension.empty() || extension == "assets" || extension == "sharedAssets";
}

bool IsAssetBundleFilename(const std::string& name)
{
    return BeginsWith(name, "BuildPlayer-") || BeginsWith(name, "CustomAssetBundle") || BeginsWith(name, "CAB");
}
