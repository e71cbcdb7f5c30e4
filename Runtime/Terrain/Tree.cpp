/*
 * Writes wind into the property block of a tree's renderer each time the engine announces that the
 * object is about to be drawn. The message handler leads to OnWillRenderObject, which either
 * samples the wind zones directly or hands over to ComputeSpeedTreeWindProperties when the wind
 * asset resolves. In a LOD group one mesh renderer's Tree acts as master: its clocks, local wind
 * and last update time are the shared state, and the other members copy from its block. The local
 * wind is handed back to the wind manager when the component is destroyed.
 */
#include "Runtime/Terrain/Tree.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Terrain/TreeWindUtility.h"
#include "Runtime/Terrain/WindZone.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Tree, true)

namespace
{
    // The cast is unchecked; it holds because InitializeClass registers this handler for the Tree
    // class id.
    void HandleWillRenderObject(Object* receiver, int, MessageData&)
    {
        static_cast<Tree*>(receiver)->OnWillRenderObject();
    }

    Tree* ExactTreeOf(const Orlim::GameObject& gameObject)
    {
        return static_cast<Tree*>(gameObject.QueryComponentExactTypeImplementation(ClassID(Tree)));
    }

    // Compares instance ids, so neither asset reference has to be resolved. A renderer without a
    // game object, or whose object has no Tree, counts as showing a different asset.
    bool SameAsset(const Renderer& renderer, const SpeedTreeWindAsset& asset)
    {
        const Tree* tree = renderer.GetGameObjectPtr() != nullptr ? ExactTreeOf(renderer.GetGameObject()) : nullptr;
        return tree != nullptr && tree->GetSpeedTreeWindAsset().GetInstanceID() == asset.GetInstanceID();
    }

    // A group's cached renderers, or none without a group.
    const dynamic_array<Renderer*>* CachedRenderersOf(const Renderer& renderer)
    {
        const LODGroup* group = renderer.GetLODGroup();
        return group != nullptr && !group->GetCachedRenderers().empty() ? &group->GetCachedRenderers() : nullptr;
    }
}

// An update time of -1 means that no wind has been computed yet. It differs from the current time
// in the first wind pass, so that pass does a full update.
Tree::Tree(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_LastWindUpdateTime(-1.0f)
    , m_LocalWind(nullptr)
{
}

Tree::~Tree() {}

template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Tree)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Tree)

void Tree::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(ClassID(Tree), kOnWillRenderObject, &HandleWillRenderObject, 0);
}

// Resolves the reference instead of testing the id for zero, so a reference to a missing asset
// also gives false.
bool Tree::HasSpeedTreeWind() const
{
    return ResolveTerrainReference<SpeedTreeWindAsset>(m_SpeedTreeWindAsset.GetInstanceID()) != nullptr;
}

void Tree::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    if (GetGameObjectPtr() != nullptr)
    {
        // The renderer may outlive this component, so the wind table and the batching ban are
        // taken off it; otherwise it would keep its last wind and stay unbatched.
        Renderer* renderer = QueryComponent<Renderer>();
        if (renderer != nullptr && renderer->GetClassID() == ClassID(MeshRenderer))
        {
            renderer->ClearPropertyBlock();
            static_cast<MeshRenderer*>(renderer)->SetBatchingDisabled(false);
        }
    }
    // The manager can already be gone at this point, hence the test. The pointer is cleared
    // afterwards because the local wind is released through the manager, not by this class.
    if (SpeedTreeWindManager* manager = SpeedTreeWindManager::GetInstance())
        manager->DeleteLocalWind(m_LocalWind);
    m_LocalWind = nullptr;
}

void Tree::OnWillRenderObject()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    Renderer* renderer = QueryComponent<Renderer>();
    if (renderer == nullptr)
        return;
    bool speedTreeWind = false;
    if (SpeedTreeWindAsset* asset = ResolveTerrainReference<SpeedTreeWindAsset>(m_SpeedTreeWindAsset.GetInstanceID()))
        speedTreeWind = ComputeSpeedTreeWindProperties(*asset);
    else
    {
        // Without a wind asset the force is sampled for the renderer's world box. The block is
        // cleared first so that entries from an earlier wind table don't remain beside the plain
        // vector.
        Vector4f wind = WindManager::GetInstance().ComputeWindForce(renderer->GetWorldAABB());
        MaterialPropertyBlock& block = renderer->GetPropertyBlockRememberToUpdateHash();
        block.Clear();
        // A zero force needs no change of axes, but it is still written below, so a tree that
        // leaves a wind zone gets zero rather than its last force.
        if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f || wind.w != 0.0f)
        {
            // The force in the tree's own axes: direction only, the turbulence stays.
            const Vector3f local = static_cast<Transform*>(GetGameObject().QueryComponentTransform())->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
            wind = Vector4f(local.x, local.y, local.z, wind.w);
        }
        block.AddPropertyVector(TreeWindName(), wind);
        // The hash is computed last, once the block has its final content.
        block.ComputeHash();
    }
    // A mesh renderer carrying its own wind table must not be merged with others.
    if (renderer->IsDerivedFrom(ClassID(MeshRenderer)))
        static_cast<MeshRenderer*>(renderer)->SetBatchingDisabled(speedTreeWind);
}

// Runs once per drawn renderer but ticks the shared wind just once per time value. The result
// drives the batching switch in OnWillRenderObject.
bool Tree::ComputeSpeedTreeWindProperties(SpeedTreeWindAsset& asset)
{
    Renderer* renderer = QueryComponent<Renderer>();
    if (renderer == nullptr)
        return false;
    const int rendererClass = renderer->GetClassID();
    // The first material alone decides whether wind is wanted; a renderer without materials asks
    // with id 0.
    if (!MaterialAsksForWind(renderer->GetMaterialCount() > 0 ? renderer->GetMaterial(0).GetInstanceID() : 0))
    {
        // Forgetting the time forces a full update when the material asks for wind again, even if
        // the clock hasn't moved. The block was emptied, so it can't be reused.
        m_LastWindUpdateTime = -1.0f;
        renderer->ClearPropertyBlock();
        return false;
    }

    // Every renderer of the group showing the same tree shares the master's wind.
    Tree* master = this;
    // The first mesh renderer in the cached list with the same asset becomes master. With two mesh
    // levels followed by a billboard, the first mesh level is master for all three. Without such a
    // member this tree is its own master.
    Renderer* masterRenderer = renderer;
    const dynamic_array<Renderer*>* cached = CachedRenderersOf(*renderer);
    if (cached != nullptr)
        for (Renderer* member : *cached)
            if (member != nullptr && member->GetClassID() == ClassID(MeshRenderer) && SameAsset(*member, asset))
            {
                master = ExactTreeOf(member->GetGameObject());
                masterRenderer = member;
                break;
            }

    MaterialPropertyBlock& block = masterRenderer->GetPropertyBlockRememberToUpdateHash();
    const float now = float(GetTimeManager().GetCurTime());
    // Whichever member draws first at a given time updates the master. If three levels draw at
    // time 12.5, the first ticks the wind and stores 12.5, and the other two find it equal and go
    // straight to the copying. Ticking per member would advance the shared clocks more than once.
    if (now != master->m_LastWindUpdateTime)
    {
        MinMaxAABB bounds;
        // The wind is taken for the joined box of all members with this asset, billboards
        // included, so it doesn't depend on which level happens to draw. Without a valid joined
        // box the renderer's own box is used.
        if (cached != nullptr)
            for (Renderer* member : *cached)
                if (member != nullptr && SameAsset(*member, asset))
                    bounds.Encapsulate(MinMaxAABB(member->GetWorldAABB()));
        AABB windBounds = renderer->GetWorldAABB();
        if (bounds.IsValid())
            windBounds = AABB(bounds);
        SpeedTreeWindManager& manager = *SpeedTreeWindManager::GetInstance();
        SpeedTreeWind* wind = manager.TickWind(master->m_WindTimes, master->m_LocalWind, windBounds, &asset);
        // True just for a billboard that found no mesh renderer to follow; its block is then
        // filled in the global-only form.
        const bool globalOnly = master == this && rendererClass == ClassID(BillboardRenderer);
        SpeedTreeWindManager::FillWindProperties(block, false, globalOnly, wind, master->m_WindTimes);
        master->m_LastWindUpdateTime = now;
    }

    // The master's block is already filled in place. Another mesh level takes the whole block,
    // while a billboard takes just the global part and gets its time from the master's first
    // clock.
    if (master != this && rendererClass == ClassID(MeshRenderer))
        renderer->SetPropertyBlock(block);
    else if (master != this && rendererClass == ClassID(BillboardRenderer))
    {
        SpeedTreeWindManager::FillGlobalWindOnlyPropertiesFrom(renderer->GetPropertyBlockRememberToUpdateHash(), block);
        static_cast<BillboardRenderer*>(renderer)->SetBillboardWindTime(master->m_WindTimes.Clocks()[0]);
    }
    else if (rendererClass == ClassID(BillboardRenderer))
        static_cast<BillboardRenderer*>(renderer)->SetBillboardWindTime(m_WindTimes.Clocks()[0]);
    // Reads the master's block, so the answer is also right for a call that skipped the update.
    return WindEnabledIn(block);
}

void RegisterClass_Tree()
{
    RegisterInitializeClassCallback(Tree::GetClassIDStatic(), &Tree::RegisterClass, &Tree::InitializeClass, nullptr, &Tree::CleanupClass);
}
