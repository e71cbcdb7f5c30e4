/*
 * Keeps a table of the engine's built-in resources and loads them on demand from one resource
 * file. StaticInitialize creates the manager with no rows registered by it; InitializeAllResources
 * then fills and sorts the table, and from then on new rows are inserted in order. GetResource
 * turns a name and class into an instance ID by binary search, then takes the object from memory
 * or reads it from the file. Failed lookups are logged one by one until the file itself is known
 * to be at fault, and counted after that.
 */
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

const char* const BuiltinResourceManager::kResourcePath = "Library/orlim default resources";

namespace
{
    BuiltinResourceManager* gBuiltinResourceManager = nullptr;
    bool s_AreResourcesInitialized = false;
    RegisterRuntimeInitializeAndCleanup s_BuiltinResourceCallbacks(&BuiltinResourceManager::StaticInitialize,
                                                                   &BuiltinResourceManager::StaticDestroy);

    // Rows needn't be sorted here, as InitializeResources sorts its own copy. A name may repeat
    // with another class: "Arial.ttf" is a Material, a Font and a Texture2D, each with its own
    // file ID.
    const std::vector<BuiltinResourceRow> kBuiltinResources = {
        {"Internal-ErrorShader.shader", "Shader", 17},
        {"Camera-DepthNormalTexture.shader", "Shader", 62},
        {"Internal-PrePassCollectShadows.shader", "Shader", 64},
        {"Internal-CombineDepthNormals.shader", "Shader", 65},
        {"Internal-DeferredShading.shader", "Shader", 70},
        {"Internal-PrePassLighting.shader", "Shader", 71},
        {"CubeBlur.shader", "Shader", 72},
        {"CubeCopy.shader", "Shader", 73},
        {"CubeBlend.shader", "Shader", 74},
        {"Internal-BlitCopy.shader", "Shader", 66},
        {"Internal-Clear.shader", "Shader", 68},
        {"Internal-Colored.shader", "Shader", 69},
        {"Internal-Flare.shader", "Shader", 102},
        {"Internal-Halo.shader", "Shader", 105},
        {"Soft.psd", "Texture2D", 10001},
        {"Internal-GUITextureClip.shader", "Shader", 9000},
        {"Internal-GUITextureClipText.shader", "Shader", 9001},
        {"Internal-GUITexture.shader", "Shader", 9002},
        {"Internal-GUITextureBlit.shader", "Shader", 9003},
        {"Arial.ttf", "Material", 10100},
        {"Font.shader", "Shader", 10101},
        {"Arial.ttf", "Font", 10102},
        {"Arial.ttf", "Texture2D", 10103},
        // The material a GUI text without one of its own is drawn with.
        {"Font.mat", "Material", 10104},
        {"Cube.fbx", "Mesh", 10202},
        {"New-Cylinder.fbx", "Mesh", 10206},
        {"New-Sphere.fbx", "Mesh", 10207},
        {"New-Capsule.fbx", "Mesh", 10208},
        {"New-Plane.fbx", "Mesh", 10209},
        {"Quad.fbx", "Mesh", 10210},
        {"icosphere.fbx", "Mesh", 10211},
        {"icosahedron.fbx", "Mesh", 10212},
        {"pyramid.fbx", "Mesh", 10213},
        {"Sphere.fbx", "Mesh", 10200},
        {"Cylinder.fbx", "Mesh", 10203},
        {"Plane.fbx", "Mesh", 10204},
        {"Capsule.fbx", "Mesh", 10205},
        {"EscToExit_back.png", "Texture2D", 10401},
        {"EscToExit_text.png", "Texture2D", 10402},
        {"WarningSign.psd", "Texture2D", 10411},
        {"Sprites-Default.shader", "Shader", 10753},
        {"Sprites-Default.mat", "Material", 10754},
        // The GI debug overlay's shaders.
        {"GIDebug/TextureUV.shader", "Shader", 10755},
        {"Unlit-Color.shader", "Shader", 10756},
        {"GIDebug/UV1sAsPositions.shader", "Shader", 10757},
        {"GIDebug/VertexColors.shader", "Shader", 10758},
        {"GameSkin/GameSkin.guiskin", "VezeVezozazuv", 11000},
        {"GameSkin/box.png", "Texture2D", 11001},
        {"GameSkin/button active.png", "Texture2D", 11002},
        {"GameSkin/button hover.png", "Texture2D", 11003},
        {"GameSkin/button on hover.png", "Texture2D", 11004},
        {"GameSkin/button on.png", "Texture2D", 11005},
        {"GameSkin/button.png", "Texture2D", 11006},
        {"GameSkin/horizontal scrollbar thumb.png", "Texture2D", 11007},
        {"GameSkin/horizontal scrollbar.png", "Texture2D", 11008},
        {"GameSkin/horizontalslider.png", "Texture2D", 11009},
        {"GameSkin/slider thumb active.png", "Texture2D", 11010},
        {"GameSkin/slider thumb.png", "Texture2D", 11011},
        {"GameSkin/slidert humb hover.png", "Texture2D", 11012},
        {"GameSkin/toggle active.png", "Texture2D", 11013},
        {"GameSkin/toggle hover.png", "Texture2D", 11014},
        {"GameSkin/toggle on hover.png", "Texture2D", 11015},
        {"GameSkin/toggle on.png", "Texture2D", 11016},
        {"GameSkin/toggle on active.png", "Texture2D", 11017},
        {"GameSkin/toggle.png", "Texture2D", 11018},
        {"GameSkin/vertical scrollbar thumb.png", "Texture2D", 11019},
        {"GameSkin/vertical scrollbar.png", "Texture2D", 11020},
        {"GameSkin/verticalslider.png", "Texture2D", 11021},
        {"GameSkin/window on.png", "Texture2D", 11022},
        {"GameSkin/window.png", "Texture2D", 11023},
        {"GameSkin/textfield.png", "Texture2D", 11024},
        {"GameSkin/textfield on.png", "Texture2D", 11025},
        {"GameSkin/textfield hover.png", "Texture2D", 11026},
        {"DeveloperConsole", "MonoScript", 11998},
        {"UserAuthorizationDialog", "MonoScript", 11999},
        {"GUISkin", "MonoScript", 12001},
    };

    // The few resources that may be asked for before the table is registered.
    bool IsAllowedBeforeRegistration(const std::string& name)
    {
        static const char* const kEarly[] = {
            "Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
            "UI/UI-Default.shader", "UI/UI-DefaultFont.shader", "Normal-Diffuse.shader",
        };
        for (const char* early : kEarly)
            if (name == early)
                return true;
        return false;
    }

    // Has to order exactly as Resource::operator< does, because the table is sorted with that one
    // and searched with this one. If they differ, lookups miss rows that are present.
    bool ResourceLess(const BuiltinResourceManager::Resource& resource, const std::pair<const char*, int>& key)
    {
        const int order = strcmp(resource.name, key.first);
        return order < 0 || (order == 0 && resource.classID < key.second);
    }
}

// Orders by name, byte by byte and case-sensitive, then by class ID, which keeps the rows of one
// name side by side and tells them apart.
bool BuiltinResourceManager::Resource::operator<(const Resource& other) const
{
    const int order = strcmp(name, other.name);
    return order < 0 || (order == 0 && classID < other.classID);
}

const std::vector<BuiltinResourceRow>& GetBuiltinResourceTable()
{
    return kBuiltinResources;
}

// Only creates the manager. The flag stays false until InitializeAllResources has run.
void BuiltinResourceManager::StaticInitialize(void*)
{
    gBuiltinResourceManager = ORLIM_NEW(BuiltinResourceManager, kMemResource)();
    s_AreResourcesInitialized = false;
}

void BuiltinResourceManager::StaticDestroy(void*)
{
    s_AreResourcesInitialized = false;
    ORLIM_DELETE(gBuiltinResourceManager, kMemResource);
}

// Usable only after StaticInitialize, since the pointer is null before it and is dereferenced
// unchecked.
BuiltinResourceManager& GetBuiltinResourceManager()
{
    return *gBuiltinResourceManager;
}

BuiltinResourceManager* GetBuiltinResourceManagerPtr()
{
    return gBuiltinResourceManager;
}

void InitializeAllResources()
{
    GetBuiltinResourceManager().InitializeResources();
    // Set last, so AreResourcesInitialized doesn't answer true while the table is still being
    // filled or sorted.
    s_AreResourcesInitialized = true;
}

bool AreResourcesInitialized()
{
    return s_AreResourcesInitialized;
}

void BuiltinResourceManager::InitializeResources()
{
    // Must come before the loop: each row's instance ID is derived from this path and the row's
    // file ID.
    m_ResourcePath = kResourcePath;
    m_AllowResourceManagerAccess = true;
    // While this is false, rows are appended, and one sort at the end replaces an ordered insert
    // for each row.
    m_Sorted = false;
    // A new start may report a file failure again, and failures are once more logged singly until
    // then.
    m_FileFailureReported = false;
    m_FailedLookups.Forget();
    // Rows added through RegisterResource or RegisterShader before this point are dropped, so
    // extra resources must be registered after initialization.
    m_Resources.clear();
    for (const BuiltinResourceRow& row : kBuiltinResources)
        RegisterResourceInternal(row.fileID, row.name, row.className, false);
    std::sort(m_Resources.begin(), m_Resources.end());
    m_Sorted = true;
}

void BuiltinResourceManager::RegisterResource(int64_t fileID, const char* name, const char* className, bool userVisible)
{
    RegisterResourceInternal(fileID, name, className, userVisible);
}

void BuiltinResourceManager::RegisterShader(int64_t fileID, const char* name, bool userVisible)
{
    RegisterResourceInternal(fileID, name, "Shader", userVisible);
}

// Needs m_ResourcePath to be set, as the instance ID depends on it. Nothing is loaded here; the
// row only records where the object can be found.
void BuiltinResourceManager::RegisterResourceInternal(int64_t fileID, const char* name, const char* className, bool)
{
    Resource resource;
    // Only the pointer is stored, so the caller's string must outlive the row; a literal does.
    resource.name = name;
    resource.classID = Object::StringToClassID(className);
    resource.fileID = fileID;
    resource.instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(m_ResourcePath, fileID);
    // Lookups search the table: a row added after the sort goes to its place.
    if (m_Sorted)
        m_Resources.insert(std::upper_bound(m_Resources.begin(), m_Resources.end(), resource), resource);
    else
        m_Resources.push_back(resource);
}

// Returns 0 if there is no row for this pair. The class must match exactly: asking for "Arial.ttf"
// as Font finds the row with file ID 10102, while a base class of Font finds none.
int BuiltinResourceManager::GetResourceInstanceID(int classID, const std::string& name) const
{
    const std::pair<const char*, int> key(name.c_str(), classID);
    std::vector<Resource>::const_iterator found = std::lower_bound(m_Resources.begin(), m_Resources.end(), key, &ResourceLess);
    // lower_bound gives the first row not below the key, which may belong to another name or
    // class, so both are compared again.
    if (found == m_Resources.end() || found->classID != classID || name != found->name)
        return 0;
    return found->instanceID;
}

// Returns null on failure. The object in memory is preferred and the file is read only if there is
// none. A name refused while access is off returns without a log line, whereas the other failures
// end in ReportFailedLookup.
Object* BuiltinResourceManager::GetResource(int classID, const std::string& name)
{
    if (!m_AllowResourceManagerAccess && !IsAllowedBeforeRegistration(name))
        return nullptr;
    if (const int instanceID = GetResourceInstanceID(classID, name))
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(instanceID);
        if (object != nullptr && object->IsDerivedFrom(classID))
            return object;
        // The file itself, named with its cause, once: every later lookup fails the same way.
        if (!m_FileFailureReported && !m_ResourcePath.empty())
        {
            // An empty description means that no failure is known for the file itself, so the
            // missing object is reported instead. An empty path, as before InitializeResources
            // sets it, skips the question.
            const std::string description = GetPersistentManager().GetLoadFailureDescription(m_ResourcePath);
            if (!description.empty())
            {
                m_FileFailureReported = true;
                ErrorString(description);
            }
        }
        // A file that opens but is another file (a scene in its place) holds something else there.
        if (!m_FileFailureReported)
            GetPersistentManager().ReportMissingObject(instanceID, classID);
    }
    ReportFailedLookup(name);
    return nullptr;
}

static void ReportCountedLookups(const std::string& line, uint32_t count)
{
    ErrorString(Format("%s (lookups failed since the last report: %u)", line.c_str(), count));
}

// Until a file failure has been reported, each failed lookup gets its own line. GetResource sets
// the flag before it calls this, so the very lookup that exposed the file failure is already
// counted.
void BuiltinResourceManager::ReportFailedLookup(const std::string& name)
{
    const std::string line = "The resource " + name + " could not be loaded from the resource file!";
    if (!m_FileFailureReported)
    {
        ErrorString(line);
        return;
    }
    // The returned count picks the output: 0 logs nothing, 1 logs the plain line, and a higher
    // number such as 5 logs the line with "lookups failed since the last report: 5".
    const uint32_t count = m_FailedLookups.Count(line, ReportCountedLookups);
    if (count == 1)
        ErrorString(line);
    else if (count > 1)
        ReportCountedLookups(line, count);
}

// Loads each resource that isn't in memory yet, so a call can be slow. The result has one entry
// per row in table order, and those that failed to load are null.
std::vector<Object*> BuiltinResourceManager::GetAllResources()
{
    std::vector<Object*> resources;
    for (const Resource& resource : m_Resources)
        resources.push_back(GetResource(resource.classID, resource.name));
    return resources;
}

void BuiltinResourceManager::DestroyAllResources()
{
    // Done before the rows go, so that counts not yet logged aren't lost.
    m_FailedLookups.TakeUnsaid(ReportCountedLookups);
    // Objects not loaded stay unloaded: nothing is read just to be destroyed.
    for (const Resource& resource : m_Resources)
        if (Object::IDToPointer(resource.instanceID) != nullptr)
            DestroyWithoutLoadingButDontDestroyFromFile(resource.instanceID);
    // Lookups find no row from here on until the table is filled again. m_Sorted is left as it is,
    // since an empty table is in order and later single inserts keep it so.
    m_Resources.clear();
}
