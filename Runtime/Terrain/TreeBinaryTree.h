#pragma once

// The spatial binary tree of a terrain's mesh trees: inner nodes split their trees by a
// vertical plane across the longer horizontal side; leaves hold up to a fixed number of
// trees and, while they are far, one prebuilt billboard mesh for all of them.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class TreeDatabase;
struct TreeInstance;

// 500 everywhere: leaves hold at most this many trees.
enum { kTreesPerLeaf = 500 };

struct TreeBinaryTree
{
    explicit TreeBinaryTree(const TreeDatabase& db) : database(&db) {}
    ~TreeBinaryTree();
    TreeBinaryTree(const TreeBinaryTree&) = delete;
    TreeBinaryTree& operator=(const TreeBinaryTree&) = delete;

    bool IsLeaf() const { return left == nullptr; }
    void DestroyBillboardMesh();

    const TreeDatabase* database;
    dynamic_array<size_t> instances{ kMemTerrain };
    MinMaxAABB bounds;
    Mesh* billboardMesh = nullptr;
    int builtSortIndex = -1;
    int currentSortIndex = 0;
    int batchState = 0;
    Plane splittingPlane{ Vector3f(0, 0, 0), 0 };
    TreeBinaryTree* left = nullptr;
    TreeBinaryTree* right = nullptr;
};

class TreeBinaryTreeBuilder
{
public:
    // Null when the database has no mesh trees.
    static TreeBinaryTree* Build(const TreeDatabase& database, const Vector3f& position, const Vector3f& size, int treesPerLeaf);
    // The database's last instance, just appended; false when its leaf is full.
    static bool AddLastTree(TreeBinaryTree& root, const Vector3f& position, const Vector3f& size, int treesPerLeaf);

    static void Split(TreeBinaryTree& node, const Vector3f& position, const Vector3f& size, int treesPerLeaf);
    static MinMaxAABB CalculateBounds(const TreeBinaryTree& node, const Vector3f& position, const Vector3f& size);
    static MinMaxAABB CalculatePosBounds(const TreeBinaryTree& node, const Vector3f& position, const Vector3f& size);
    static void EncapsulateBounds(MinMaxAABB& bounds, const TreeDatabase& database, size_t instance, const Vector3f& position,
                                  const Vector3f& size);
};

// Normalised terrain position to world position.
inline Vector3f TreeWorldPosition(const Vector3f& normalised, const Vector3f& terrainPosition, const Vector3f& terrainSize)
{
    return Vector3f(normalised.x * terrainSize.x, normalised.y * terrainSize.y, normalised.z * terrainSize.z) + terrainPosition;
}
