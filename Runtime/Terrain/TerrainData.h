#pragma once

// The asset one or more terrains show: the heightmap, the texture layers, the trees
// and the grass and detail layers. It keeps the game objects whose terrains show it
// (its users) and tells them about every change.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Orlim { class GameObject; }

class TerrainData : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(TerrainData, NamedObject, 156)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // One value per notification; receivers test bits.
    enum ChangedFlags
    {
        kNoChange = 0,
        kHeightmapChanged = 1,
        kTreeInstancesChanged = 2,
        kDelayedHeightmapChanged = 4,
        kPrototypesChanged = 8,
        kDetailLayersChanged = 16,
        kTerrainDataDestroyed = 256,
    };

    TerrainData(MemLabelId label, ObjectCreationMode mode);
    ~TerrainData() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoadThreaded() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

    // Users, kept sorted by instance ID; null is kept as instance ID 0, which notifications skip.
    void AddUser(Orlim::GameObject* user);
    void RemoveUser(Orlim::GameObject* user);
    bool HasUser(Orlim::GameObject* user) const;
    const dynamic_array<PPtr<Orlim::GameObject> >& GetUsers() const { return m_Users; }

    void NotifyUsers(ChangedFlags flags);
    // One tree instance changed in place.
    void NotifyUsersOnTreeUpdated(int treeIndex);
    // The static lightmap index of every user's terrain; no message.
    void SetLightmapIndexOnUsers(int index);

private:
    template<class TransferFunction> void TransferReferences(TransferFunction& transfer);
    // Each user game object that resolves, with its terrain component or null.
    template<class Visit> void ForEachUser(Visit visit);

    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<PPtr<Orlim::GameObject> > m_Users;
};
