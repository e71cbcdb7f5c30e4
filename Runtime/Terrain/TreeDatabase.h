#pragma once

// The trees of one terrain as stored: the prototypes (a prefab and a bend factor)
// and the placed instances. Both lists are stored inside the detail database's record.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class TerrainData;
namespace Orlim { class GameObject; }

struct TreePrototype
{
    PPtr<Orlim::GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// 36 bytes when stored; the renderer's distance is not.
struct TreeInstance
{
    // Normalised terrain coordinates: x and z of the width and length, y of the height.
    Vector3f position{ 0.0f, 0.0f, 0.0f };
    float widthScale = 0.0f;
    float heightScale = 0.0f;
    float rotation = 0.0f;
    ColorRGBA32 color{ 0, 0, 0, 0 };
    ColorRGBA32 lightmapColor{ 0, 0, 0, 0 };
    int index = 0;
    float cameraSqrDistance = 0.0f;

    static const char* GetTypeString() { return "TreeInstance"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner) : m_SourceData(owner) {}

    dynamic_array<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const dynamic_array<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    dynamic_array<TreeInstance>& GetInstances() { return m_Instances; }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_Instances; }
    TerrainData* GetTerrainData() const { return m_SourceData; }

private:
    TerrainData* m_SourceData;
    dynamic_array<TreePrototype> m_TreePrototypes{ kMemTerrain };
    dynamic_array<TreeInstance> m_Instances{ kMemTerrain };
};
