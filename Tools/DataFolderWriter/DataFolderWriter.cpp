/*
 * Gathers objects made in code into one list per file, by instance ID and local identifier, and
 * writes each list as a serialized file of the data folder. Objects enter a file through Add,
 * which also takes ownership; Create owns an object without filing it. Write then supplies missing
 * settings managers, makes a PreloadData for each scene and, for each file in turn, maps the
 * objects of the other files in the persistent manager so that references between files can be
 * stored. Because objects are looked up again by ID at each use, one destroyed in the meantime is
 * passed over.
 */
#include "Tools/DataFolderWriter/DataFolderWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/EngineVersion.h"

namespace
{
    // The settings managers a player loads from "mainData" before anything else.
    const char* const kSettingsManagerClasses[] = {
        "PlayerSettings", "InputManager", "BuildSettings", "GraphicsSettings",
        "QualitySettings", "RuntimeInitializeOnLoadManager", "CloudWebServicesManager",
    };

    // SharedAssetsFile numbers assets from one above this and Write stores the PreloadData under
    // it, so both depend on the same value.
    const int64_t kPreloadDataLocalIdentifier = 1;

    // Classes whose code this player has; the others are registered but produce nothing.
#define ORLIM_BUILT_CLASS_ID(classID, name, base, isAbstract, isSealed, registeredBy, code) ORLIM_CLASS_ID_IF_##code(classID)
// The table's last column picks the macro by token pasting: a Built row leaves its class ID and a
// comma, a Placeholder row leaves nothing, so the array below lists built classes alone.
#define ORLIM_CLASS_ID_IF_Built(classID) classID,
#define ORLIM_CLASS_ID_IF_Placeholder(classID)
    const int kBuiltClassIDs[] = { ORLIM_CLASS_TABLE(ORLIM_BUILT_CLASS_ID) };
#undef ORLIM_CLASS_ID_IF_Placeholder
#undef ORLIM_CLASS_ID_IF_Built
#undef ORLIM_BUILT_CLASS_ID

    bool IsBuiltClass(int classID)
    {
        return std::find(std::begin(kBuiltClassIDs), std::end(kBuiltClassIDs), classID) != std::end(kBuiltClassIDs);
    }

    // A reference into the built-in resources file, which every player has beside its data.
    PPtr<Shader> BuiltinShaderReference(const char* resourceName)
    {
        // Name and class must both match, so a resource of another class under the same name is
        // passed over.
        for (const BuiltinResourceRow& row : GetBuiltinResourceTable())
            if (strcmp(row.name, resourceName) == 0 && strcmp(row.className, "Shader") == 0)
                return PPtr<Shader>(GetPersistentManager().GetInstanceIDFromPathAndFileID(BuiltinResourceManager::kResourcePath, row.fileID));
        return PPtr<Shader>();
    }

    // Deferred cameras light with the engine's own light shaders unless the game names
    // others; without a reference they would find none and draw forward.
    void UseBuiltinDeferredShadersWhereUnset(GraphicsSettings& settings)
    {
        // Edited as a local copy: nothing reaches the manager until SetDeferred, and a shader the
        // game already named is left as it is.
        BuiltinShaderSettings shading = settings.GetDeferred();
        if (shading.m_Shader.GetInstanceID() == 0)
        {
            shading.m_Shader = BuiltinShaderReference("Internal-DeferredShading.shader");
            settings.SetDeferred(shading);
        }
        BuiltinShaderSettings lighting = settings.GetLegacyDeferred();
        if (lighting.m_Shader.GetInstanceID() == 0)
        {
            lighting.m_Shader = BuiltinShaderReference("Internal-PrePassLighting.shader");
            settings.SetLegacyDeferred(lighting);
        }
    }

    // Gives the persistent manager's index for a bare file name. The lock covers the insertion
    // alone and is released before MapFilesExcept goes on to map objects under the index.
    int FileIndexOf(PersistentManager& persistent, const std::string& name)
    {
        persistent.Lock();
        const int index = persistent.InsertPathNameInternal(name, true);
        persistent.Unlock();
        return index;
    }
}

// Makes "mainData" the first entry of m_Files, so it is written first even when objects of later
// scenes are added before those of scene 0.
DataFolderWriter::DataFolderWriter(const std::string& folder, const SerializedFileWriterOptions& options)
    : m_Folder(folder), m_Options(options), m_PlayerSettings(nullptr), m_BuildSettings(nullptr), m_ScriptMapper(nullptr)
{
    FileNamed(SceneFileName(0), 1);
}

DataFolderWriter::~DataFolderWriter()
{
    DestroyOwnedObjects();
}

std::string DataFolderWriter::SceneFileName(int sceneIndex)
{
    return sceneIndex == 0 ? std::string("mainData") : "level" + std::to_string(sceneIndex - 1);
}

std::string DataFolderWriter::SharedAssetsFileName(int sceneIndex)
{
    return "sharedassets" + std::to_string(sceneIndex) + ".assets";
}

// Finds a file by name or appends it; firstLocalIdentifier counts only when the file is new. The
// reference points into the m_Files vector, so a later call that appends a file can invalidate it:
// use it at once and don't keep it.
DataFolderWriter::File& DataFolderWriter::FileNamed(const std::string& name, int64_t firstLocalIdentifier)
{
    for (File& file : m_Files)
        if (file.name == name)
            return file;
    m_Files.push_back(File());
    m_Files.back().name = name;
    m_Files.back().nextLocalIdentifier = firstLocalIdentifier;
    return m_Files.back();
}

DataFolderWriter::File& DataFolderWriter::SceneFile(int sceneIndex)
{
    return FileNamed(SceneFileName(sceneIndex), 1);
}

DataFolderWriter::File& DataFolderWriter::SharedAssetsFile(int sceneIndex)
{
    // Keeps a preload list for every scene up to this one, so AddSharedAsset and Write can index
    // by scene. Asking for scene 2 first makes three lists, two of them empty, and Write then
    // counts at least three scenes.
    if (m_PreloadAssets.size() <= size_t(sceneIndex))
        m_PreloadAssets.resize(size_t(sceneIndex) + 1);
    // Local identifier 1 stays free for the file's PreloadData.
    return FileNamed(SharedAssetsFileName(sceneIndex), kPreloadDataLocalIdentifier + 1);
}

// Create owns an object and Add owns it again when it is filed; the search keeps that to a single
// entry.
void DataFolderWriter::Own(Object& object)
{
    if (std::find(m_Owned.begin(), m_Owned.end(), object.GetInstanceID()) == m_Owned.end())
        m_Owned.push_back(object.GetInstanceID());
}

void DataFolderWriter::Add(File& file, Object& object)
{
    Own(object);
    // Identifiers follow the order of adding. No earlier entry is looked for, so callers file an
    // object once, in one file.
    file.objects.push_back(Entry{ object.GetInstanceID(), file.nextLocalIdentifier++ });
}

Object* DataFolderWriter::Create(int classID)
{
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (object == nullptr)
        return nullptr;
    // Defaults go in before the object is handed out, so values the caller sets afterwards stay.
    object->Reset();
    Own(*object);
    return object;
}

// The first call makes the object and files it in "mainData" at once; later calls return the same
// one. AddDefaultSettingsManagers therefore finds it present and adds no second.
PlayerSettings& DataFolderWriter::GetPlayerSettings()
{
    if (m_PlayerSettings == nullptr)
    {
        m_PlayerSettings = static_cast<PlayerSettings*>(Create(PlayerSettings::GetClassIDStatic()));
        // Written games start without the launch dialog, so that they run unattended;
        // one that wants the dialog asks for it.
        m_PlayerSettings->displayResolutionDialog = 0;
        AddGlobalManager(*m_PlayerSettings);
    }
    return *m_PlayerSettings;
}

BuildSettings& DataFolderWriter::GetBuildSettings()
{
    if (m_BuildSettings == nullptr)
    {
        m_BuildSettings = static_cast<BuildSettings*>(Create(BuildSettings::GetClassIDStatic()));
        // A build carries the version of the engine that made it: the player holds back
        // what games older than a feature never had (the focus messages among them).
        m_BuildSettings->m_Version = kEngineVersion;
        AddGlobalManager(*m_BuildSettings);
    }
    return *m_BuildSettings;
}

int DataFolderWriter::AddScene(const std::string& scenePath)
{
    // The index is the position in this list: the first path gets 0 and belongs to "mainData", the
    // second gets 1 and belongs to "level0".
    m_ScenePaths.push_back(scenePath);
    return int(m_ScenePaths.size()) - 1;
}

Orlim::GameObject& DataFolderWriter::CreateGameObject(int sceneIndex, const std::string& name, Transform* parent, int transformClassID)
{
    Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Create(Orlim::GameObject::GetClassIDStatic()));
    gameObject.SetName(name.c_str());
    // Write marks the game objects on this list active while it stores them. One made elsewhere
    // and passed to AddSceneObject is not on it and keeps its own state.
    m_GameObjects.push_back(gameObject.GetInstanceID());
    // Filed before its transform, so in an empty "level0" the game object gets local identifier 1
    // and the transform 2.
    AddSceneObject(sceneIndex, gameObject);
    Transform* transform = static_cast<Transform*>(AddComponent(sceneIndex, gameObject, transformClassID));
    if (parent != nullptr)
        transform->SetParent(parent);
    return gameObject;
}

// Makes the component and attaches it without filing it; AddComponent and AddPrefabComponent
// differ only in the file they then choose.
Orlim::Component* DataFolderWriter::AttachComponent(Orlim::GameObject& gameObject, int classID)
{
    Object* object = Create(classID);
    if (object == nullptr)
        return nullptr;
    if (!object->IsDerivedFrom(Orlim::Component::GetClassIDStatic()))
    {
        // Create has just appended this object, so the last entry is its own. It comes off the
        // list before the object is destroyed, which leaves no dead ID behind.
        m_Owned.pop_back();
        DestroySingleObject(object);
        return nullptr;
    }
    Orlim::Component* component = static_cast<Orlim::Component*>(object);
    gameObject.AddComponentInternal(component);
    return component;
}

Orlim::Component* DataFolderWriter::AddComponent(int sceneIndex, Orlim::GameObject& gameObject, int classID)
{
    Orlim::Component* component = AttachComponent(gameObject, classID);
    if (component != nullptr)
        AddSceneObject(sceneIndex, *component);
    return component;
}

Orlim::GameObject& DataFolderWriter::CreatePrefab(int sceneIndex, const std::string& name)
{
    Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Create(Orlim::GameObject::GetClassIDStatic()));
    gameObject.SetName(name.c_str());
    m_GameObjects.push_back(gameObject.GetInstanceID());
    // In an otherwise empty file the prefab gets local identifier 2 and its transform 3, since 1
    // is held back.
    AddSharedAsset(sceneIndex, gameObject, false);
    AddPrefabComponent(sceneIndex, gameObject, Transform::GetClassIDStatic());
    return gameObject;
}

Orlim::Component* DataFolderWriter::AddPrefabComponent(int sceneIndex, Orlim::GameObject& prefab, int classID)
{
    Orlim::Component* component = AttachComponent(prefab, classID);
    if (component != nullptr)
        AddSharedAsset(sceneIndex, *component, false);
    return component;
}

void DataFolderWriter::AddGlobalManager(Object& manager)
{
    Add(SceneFile(0), manager);
}

void DataFolderWriter::AddSceneObject(int sceneIndex, Object& object)
{
    Add(SceneFile(sceneIndex), object);
}

void DataFolderWriter::AddSharedAsset(int sceneIndex, Object& asset, bool preload)
{
    // Must come before the indexing below, because SharedAssetsFile is what grows m_PreloadAssets
    // to include this scene.
    Add(SharedAssetsFile(sceneIndex), asset);
    if (preload)
        m_PreloadAssets[size_t(sceneIndex)].push_back(asset.GetInstanceID());
}

void DataFolderWriter::AddNamedShader(const std::string& name, Shader& shader)
{
    // The registry may already exist, made by an earlier call or picked up by
    // AddDefaultGlobalManagers. If it is made here first, the presence check there finds it in
    // "mainData".
    if (m_ScriptMapper == nullptr)
    {
        m_ScriptMapper = static_cast<ScriptMapper*>(Create(ScriptMapper::GetClassIDStatic()));
        AddGlobalManager(*m_ScriptMapper);
    }
    m_ScriptMapper->AddBuiltinShader(name, PPtr<Shader>(shader.GetInstanceID()));
}

void DataFolderWriter::AddDefaultGlobalManagers()
{
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = GetManagerContext().m_ManagerClassIDs[slot];
        // A slot of -1 names no class, and a placeholder class would produce no object.
        if (classID == -1 || !IsBuiltClass(classID))
            continue;
        // The settings managers get their written defaults when the folder is written.
        const char* className = Object::ClassIDToString(classID);
        if (std::find_if(std::begin(kSettingsManagerClasses), std::end(kSettingsManagerClasses),
                         [&](const char* name) { return strcmp(name, className) == 0; }) != std::end(kSettingsManagerClasses))
            continue;
        bool present = false;
        for (const Entry& entry : SceneFile(0).objects)
        {
            Object* object = Object::IDToPointer(entry.instanceID);
            // Testing for derivation lets a manager of a derived class count as present too.
            present |= object != nullptr && object->IsDerivedFrom(classID);
        }
        if (present)
            continue;
        Object* manager = Create(classID);
        if (manager == nullptr)
            continue;
        manager->SetName(className);
        // Shaders named later go into this registry rather than a second one.
        if (ScriptMapper* mapper = dynamic_cast<ScriptMapper*>(manager))
            m_ScriptMapper = mapper;
        AddGlobalManager(*manager);
    }
}

// Runs at the start of each Write. The presence checks make a repeat harmless: managers added by
// the first run are found in "mainData" by the next.
void DataFolderWriter::AddDefaultSettingsManagers()
{
    // Called before the loop so that the player settings come from the getter, with its values,
    // and the loop finds them there.
    GetPlayerSettings();
    if (!m_ScenePaths.empty())
        GetBuildSettings().scenes = m_ScenePaths;
    for (const char* className : kSettingsManagerClasses)
    {
        const int classID = Object::StringToClassID(className);
        if (classID == -1 || !IsBuiltClass(classID))
            continue;
        bool present = false;
        for (const Entry& entry : SceneFile(0).objects)
        {
            Object* object = Object::IDToPointer(entry.instanceID);
            present |= object != nullptr && object->IsDerivedFrom(classID);
        }
        if (!present)
            if (Object* manager = Create(classID))
            {
                // Written games start at "Good" (pixel lights, full-size textures) with its
                // vertical sync off, so no display rate paces their frames.
                QualitySettings* quality = dynamic_cast<QualitySettings*>(manager);
                const int kGoodLevel = 3;
                // The index counts from zero, so at least four levels are needed; with fewer, the
                // manager keeps its defaults.
                if (quality != nullptr && quality->GetQualitySettingsCount() > kGoodLevel)
                {
                    quality->GetQualitySettingsForEditing()[kGoodLevel].vSyncCount = 0;
                    quality->SetStoredCurrentIndex(kGoodLevel);
                }
                AddGlobalManager(*manager);
            }
    }
    // Comes after the loop, so it reaches graphics settings the caller gave as well as those just
    // made.
    for (const Entry& entry : SceneFile(0).objects)
        if (GraphicsSettings* graphics = dynamic_cast<GraphicsSettings*>(Object::IDToPointer(entry.instanceID)))
            UseBuiltinDeferredShadersWhereUnset(*graphics);
}

// With map set, records the file index and local identifier of every object outside the skipped
// file, so that references to them can be written. The skipped file's own objects get their
// identifiers through SerializedFileWriter::AddObject instead. With map false the records are
// removed again.
void DataFolderWriter::MapFilesExcept(const File* skipped, bool map)
{
    PersistentManager& persistent = GetPersistentManager();
    for (const File& file : m_Files)
    {
        if (&file == skipped)
            continue;
        const int fileIndex = map ? FileIndexOf(persistent, file.name) : -1;
        for (const Entry& entry : file.objects)
        {
            if (map)
                persistent.MapObjectForWriting(entry.instanceID, fileIndex, entry.localIdentifier);
            else
            {
                persistent.Lock();
                persistent.GetRemapper().Remove(entry.instanceID);
                persistent.Unlock();
            }
        }
    }
}

bool DataFolderWriter::Write()
{
    AddDefaultSettingsManagers();
    int sceneCount = std::max<int>(1, int(m_ScenePaths.size()));
    // Scenes can have objects without a path, so file names count too: "level2" holds scene 3, and
    // 2 + 2 gives the 4 scenes needed to include it.
    for (const File& file : m_Files)
        if (file.name.compare(0, 5, "level") == 0)
            sceneCount = std::max(sceneCount, atoi(file.name.c_str() + 5) + 2);
    sceneCount = std::max(sceneCount, int(m_PreloadAssets.size()));
    for (int scene = 0; scene < sceneCount; ++scene)
    {
        // Gaps are filled, so objects in "level2" alone still give "level0" and "level1". All
        // files must exist before the writing loop, which holds references into m_Files that an
        // append could invalidate.
        SceneFile(scene);
        SharedAssetsFile(scene);
    }

    // Every file's PreloadData, made afresh so that a second Write lists what was added since.
    std::vector<int> preloadData;
    for (int scene = 0; scene < sceneCount; ++scene)
    {
        PreloadData* preload = static_cast<PreloadData*>(Create(PreloadData::GetClassIDStatic()));
        for (int instanceID : m_PreloadAssets[size_t(scene)])
            preload->m_Assets.push_back(PPtr<Object>(instanceID));
        preloadData.push_back(preload->GetInstanceID());
    }

    // Stored active, as an editor saves a game object, without waking anything here.
    MarkGameObjectsActive(true);
    bool written = true;
    for (File& file : m_Files)
    {
        // The PreloadData goes into a copy of the list. It is destroyed at the end of this call,
        // so an entry in file.objects would be stale in the next Write.
        std::vector<Entry> objects = file.objects;
        for (int scene = 0; scene < sceneCount; ++scene)
            if (file.name == SharedAssetsFileName(scene))
                objects.insert(objects.begin(), Entry{ preloadData[size_t(scene)], kPreloadDataLocalIdentifier });

        MapFilesExcept(&file, true);
        SerializedFileWriter writer(file.name, m_Options);
        // An object destroyed since it was added is left out, and its local identifier stays
        // unused.
        for (const Entry& entry : objects)
            if (Object* object = Object::IDToPointer(entry.instanceID))
                writer.AddObject(*object, entry.localIdentifier);
        const std::string path = m_Folder + "/" + file.name;
        if (!writer.WriteToFile(path))
        {
            fprintf(stderr, "could not write %s\n", path.c_str());
            written = false;
        }
        // Clears the mappings of all files, before the failure check, so none outlive the call
        // whether or not the file was written.
        MapFilesExcept(nullptr, false);
        if (!written)
            break;
    }

    MarkGameObjectsActive(false);
    for (int instanceID : preloadData)
    {
        // Create put the ID on the list, so the search finds it; removing it leaves the list as it
        // was before the call.
        m_Owned.erase(std::find(m_Owned.begin(), m_Owned.end(), instanceID));
        DestroySingleObject(Object::IDToPointer(instanceID));
    }
    return written;
}

// The cast needs no type check because only CreateGameObject and CreatePrefab add to
// m_GameObjects.
void DataFolderWriter::MarkGameObjectsActive(bool active)
{
    for (int instanceID : m_GameObjects)
        if (Object* object = Object::IDToPointer(instanceID))
            static_cast<Orlim::GameObject*>(object)->MarkActiveRecursively(active);
}

void DataFolderWriter::DestroyOwnedObjects()
{
    // Roots first, each with its hierarchy; then game objects whose parents were not
    // ours; then whatever is left.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int instanceID : m_Owned)
        {
            // Looked up afresh each time, since destroying a root also destroys children whose IDs
            // come later in the list.
            Object* object = Object::IDToPointer(instanceID);
            if (object == nullptr || !object->Is<Orlim::GameObject>())
                continue;
            Transform* transform = static_cast<Orlim::GameObject*>(object)->QueryComponent<Transform>();
            if (pass == 1 || transform == nullptr || transform->GetParent() == nullptr)
                DestroyObjectHighLevel(object);
        }
    }
    // Managers and assets are what remains, and they go in reverse order of being taken over.
    for (std::vector<int>::reverse_iterator it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
            DestroySingleObject(object);
    m_Owned.clear();
}
