/*
 * Ties renderers, listed by detail level, to one entry in the LOD group manager, and writes that
 * entry's index and a level mask into the renderers' scene nodes. m_LODGroupManagerIndex holds the
 * state: -1 is unregistered, 0 is registered while disabled, and 1 or more is a manager entry.
 * Create and Unregister move between these states, and the setters run both again on a live group
 * to rebuild it from current values. Transform messages take a shorter path and update the entry
 * in place.
 */
#include "Runtime/Graphics/LOD/LODGroup.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererSceneLink.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(LODGroup, false)

namespace
{
    // Bit of a transform change mask that says the scale changed.
    const int kScaleChanged = 8;

    void OnLODGroupTransformChanged(Object* receiver, int, MessageData& data)
    {
        static_cast<LODGroup*>(receiver)->OnTransformChanged(data.GetInt());
    }

    const char* GameObjectName(const Orlim::Component& component)
    {
        const Orlim::GameObject* gameObject = component.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetName() : "";
    }
}

LODGroup::LODGroup(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_LocalReferencePoint(0, 0, 0)
    , m_Size(1.0f)
    , m_FadeMode(kFadeModeNone)
    , m_AnimateCrossFading(false)
    , m_LODGroupManagerIndex(-1)
    , m_Enabled(true)
    , m_CachedRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup()
{
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    bool upgraded = false;
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // Data of version 1 or lower stores a fade mode in each level, so it is read into the old
        // struct and converted. This runs after m_FadeMode is read, so a converted mode wins.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            std::vector<LODStruct50> old;
            transfer.Transfer(old, "m_LODs");
            UpgradeFrom50Asset(old);
            upgraded = true;
        }
    }
    if (!upgraded)
        transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Align();
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(LODGroup)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(LODGroup)

void LODGroup::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnLODGroupTransformChanged, kMessageParameterInt);
}

// Only the first level's mode decides the group's mode; a value other than 1 or 2 leaves
// m_FadeMode as it was. An empty list changes nothing.
void LODGroup::UpgradeFrom50Asset(const std::vector<LODStruct50>& old)
{
    if (old.empty())
        return;
    m_LODs.resize(old.size());
    for (size_t i = 0; i < old.size(); ++i)
    {
        m_LODs[i].screenRelativeHeight = old[i].screenRelativeHeight;
        m_LODs[i].fadeTransitionWidth = old[i].fadeTransitionWidth;
        m_LODs[i].renderers = old[i].renderers;
    }
    // The old per-level modes were numbered the other way round.
    if (old[0].fadeMode == 1)
        m_FadeMode = kFadeModeSpeedTree;
    else if (old[0].fadeMode == 2)
        m_FadeMode = kFadeModeCrossFade;
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::SmartReset()
{
    Super::SmartReset();
    const float heights[3] = {0.6f, 0.3f, 0.1f};
    for (float height : heights)
    {
        LOD level;
        level.screenRelativeHeight = height;
        m_LODs.push_back(level);
    }
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize(kMaximumLODLevels);
}

bool LODGroup::IsGameObjectActive() const
{
    return GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive();
}

void LODGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateEnabledState(IsGameObjectActive());
    SyncLODGroupManager();
}

void LODGroup::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Unregister();
}

void LODGroup::Create()
{
    // A disabled group gets index 0 instead of a manager entry but still claims its renderers. The
    // index must be set first, because RegisterCachedRenderers copies it into the scene nodes.
    m_LODGroupManagerIndex = m_Enabled ? GetLODGroupManager().AddLODGroup(*this, GetWorldReferencePoint(), GetWorldSpaceSize()) : 0;
    RegisterCachedRenderers();
}

// Does nothing at -1, so Deactivate, Cleanup and a rebuild can each call it without checking. At
// index 0 there are renderers to release but no manager entry to remove.
void LODGroup::Unregister()
{
    if (m_LODGroupManagerIndex == -1)
        return;
    ClearCachedRenderers();
    if (m_LODGroupManagerIndex != 0)
        GetLODGroupManager().RemoveLODGroup(m_LODGroupManagerIndex);
    m_LODGroupManagerIndex = -1;
}

void LODGroup::Cleanup()
{
    Unregister();
}

void LODGroup::UpdateEnabledState(bool active)
{
    Unregister();
    if (active)
        Create();
}

// Rebuilds a registered group from its current fields. At -1 nothing is needed, as the next Create
// reads the fields anyway.
void LODGroup::SyncLODGroupManager()
{
    if (m_LODGroupManagerIndex == -1)
        return;
    Unregister();
    Create();
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    SyncLODGroupManager();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    SyncLODGroupManager();
}

void LODGroup::SetLODArray(const LODArray& lods)
{
    // The list can be replaced before unregistering because ClearCachedRenderers walks
    // m_CachedRenderers, not m_LODs.
    m_LODs = lods;
    SyncLODGroupManager();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    UpdateEnabledState(IsGameObjectActive());
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

// Takes the largest absolute axis, so a mirrored scale still counts as positive: (-3, 1, 2) gives
// 3. Without a Transform the scale is 1.
float LODGroup::GetWorldSpaceScale() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetWorldScaleLossy();
    return std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

void LODGroup::OnTransformChanged(int changeMask)
{
    // Skips both the unregistered (-1) and the disabled (0) group, since neither has a manager
    // entry to update.
    if (m_LODGroupManagerIndex < 1)
        return;
    LODGroupManager& manager = GetLODGroupManager();
    // Without a scale change only the reference point can have moved; with one the world size
    // changes too, so the full parameters are sent.
    if ((changeMask & kScaleChanged) == 0)
        manager.UpdateLODGroupPosition(m_LODGroupManagerIndex, GetWorldReferencePoint());
    else
        manager.UpdateLODGroupParameters(m_LODGroupManagerIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
}

// Claims the listed renderers for this group, one mask bit per level. A renderer in the scene that
// is listed in levels 0 and 1 gets mask 1 at first, then 1 | 2 = 3, and enters m_CachedRenderers
// once.
void LODGroup::RegisterCachedRenderers()
{
    IRendererSceneLink& scene = GetRendererSceneLink();
    for (size_t i = 0; i < m_LODs.size(); ++i)
    {
        const uint32_t bit = 1u << i;
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            if (entry.renderer.GetInstanceID() == 0)
                continue;
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            // A renderer belongs to one group at a time: the group that claimed it first keeps it.
            // This group leaves it out of its cache, so ClearCachedRenderers does not detach
            // another group's renderer.
            if (owner != nullptr && owner != this)
            {
                WarningStringWithInstanceID(Format("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').", GameObjectName(*renderer),
                                                   GameObjectName(*this), GameObjectName(*owner)),
                                            renderer->GetInstanceID());
                continue;
            }
            if (owner == this)
            {
                if (renderer->IsInScene())
                    scene.GetNode(renderer->GetSceneHandle()).lodIndexMask |= bit;
                continue;
            }
            renderer->SetLODGroup(this);
            if (renderer->IsInScene())
            {
                SceneNode& node = scene.GetNode(renderer->GetSceneHandle());
                node.lodGroupManagerIndex = 0;
                node.lodGroupIndex = uint16_t(m_LODGroupManagerIndex & 0xFFFF);
                node.lodIndexMask = bit;
            }
            m_CachedRenderers.push_back(renderer);
        }
    }
}

void LODGroup::ClearCachedRenderers()
{
    IRendererSceneLink& scene = GetRendererSceneLink();
    for (Renderer* renderer : m_CachedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (renderer->IsInScene())
        {
            SceneNode& node = scene.GetNode(renderer->GetSceneHandle());
            node.lodGroupManagerIndex = 0;
            node.lodGroupIndex = 0;
            node.lodIndexMask = 0;
        }
    }
    m_CachedRenderers.clear();
}

// Fills the gap with the last element, so order is not kept: removing A from A, B, C leaves C, B.
// The renderer's own group link and scene node are left untouched.
void LODGroup::RemoveFromCachedRenderers(Renderer* renderer)
{
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
        if (m_CachedRenderers[i] == renderer)
        {
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
}

// Searches m_LODs by instance ID rather than the cache: a renderer in levels 0 and 2 gives mask 1
// | 4 = 5, an unlisted one gives 0. An unregistered group's index of -1 comes out as the largest
// unsigned value.
void LODGroup::GetLODGroupIndexAndMask(const Renderer* renderer, unsigned& index, unsigned& mask) const
{
    mask = 0;
    const int id = renderer->GetInstanceID();
    for (size_t i = 0; i < m_LODs.size(); ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == id)
            {
                mask |= 1u << i;
                break;
            }
    index = unsigned(m_LODGroupManagerIndex);
}

// Keeps the renderers' nodes pointing at this group when its manager index changes. The level
// masks stay as they are, since they depend only on m_LODs.
void LODGroup::NotifyLODGroupManagerIndexChange(int newIndex)
{
    m_LODGroupManagerIndex = newIndex;
    IRendererSceneLink& scene = GetRendererSceneLink();
    for (Renderer* renderer : m_CachedRenderers)
        if (renderer->IsInScene())
        {
            SceneNode& node = scene.GetNode(renderer->GetSceneHandle());
            node.lodGroupManagerIndex = 0;
            node.lodGroupIndex = uint16_t(newIndex & 0xFFFF);
        }
}

void RegisterClass_LODGroup()
{
    RegisterInitializeClassCallback(LODGroup::kClassID, &LODGroup::RegisterClass, &LODGroup::InitializeClass, nullptr, nullptr);
}
