#pragma once

// A data folder written by the data-folder writer, a player's persistent manager
// and preload manager over it, and the first scene loaded from "mainData" as
// start-up loads it. The program brings the object model up itself.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

class AsyncOperation;
class DataFolderWriter;
class PathNamePersistentManager;

enum
{
    kProbeClassID = 10,
    kTestAssetClassID = 14,
    kTestMeshClassID = 44, // above Mesh, which registers first
};

// A scene component that records its awakening and the scene-was-loaded message.
class Probe : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(Probe, Orlim::Component, kProbeClassID)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Probe(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Asset, "m_Asset");
    }
    static void InitializeClass();

    PPtr<Object> m_Asset;
};

// An asset that may reference another, as a material references its textures.
class TestAsset : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(TestAsset, NamedObject, kTestAssetClassID)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    TestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Reference, "m_Reference");
    }

    PPtr<Object> m_Reference;
};

// Registered under Mesh, so that loading hands it to the main thread in time slices.
// Counts its awakenings and whether each came on the main thread.
class TestMesh : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(TestMesh, NamedObject, kTestMeshClassID)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    TestMesh(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    int m_Awakenings = 0;
    bool m_AwokeOffMainThread = false;
};

// "<game object>:Awake", "<game object>:OnLevelWasLoaded <index>" and
// "<game object>:OnRectTransformDimensionsChange", in order.
std::vector<std::string>& ProbeEvents();

// Every line the engine prints or logs while it lives, formatted.
class ConsoleLines
{
public:
    ConsoleLines();
    ~ConsoleLines();
    // A copy: the loading thread may still print.
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;
};

class SceneLoadingTest : public FileSystemTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Scene 0 "Boot" in "mainData"; scene 1 "Level1" with "Hero" (child "HeroChild")
    // and "Enemy", whose shared assets are A (referenced by Hero's probe, referencing
    // B), B and C (referenced by nothing); scene 2 "Level2" with "Tree".
    void WriteStandardFolder();
    // What start-up does before the first frame: managers, then scene 0 from "mainData".
    void StartPlayer();
    // One frame's worth of the preload manager.
    void Frame();
    void FramesUntilDone(AsyncOperation& operation);

    static Orlim::GameObject* FindGameObject(const std::string& name);
    static Object* FindAsset(const std::string& name);
    static std::vector<std::string> SceneGameObjectNames();

    PathNamePersistentManager* m_Persistent = nullptr;
    std::string m_SavedDirectory;
};
