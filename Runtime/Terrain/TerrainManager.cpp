#include "Runtime/Terrain/TerrainManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"

TerrainData* TerrainManager::AsTerrainData(const Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(TerrainData::GetClassIDStatic()))
        return nullptr;
    return const_cast<TerrainData*>(static_cast<const TerrainData*>(object));
}

bool TerrainManager::GetInterpolatedHeight(const Object* object, const Vector3f& terrainPosition, const Vector3f& point, float& height)
{
    const TerrainData* data = AsTerrainData(object);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    if (!(size.x > 0 && size.z > 0))
        return false;
    const float u = (point.x - terrainPosition.x) / size.x, v = (point.z - terrainPosition.z) / size.z;
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
        return false;
    height = heightmap.GetInterpolatedHeight(u, v) + terrainPosition.y;
    return true;
}

physx::PxHeightField* TerrainManager::Heightmap_GetPxHeightField(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetPxHeightField() : nullptr;
}

Vector3f TerrainManager::Heightmap_GetScale(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetScale() : Vector3f(0, 0, 0);
}

Vector3f TerrainManager::Heightmap_GetSize(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
}

void TerrainManager::Heightmap_LinkCollider(Object* object, ListNode<TerrainCollider>& node)
{
    if (TerrainData* data = AsTerrainData(object))
        data->GetHeightmap().LinkCollider(node);
}

int TerrainManager::GetTreePrototypeCount(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? int(data->GetTreeDatabase().GetTreePrototypes().size()) : 0;
}

Orlim::GameObject* TerrainManager::GetTreePrototypePrefab(Object* object, int prototype)
{
    TerrainData* data = AsTerrainData(object);
    if (data == nullptr || prototype < 0 || prototype >= int(data->GetTreeDatabase().GetTreePrototypes().size()))
        return nullptr;
    return ResolveTerrainReference<Orlim::GameObject>(data->GetTreeDatabase().GetTreePrototypes()[prototype].prefab.GetInstanceID());
}

int TerrainManager::GetTreeInstanceCount(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? int(data->GetTreeDatabase().GetInstances().size()) : 0;
}

bool TerrainManager::GetTreeInstance(Object* object, int index, TerrainTreeInstance& tree)
{
    TerrainData* data = AsTerrainData(object);
    if (data == nullptr || index < 0 || index >= int(data->GetTreeDatabase().GetInstances().size()))
        return false;
    const TreeInstance& instance = data->GetTreeDatabase().GetInstances()[index];
    tree.position = instance.position;
    tree.widthScale = instance.widthScale;
    tree.heightScale = instance.heightScale;
    tree.prototypeIndex = instance.index;
    return true;
}
