/*
 * Builds a registered TerrainData from a plain description and can add it to a scene's shared
 * assets.
 */
#include "Tools/DataFolderWriter/TerrainDataWriter.h"

#include "Runtime/Terrain/TerrainData.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

TerrainData* CreateTerrainDataFromDescription(const TerrainDataDescription& description)
{
    TerrainData* data = static_cast<TerrainData*>(Object::Produce(TerrainData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (data == nullptr)
        return nullptr;
    data->Reset();
    data->SetName(description.name.c_str());
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(description.resolution);
    // Read back because the heightmap rounds the resolution. Heights that do not number side *
    // side are left out, without an error.
    const int side = heightmap.GetWidth();
    // Heights first, then the scale: SetSize computes every error once.
    if (description.heights.size() == size_t(side) * size_t(side))
        heightmap.SetHeights(0, 0, side, side, description.heights.data(), true);
    heightmap.SetSize(description.size);
    // Comes after SetSize, which would otherwise compute the errors this block is meant to leave
    // pending.
    if (description.delayedWidth > 0 && !description.delayedHeights.empty())
    {
        // Only whole rows count: 12 heights at width 4 make 3 rows, and 14 would too.
        const int rows = int(description.delayedHeights.size()) / description.delayedWidth;
        heightmap.SetHeights(description.delayedX, description.delayedY, description.delayedWidth, rows, description.delayedHeights.data(), true);
    }
    return data;
}

TerrainData& TerrainDataWriter::AddTerrainData(const TerrainDataDescription& description)
{
    TerrainData* data = CreateTerrainDataFromDescription(description);
    m_Writer.AddSharedAsset(m_SceneIndex, *data);
    return *data;
}
