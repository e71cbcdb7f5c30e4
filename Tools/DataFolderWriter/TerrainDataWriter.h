#pragma once

// Makes terrain data from a description, the way the editor leaves it (errors and
// ranges computed), and puts it into a data folder as a shared asset.
//
//     DataFolderWriter writer(folder);
//     TerrainDataDescription hills;
//     hills.resolution = 513;
//     hills.heights = ...;   // 513 * 513 normalised heights, row after row of x
//     TerrainData& data = TerrainDataWriter(writer, 0).AddTerrainData(hills);
//     writer.Write();

#include <string>
#include <vector>
#include "Runtime/Math/Vector3.h"

class DataFolderWriter;
class TerrainData;

struct TerrainDataDescription
{
    std::string name = "TerrainData";
    // Rounded as the heightmap rounds it: 33, 65, ... 4097.
    int resolution = 33;
    Vector3f size{ 32.0f, 1.0f, 32.0f };
    // Normalised heights 0..1, sample (x, y) at y * side + x; empty for flat ground.
    std::vector<float> heights;
    // A block written last with delayed error computation, so its patches stay marked;
    // empty for none. Same layout, delayedWidth wide.
    std::vector<float> delayedHeights;
    int delayedX = 0, delayedY = 0, delayedWidth = 0;
};

// A registered terrain data built from the description; in no file yet.
TerrainData* CreateTerrainDataFromDescription(const TerrainDataDescription& description);

class TerrainDataWriter
{
public:
    TerrainDataWriter(DataFolderWriter& writer, int sceneIndex) : m_Writer(writer), m_SceneIndex(sceneIndex) {}
    // Into the scene's shared assets; the writer owns it.
    TerrainData& AddTerrainData(const TerrainDataDescription& description);

private:
    DataFolderWriter& m_Writer;
    int m_SceneIndex;
};
