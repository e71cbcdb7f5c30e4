/*
 * Sorts a terrain's mesh trees into a binary tree of boxes and keeps it current when a tree is
 * appended. Build collects the instances with a legacy prototype and Split divides them
 * recursively at the middle of their positions, so that instance indices end up in leaves alone.
 * AddLastTree follows the same planes down to one leaf, growing boxes on its way and dropping that
 * leaf's billboard mesh. Nodes store indices into the database's instance list, so a change in the
 * order of that list makes the tree stale.
 */
#include "Runtime/Terrain/TreeBinaryTree.h"

#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Terrain/TreeDatabase.h"

// A node owns both children and its billboard mesh; deleting the root frees the whole tree through
// this recursion.
TreeBinaryTree::~TreeBinaryTree()
{
    DestroyBillboardMesh();
    if (left != nullptr)
        ORLIM_DELETE(left, kMemTerrain);
    if (right != nullptr)
        ORLIM_DELETE(right, kMemTerrain);
}

void TreeBinaryTree::DestroyBillboardMesh()
{
    if (billboardMesh != nullptr)
        DestroySingleObject(billboardMesh);
    billboardMesh = nullptr;
    // Zero goes with having no mesh; AddLastTree tests this value to decide whether there is a
    // mesh to drop.
    batchState = 0;
}

// Turning is left out because mesh trees are drawn unrotated. Example: a prototype box with centre
// (0,2,0) and extent (1,2,1), width scale 2 and height scale 3 becomes centre (0,6,0) and extent
// (2,6,2); for a tree standing at height 10 it spans 10 to 22. The prototype index is used
// unchecked, so it must be valid.
void TreeBinaryTreeBuilder::EncapsulateBounds(MinMaxAABB& bounds, const TreeDatabase& database, size_t instance, const Vector3f& position,
                                              const Vector3f& size)
{
    const TreeInstance& tree = database.GetInstances()[instance];
    const AABB& local = database.GetPrototypes()[tree.index].bounds;
    const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
    const Vector3f world = TreeWorldPosition(tree.position, position, size);
    const Vector3f center(local.m_Center.x * scale.x, local.m_Center.y * scale.y, local.m_Center.z * scale.z);
    const Vector3f extent(local.m_Extent.x * scale.x, local.m_Extent.y * scale.y, local.m_Extent.z * scale.z);
    // A negative scale turns the box inside out: both corners go in.
    bounds.Encapsulate(world + center - extent);
    bounds.Encapsulate(world + center + extent);
}

MinMaxAABB TreeBinaryTreeBuilder::CalculateBounds(const TreeBinaryTree& node, const Vector3f& position, const Vector3f& size)
{
    // Without trees the box is a single point at the terrain's position, not an invalid box.
    if (node.instances.empty())
        return MinMaxAABB(position, position);
    MinMaxAABB bounds;
    for (size_t instance : node.instances)
        EncapsulateBounds(bounds, *node.database, instance, position, size);
    return bounds;
}

MinMaxAABB TreeBinaryTreeBuilder::CalculatePosBounds(const TreeBinaryTree& node, const Vector3f& position, const Vector3f& size)
{
    MinMaxAABB bounds;
    for (size_t instance : node.instances)
        bounds.Encapsulate(TreeWorldPosition(node.database->GetInstances()[instance].position, position, size));
    return bounds;
}

void TreeBinaryTreeBuilder::Split(TreeBinaryTree& node, const Vector3f& position, const Vector3f& size, int treesPerLeaf)
{
    // Set before any return, so inner nodes and leaves alike have a box around all their trees.
    node.bounds = CalculateBounds(node, position, size);
    if (node.instances.size() <= size_t(treesPerLeaf))
        return;
    // The plane is chosen from the standing points, not from the full boxes, so one very wide tree
    // can't pull it away from where the trees stand.
    const MinMaxAABB pivots = CalculatePosBounds(node, position, size);
    const float hx = (pivots.m_Max.x - pivots.m_Min.x) * 0.5f;
    const float hz = (pivots.m_Max.z - pivots.m_Min.z) * 0.5f;
    // Trees all standing on one spot cannot be told apart by any plane.
    if (hx <= 1e-6f && hz <= 1e-6f)
        return;
    // The longer side is cut in half; equal sides are cut along z. For x from 100 to 300 the
    // centre is 200 and the plane distance -200: a tree at x 250 gives 50 and goes left, one at
    // exactly 200 gives 0 and goes right.
    const Vector3f normal = hx > hz ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    const Vector3f center = (pivots.m_Min + pivots.m_Max) * 0.5f;
    const Plane plane(normal, -Dot(normal, center));

    TreeBinaryTree* left = ORLIM_NEW(TreeBinaryTree, kMemTerrain)(*node.database);
    TreeBinaryTree* right = ORLIM_NEW(TreeBinaryTree, kMemTerrain)(*node.database);
    for (size_t instance : node.instances)
    {
        const Vector3f world = TreeWorldPosition(node.database->GetInstances()[instance].position, position, size);
        (Dot(plane.normal, world) + plane.distance > 0.0f ? left : right)->instances.push_back(instance);
    }
    // Rounding can put all trees on one side when they stand very close together. The node then
    // stays a leaf above the limit, since splitting again would make no progress.
    if (left->instances.empty() || right->instances.empty())
    {
        ORLIM_DELETE(left, kMemTerrain);
        ORLIM_DELETE(right, kMemTerrain);
        return;
    }
    // From here on the node is an inner one and holds no instances. Both children are set together
    // because IsLeaf looks at the left one alone.
    node.instances.clear();
    node.instances.shrink_to_fit();
    node.splittingPlane = plane;
    node.left = left;
    node.right = right;
    Split(*left, position, size, treesPerLeaf);
    Split(*right, position, size, treesPerLeaf);
}

TreeBinaryTree* TreeBinaryTreeBuilder::Build(const TreeDatabase& database, const Vector3f& position, const Vector3f& size, int treesPerLeaf)
{
    const dynamic_array<TreeInstance>& instances = database.GetInstances();
    const dynamic_array<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    TreeBinaryTree* root = ORLIM_NEW(TreeBinaryTree, kMemTerrain)(database);
    // Instances with an index outside the prototypes, or with a prototype that failed or uses
    // LODs, are left out; EncapsulateBounds relies on this.
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const int index = instances[i].index;
        if (index >= 0 && size_t(index) < prototypes.size() && prototypes[index].type == TreeDatabase::kTreeTypeLegacy)
            root->instances.push_back(i);
    }
    if (root->instances.empty())
    {
        ORLIM_DELETE(root, kMemTerrain);
        return nullptr;
    }
    Split(*root, position, size, treesPerLeaf);
    return root;
}

bool TreeBinaryTreeBuilder::AddLastTree(TreeBinaryTree& root, const Vector3f& position, const Vector3f& size, int treesPerLeaf)
{
    const TreeDatabase& database = *root.database;
    const size_t instance = database.GetInstances().size() - 1;
    const Vector3f world = TreeWorldPosition(database.GetInstances()[instance].position, position, size);
    TreeBinaryTree* node = &root;
    for (;;)
    {
        // Boxes along the path grow before the leaf is known to have room, so they stay enlarged
        // even when the tree is refused below.
        EncapsulateBounds(node->bounds, database, instance, position, size);
        if (node->IsLeaf())
            break;
        // Must be the same test as in Split, including zero going right, or the tree would land in
        // a leaf other than the one a rebuild gives.
        node = Dot(node->splittingPlane.normal, world) + node->splittingPlane.distance > 0.0f ? node->left : node->right;
    }
    node->builtSortIndex = -1;
    if (node->batchState != 0)
        node->DestroyBillboardMesh();
    // Leaves may grow to twice the build limit, so with 500 the tree is refused once the leaf
    // holds 1000. After a refusal the instance is in no leaf, and the caller has to build anew to
    // include it.
    if (node->instances.size() >= size_t(2 * treesPerLeaf))
        return false;
    // An empty leaf's box can be the point at the terrain's position; recalculating removes that
    // point, which growing the box would keep.
    const bool wasEmpty = node->instances.empty();
    node->instances.push_back(instance);
    if (wasEmpty)
        node->bounds = CalculateBounds(*node, position, size);
    return true;
}
