#pragma once

// Writes a player data folder from objects made in code:
//   "mainData"               the global managers, then the objects of scene 0;
//   "level%d"                the objects of scene i in "level" i - 1;
//   "sharedassets%d.assets"  the shared assets of scene i, with a PreloadData at
//                            local identifier 1 that lists the assets marked to preload.
// Player settings and build settings are always written (once AddScene was called,
// the build settings' scene list is the list given to it); so is a default of every
// other settings manager whose class this player registers and that was not given.
// Graphics settings without deferred light shaders get references to the built-in
// ones, in the built-in resources file the player has beside its data.
//
// References between objects become references inside a file or between the
// files of the folder, whichever file holds the target. Files are known to the
// persistent manager by their bare names ("mainData", "level0", ...), so a player
// reads them with the data folder as its current folder.
//
// The writer owns every object it made or was given and destroys those still alive
// with itself. It needs the object model and a persistent manager.
//
//     DataFolderWriter writer(folder);
//     writer.AddScene("Assets/Menu.scene");
//     Orlim::GameObject& root = writer.CreateGameObject(0, "Root");
//     writer.AddComponent(0, root, MyComponent::kClassID);
//     writer.AddSharedAsset(0, *writer.Create(MyAsset::kClassID));
//     writer.Write();

#include <cstdint>
#include <string>
#include <vector>
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

class Object;
class Transform;
class PlayerSettings;
class BuildSettings;
class Shader;
class ScriptMapper;
namespace Orlim { class GameObject; class Component; }

class DataFolderWriter
{
public:
    explicit DataFolderWriter(const std::string& folder, const SerializedFileWriterOptions& options = SerializedFileWriterOptions());
    ~DataFolderWriter();

    // The two settings managers every data folder has; made on first use.
    PlayerSettings& GetPlayerSettings();
    BuildSettings& GetBuildSettings();

    // Appends a scene path ("Assets/Level.scene") to the build settings and returns its
    // build index. Scenes may hold objects without a name; the list is then shorter.
    int AddScene(const std::string& scenePath);

    // A registered object of the class, owned by the writer and in no file yet; null for
    // a class this player cannot produce.
    Object* Create(int classID);
    // An active game object with a transform, both in the scene; under the parent when given.
    // The transform is of the given class: a Transform or a rect transform.
    Orlim::GameObject& CreateGameObject(int sceneIndex, const std::string& name, Transform* parent = nullptr, int transformClassID = 4);
    // A component of the class added to the game object, and to the scene. Null when the
    // class cannot be produced.
    Orlim::Component* AddComponent(int sceneIndex, Orlim::GameObject& gameObject, int classID);
    // A prefab: an active game object with a transform, stored with its components in
    // "sharedassets%d.assets" (not preloaded) instead of the scene.
    Orlim::GameObject& CreatePrefab(int sceneIndex, const std::string& name);
    Orlim::Component* AddPrefabComponent(int sceneIndex, Orlim::GameObject& prefab, int classID);

    // Put an object (made here or elsewhere; the writer takes it) into a file.
    void AddGlobalManager(Object& manager);
    void AddSceneObject(int sceneIndex, Object& object);
    // Into "sharedassets%d.assets"; listed by its PreloadData when preload is set.
    void AddSharedAsset(int sceneIndex, Object& asset, bool preload = true);
    // Lists the shader under the name in the game's shader registry (written on first
    // use), where content asking for a shader by name finds it: primitives ask for
    // "Standard". The shader itself still goes into a file.
    void AddNamedShader(const std::string& name, Shader& shader);
    // Every global manager a game's "mainData" holds that is not there yet, at its defaults,
    // so the player loads them all instead of making the missing ones from code. (Without
    // this, only the settings managers are written.)
    void AddDefaultGlobalManagers();

    // Writes every file of the folder (the folder must exist). False when a file cannot
    // be written; the files written before it stay.
    bool Write();

    // "mainData" for 0, "level%d" with index - 1 otherwise.
    static std::string SceneFileName(int sceneIndex);
    static std::string SharedAssetsFileName(int sceneIndex);
    const std::string& GetFolder() const { return m_Folder; }

private:
    DataFolderWriter(const DataFolderWriter&) = delete;
    DataFolderWriter& operator=(const DataFolderWriter&) = delete;

    struct Entry
    {
        int instanceID;
        int64_t localIdentifier;
    };
    struct File
    {
        std::string name;
        std::vector<Entry> objects;
        int64_t nextLocalIdentifier = 1;
    };

    Orlim::Component* AttachComponent(Orlim::GameObject& gameObject, int classID);
    File& SceneFile(int sceneIndex);
    File& SharedAssetsFile(int sceneIndex);
    File& FileNamed(const std::string& name, int64_t firstLocalIdentifier);
    void Add(File& file, Object& object);
    void Own(Object& object);
    void AddDefaultSettingsManagers();
    void MapFilesExcept(const File* skipped, bool map);
    void MarkGameObjectsActive(bool active);
    void DestroyOwnedObjects();

    std::string m_Folder;
    SerializedFileWriterOptions m_Options;
    std::vector<File> m_Files;
    std::vector<std::string> m_ScenePaths;
    std::vector<std::vector<int> > m_PreloadAssets;
    std::vector<int> m_Owned;
    std::vector<int> m_GameObjects;
    PlayerSettings* m_PlayerSettings;
    BuildSettings* m_BuildSettings;
    ScriptMapper* m_ScriptMapper;
};
