#pragma once

// The trees of one terrain: the stored prototypes (a prefab and a bend factor), the
// placed instances, and one runtime prototype per stored one, derived from its prefab,
// that tells the renderers what kind of tree it is and what to draw it with. Both
// stored lists are stored inside the detail database's record.

#include <utility>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class BillboardRenderer;
class LODGroup;
class Mesh;
class TerrainData;
namespace Orlim { class GameObject; class Material; }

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
    enum TreeType { kTreeTypeInvalid = 0, kTreeTypeLegacy = 1, kTreeTypeLOD = 2 };

    // What the renderers draw a stored prototype with. Copies share the material
    // objects; the database destroys them once.
    struct Prototype
    {
        int type = kTreeTypeInvalid;
        PPtr<LODGroup> lodGroup;
        PPtr<BillboardRenderer> billboardRenderer;
        PPtr<Mesh> mesh;
        dynamic_array<float> inverseAlphaCutoff{ kMemTerrain };
        dynamic_array<Orlim::Material*> materials{ kMemTerrain };
        dynamic_array<ColorRGBAf> materialColors{ kMemTerrain };
        dynamic_array<Orlim::Material*> imposterMaterials{ kMemTerrain };
        float treeHeight = 1;
        float treeVisibleHeight = 1;
        float treeWidth = 1;
        float treeAspectRatio = 1;
        AABB bounds{ Vector3f(0, 0, 0), Vector3f(0, 0, 0) };
        float bendFactor = 0;

        bool Set(const PPtr<Orlim::GameObject>& prefab, float bend, const TerrainData& owner);
        bool SetMaterial(int index, Orlim::Material& source);
        void GetTreeInstanceMatrix(Matrix4x4f& output, const Vector3f& position, const TreeInstance& instance) const;
        void GetRepresentation(dynamic_array<std::pair<Mesh*, Matrix4x4f> >& meshes) const;
        void MainThreadCleanup();
    };

    explicit TreeDatabase(TerrainData* owner) : m_SourceData(owner) {}
    ~TreeDatabase();

    void RefreshPrototypes();
    void ValidateTrees();
    void RecalculateTreePositions();
    void UpdateTreeInstances();
    bool AddTree(const TreeInstance& tree);
    int RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    void SetTree(int index, const TreeInstance& tree);
    void SetTreePrototypes(const dynamic_array<TreePrototype>& prototypes);
    void RemoveTreePrototype(int index);
    void MainThreadCleanup();
    const dynamic_array<Prototype>& GetPrototypes() const { return m_Prototypes; }

    dynamic_array<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const dynamic_array<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    dynamic_array<TreeInstance>& GetInstances() { return m_Instances; }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_Instances; }
    TerrainData* GetTerrainData() const { return m_SourceData; }

private:
    int ContextID() const;
    float NormalisedHeightAt(float x, float z) const;

    TerrainData* m_SourceData;
    dynamic_array<TreePrototype> m_TreePrototypes{ kMemTerrain };
    dynamic_array<TreeInstance> m_Instances{ kMemTerrain };
    dynamic_array<Prototype> m_Prototypes{ kMemTerrain };
};
