#pragma once

// The per-scene manager of baked occlusion data: the data themselves, loaded into the
// occlusion module, and the renderers and portals their objects and gates refer to.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;
class OcclusionPortal;
namespace Umbra { class Tome; }

class SceneSettings : public LevelGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(SceneSettings, LevelGameManager, 29)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef dynamic_array<PPtr<Renderer> > PVSObjectsArray;
    typedef dynamic_array<PPtr<OcclusionPortal> > PVSPortalsArray;

    SceneSettings(MemLabelId label, ObjectCreationMode mode);
    ~SceneSettings() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    bool ShouldWriteForBuild() const override { return m_UmbraTome != nullptr; }

    void Cleanup();
    void InvalidatePVSOnScene();
    // Installs freshly baked data: bytes of size 0 leave the scene without any.
    void SetUmbraTome(const PVSObjectsArray& objects, const PVSPortalsArray& portals, const unsigned char* data, int size);

    const Umbra::Tome* GetUmbraTome() const { return m_UmbraTome; }
    const PVSObjectsArray& GetPVSObjectsArray() const { return m_PVSObjectsArray; }
    const PVSPortalsArray& GetPVSPortalsArray() const { return m_PVSPortalsArray; }

private:
    void ReleaseTome();
    void LoadTome(const dynamic_array<unsigned char>& bytes);

    const Umbra::Tome* m_UmbraTome;
    PVSObjectsArray m_PVSObjectsArray;
    PVSPortalsArray m_PVSPortalsArray;
};

SceneSettings& GetSceneSettings();
SceneSettings* GetSceneSettingsPtr();
