#include "Runtime/Umbra/UmbraModule.h"

#include "PlatformLayer/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/LogAssert.h"

const Umbra::Tome* UmbraModule::LoadUmbraTome(const unsigned char* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    const Umbra::Tome* tome = OcclusionKit::LoadTomeFromBuffer(data, size);
    if (tome != nullptr && OcclusionKit::GetTomeStatus(tome) != 0)
    {
        WarningString("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.");
        OcclusionKit::FreeTome(tome);
        return nullptr;
    }
    return tome;
}

void UmbraModule::CleanupUmbraTomeData(const Umbra::Tome* tome)
{
    if (tome != nullptr)
        OcclusionKit::FreeTome(tome);
}

size_t UmbraModule::GetTomeSize(const Umbra::Tome* tome)
{
    return tome != nullptr ? OcclusionKit::GetTomeSize(tome) : 0;
}

int UmbraModule::GetUmbraObjectCount(const Umbra::Tome* tome)
{
    return tome != nullptr ? OcclusionKit::GetObjectCount(tome) : 0;
}

int UmbraModule::GetObjectUserID(const Umbra::Tome* tome, int objectIndex)
{
    return OcclusionKit::GetObjectUserID(tome, objectIndex);
}

const Umbra::OcclusionBuffer* UmbraModule::GetUmbraVisibilityOutputBuffer(const Umbra::Visibility* visibility)
{
    return visibility != nullptr ? OcclusionKit::GetOcclusionBuffer(visibility) : nullptr;
}

Umbra::Visibility* UmbraModule::AllocateVisibility(const Umbra::Tome* tome, int* objectIndices, MemLabelId)
{
    return tome != nullptr ? OcclusionKit::CreateVisibility(tome, objectIndices) : nullptr;
}

void UmbraModule::FreeVisibility(Umbra::Visibility* visibility, bool, MemLabelId)
{
    if (visibility != nullptr)
        OcclusionKit::DestroyVisibility(visibility);
}

void UmbraModule::SetOcclusionPortalEnabled(const Umbra::Tome* tome, void* gateStates, unsigned portalIndex, bool open)
{
    if (tome == nullptr || gateStates == nullptr)
        return;
    if (portalIndex >= static_cast<unsigned>(OcclusionKit::GetGateCount(tome)))
    {
        ErrorString("Invalid portal index");
        return;
    }
    unsigned char& bits = static_cast<unsigned char*>(gateStates)[portalIndex / 8];
    const unsigned char bit = static_cast<unsigned char>(1u << (portalIndex % 8));
    bits = open ? static_cast<unsigned char>(bits | bit) : static_cast<unsigned char>(bits & ~bit);
}

void UmbraModule::RemoveDuplicatesFromMultipleIndexLists(CullingOutput&, const Umbra::Tome*, Umbra::Visibility**, int)
{
    // Query results exist only where the kit answers queries; this one never does.
}

bool UmbraModule::QueryPortalVisibility(Umbra::Visibility* visibility, const SceneCullingParameters*, unsigned, int, int)
{
    // Without a visibility object to fill the query cannot run: report it failed, so
    // the pass culls every list by its planes.
    return visibility == nullptr || OcclusionKit::GetOcclusionBuffer(visibility) == nullptr;
}

bool TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, Vector3f minimum, Vector3f maximum)
{
    const float low[3] = { minimum.x, minimum.y, minimum.z };
    const float high[3] = { maximum.x, maximum.y, maximum.z };
    return OcclusionKit::TestAABBVisibility(buffer, low, high);
}

void UmbraModule::CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer, IndexList& list)
{
    // No buffer occludes nothing: the list stays as it is.
    if (buffer == nullptr)
        return;
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int index = list.indices[i];
        const AABB& box = bounds[index];
        if (TestAABBVisibility(buffer, box.GetCenter() - box.GetExtent(), box.GetCenter() + box.GetExtent()))
            list.indices[kept++] = index;
    }
    list.size = kept;
}
