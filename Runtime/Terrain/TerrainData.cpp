/*
 * Moves the parts of a terrain asset through serialization, wakes them after a load, tears them
 * down, and keeps the set of game objects to notify. A load passes through Transfer, then the
 * threaded wake, then AwakeFromLoad, which refreshes the databases before it tells users that
 * prototypes changed. The user list stays sorted by instance ID, and adding, removing and looking
 * up all rest on one binary search over it.
 */
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(TerrainData, false)

TerrainData::TerrainData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_SplatDatabase(this)
    , m_TreeDatabase(this)
    , m_DetailDatabase(this, &m_TreeDatabase)
    , m_Heightmap(this)
    , m_Users(kMemTerrain)
{
}

TerrainData::~TerrainData() {}

template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The transfer type picks the branch at compile time, so a remapping pass visits single
    // references and leaves the heights and layer data alone.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        TransferReferences(transfer);
    else
    {
        // The tree database gets no transfer call of its own here; the detail database was given
        // its address in the constructor.
        transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kHideInEditorMask);
        transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kHideInEditorMask);
        transfer.Transfer(m_Heightmap, "m_Heightmap", kHideInEditorMask);
        // A record without its heightmap leaves nothing to index.
        if constexpr (TransferFunction::IsReading())
            m_Heightmap.RefuseInconsistentShape();
    }
}

// The remapping pass visits the references only, layer textures first; the heightmap holds none.
template<class TransferFunction>
void TerrainData::TransferReferences(TransferFunction& transfer)
{
    // The flag applies to what is transferred until the matching pop, so every push in this method
    // needs its pop before the method ends.
    transfer.PushMetaFlag(kHideInEditorMask);
    for (SplatPrototype& splat : m_SplatDatabase.m_Splats)
    {
        transfer.Transfer(splat.texture, "texture");
        transfer.Transfer(splat.normalMap, "normalMap");
    }
    for (PPtr<Texture2D>& alphamap : m_SplatDatabase.m_AlphaTextures)
        transfer.Transfer(alphamap, "data");
    transfer.PopMetaFlag();

    transfer.PushMetaFlag(kHideInEditorMask);
    for (DetailPrototype& detail : m_DetailDatabase.m_DetailPrototypes)
    {
        transfer.Transfer(detail.prototype, "prototype");
        transfer.Transfer(detail.prototypeTexture, "prototypeTexture");
    }
    for (TreePrototype& tree : m_TreeDatabase.GetTreePrototypes())
        transfer.Transfer(tree.prefab, "prefab");
    for (PPtr<Texture2D>& texture : m_DetailDatabase.m_PreloadTextureAtlasData)
        transfer.Transfer(texture, "data");
    transfer.PopMetaFlag();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TerrainData)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(TerrainData)

void TerrainData::AwakeFromLoadThreaded()
{
    m_SplatDatabase.AwakeFromLoadThreaded();
    m_DetailDatabase.AwakeFromLoadThreaded();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode)
{
    m_SplatDatabase.AwakeFromLoad();
    m_DetailDatabase.AwakeFromLoad();
    m_TreeDatabase.RefreshPrototypes();
    // Sent after the three databases are refreshed, so a user that reacts at once finds the new
    // prototypes. The heightmap wakes only after this call.
    NotifyUsers(kPrototypesChanged);
    m_Heightmap.AwakeFromLoad();
}

void TerrainData::CheckConsistency()
{
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.ValidateDetails();
}

void TerrainData::MainThreadCleanup()
{
    // Before any part is torn down: users may still read the data.
    NotifyUsers(kTerrainDataDestroyed);
    m_SplatDatabase.MainThreadCleanup();
    m_TreeDatabase.MainThreadCleanup();
    m_DetailDatabase.MainThreadCleanup();
}

// ---------------------------------------------------------------------------
// Users

namespace
{
    typedef dynamic_array<PPtr<Orlim::GameObject> > UserArray;

    // Finds the first user whose ID is not below the given one. With IDs 4, 9 and 12, asking for 9
    // gives the entry 9, asking for 10 gives 12, and asking for 20 gives the end. Callers must
    // therefore test for the end first and then for equality.
    UserArray::const_iterator LowerBound(const UserArray& users, int instanceID)
    {
        return std::lower_bound(users.begin(), users.end(), instanceID,
                                [](const PPtr<Orlim::GameObject>& user, int id) { return user.GetInstanceID() < id; });
    }
}

void TerrainData::AddUser(Orlim::GameObject* user)
{
    const PPtr<Orlim::GameObject> entry(user);
    UserArray::const_iterator at = LowerBound(m_Users, entry.GetInstanceID());
    if (at != m_Users.end() && at->GetInstanceID() == entry.GetInstanceID())
        return;
    // Inserting at the found place keeps the list sorted; appending instead would break the binary
    // search for later calls.
    m_Users.insert(at, entry);
}

// Removing a game object that is not a user changes nothing, and erasing one keeps the order of
// the rest.
void TerrainData::RemoveUser(Orlim::GameObject* user)
{
    const int instanceID = PPtr<Orlim::GameObject>(user).GetInstanceID();
    UserArray::const_iterator at = LowerBound(m_Users, instanceID);
    if (at != m_Users.end() && at->GetInstanceID() == instanceID)
        m_Users.erase(at);
}

bool TerrainData::HasUser(Orlim::GameObject* user) const
{
    const int instanceID = PPtr<Orlim::GameObject>(user).GetInstanceID();
    UserArray::const_iterator at = LowerBound(m_Users, instanceID);
    return at != m_Users.end() && at->GetInstanceID() == instanceID;
}

void RegisterClass_TerrainData()
{
    RegisterInitializeClassCallback(TerrainData::GetClassIDStatic(), &TerrainData::RegisterClass, nullptr, nullptr, nullptr);
}
