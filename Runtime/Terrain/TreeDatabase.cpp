/*
 * Holds a terrain's tree prototypes and tree instances and turns the prototypes into runtime
 * entries with meshes, bounds and private material copies. Changes to the instances generally pass
 * through ValidateTrees, which clamps positions and drops trees without a prototype, before the
 * terrain data notifies its users. RefreshPrototypes rebuilds the runtime list in the order of the
 * serialized one, because an instance refers to its prototype by position in that list. Tree
 * positions are fractions of the terrain size, with y taken from the heightmap. MainThreadCleanup
 * destroys the material copies.
 */
#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}

template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(rotation, "rotation");
    // The colours keep their byte order in every stream.
    transfer.Transfer(color, "color");
    transfer.Transfer(lightmapColor, "lightmapColor");
    transfer.Transfer(index, "index");
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(TreePrototype)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(TreeInstance)

// ---------------------------------------------------------------------------

namespace
{
    // The format must hold exactly one %s, which receives the prefab's name.
    std::string TreeMessage(const char* format, const Orlim::GameObject& prefab)
    {
        return Format(format, prefab.GetName());
    }

    // False, with the warning, when the renderer has no material or a missing one.
    bool CheckMaterialsNotNull(const Renderer& renderer, const Orlim::GameObject& prefab)
    {
        const int count = renderer.GetMaterialCount();
        if (count == 0)
        {
            WarningStringWithInstanceID(TreeMessage("The tree %s couldn't be instanced because it has no material.", prefab), prefab.GetInstanceID());
            return false;
        }
        for (int i = 0; i < count; ++i)
        {
            if (ResolveTerrainReference<Orlim::Material>(renderer.GetMaterial(i).GetInstanceID()) == nullptr)
            {
                WarningStringWithInstanceID(TreeMessage("The tree %s couldn't be instanced because one of the materials is missing.", prefab),
                                            prefab.GetInstanceID());
                return false;
            }
        }
        return true;
    }

    // Slots may be null, as Set first fills them that way. They are nulled again after the
    // destroy, so a second cleanup finds no stale pointers.
    void DestroyMaterials(dynamic_array<Orlim::Material*>& materials)
    {
        for (Orlim::Material*& material : materials)
        {
            DestroySingleObject(material);
            material = nullptr;
        }
    }
}


// ---------------------------------------------------------------------------
// Runtime prototypes

bool TreeDatabase::Prototype::Set(const PPtr<Orlim::GameObject>& prefabReference, float bend, const TerrainData& owner)
{
    // Stays invalid until the prefab has passed its checks, so an early return can't leave an
    // entry of an earlier kind in use.
    type = kTreeTypeInvalid;
    Orlim::GameObject* prefab = ResolveTerrainReference<Orlim::GameObject>(prefabReference.GetInstanceID());
    if (prefab == nullptr)
    {
        ErrorStringWithInstanceID("A tree couldn't be loaded because the prefab is missing.", owner.GetInstanceID());
        return false;
    }
    if (!prefab->IsPersistent())
    {
        ErrorStringWithInstanceID(TreeMessage("Tree '%s' couldn't be selected because it is not an asset.", *prefab), owner.GetInstanceID());
        return false;
    }
    // The renderer is looked up by its base class, so any kind of renderer on the prefab's root is
    // found.
    MeshFilter* filter = static_cast<MeshFilter*>(prefab->QueryComponentImplementation(ClassID(MeshFilter)));
    Renderer* renderer = static_cast<Renderer*>(prefab->QueryComponentImplementation(ClassID(Renderer)));
    LODGroup* group = static_cast<LODGroup*>(prefab->QueryComponentImplementation(ClassID(LODGroup)));
    Mesh* sharedMesh = filter != nullptr ? ResolveTerrainReference<Mesh>(filter->GetSharedMesh().GetInstanceID()) : nullptr;

    // A mesh with a renderer on the root wins over a LOD group: a prefab with both becomes a
    // legacy tree. If the mesh is missing, the group gets its chance.
    if (sharedMesh != nullptr && renderer != nullptr)
    {
        // This check is what allows the loop below to use each resolved material without a null
        // test.
        if (!CheckMaterialsNotNull(*renderer, *prefab))
            return false;
        type = kTreeTypeLegacy;
        mesh = sharedMesh;
        const size_t count = size_t(renderer->GetMaterialCount());
        materials.clear();
        // New slots must be null because SetMaterial destroys what a slot holds before filling it.
        materials.resize(count, nullptr);
        imposterMaterials.clear();
        imposterMaterials.resize(count, nullptr);
        materialColors.resize_initialized(count);
        inverseAlphaCutoff.resize_initialized(count);
        for (int i = 0; i < int(count); ++i)
        {
            Orlim::Material* source = ResolveTerrainReference<Orlim::Material>(renderer->GetMaterial(i).GetInstanceID());
            // A missing billboard shader only warns; the prototype is still accepted.
            if (!SetMaterial(i, *source))
                WarningStringWithInstanceID(
                    TreeMessage("The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.", *prefab),
                    prefab->GetInstanceID());
        }
        bounds = sharedMesh->GetBounds();
    }
    else if (group != nullptr)
    {
        // The levels are checked before any field of the LOD kind is set, so a refused group
        // leaves the type invalid.
        const int lodCount = group->GetLODCount();
        BillboardRenderer* billboard = nullptr;
        for (int lod = 0; lod < lodCount; ++lod)
        {
            for (const LODGroup::LODRenderer& entry : group->GetLOD(lod).renderers)
            {
                Renderer* member = ResolveTerrainReference<Renderer>(entry.renderer.GetInstanceID());
                // A missing renderer gets class id 0, matches neither allowed class and so refuses
                // the prefab.
                const int classID = member != nullptr ? member->GetClassID() : 0;
                if (classID == ClassID(MeshRenderer))
                {
                    if (!CheckMaterialsNotNull(*member, *prefab))
                        return false;
                }
                else if (classID == ClassID(BillboardRenderer))
                {
                    // GetRepresentation relies on this rule: it steps back one level from the end
                    // to get past the billboard.
                    if (lod != lodCount - 1)
                    {
                        WarningStringWithInstanceID(TreeMessage("The tree %s couldn't be instanced because billboard can only appear as the last LOD.", *prefab),
                                                    prefab->GetInstanceID());
                        return false;
                    }
                    billboard = static_cast<BillboardRenderer*>(member);
                }
                else
                {
                    WarningStringWithInstanceID(
                        TreeMessage("The tree %s couldn't be instanced because one of its LODs contains renderer of type other than MeshRenderer and BillboardRenderer.", *prefab),
                        prefab->GetInstanceID());
                    return false;
                }
            }
        }
        type = kTreeTypeLOD;
        lodGroup = group;
        billboardRenderer = billboard;
        MinMaxAABB box;
        GetLODGroupAABB(box, *group);
        bounds = box.IsValid() ? AABB(box) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    else
    {
        WarningStringWithInstanceID(TreeMessage("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.", *prefab),
                                    prefab->GetInstanceID());
        return false;
    }

    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    // Example: centre (1,4,0) and extent (3,5,2) put the top at 9 above the pivot, with a full
    // height of 10 because 1 lies below it. The x sides are at -2 and 4, the z sides at -2 and 2;
    // the farthest is 4, so the width is 1.9 * 4 = 7.6 and the ratio 0.76. Distance from the pivot
    // counts, not box width, so an off-centre tree comes out wider.
    treeVisibleHeight = c.y + e.y;
    treeHeight = 2 * e.y;
    treeWidth = 1.9f * std::max(std::max(std::abs(c.x - e.x), std::abs(c.x + e.x)), std::max(std::abs(c.z - e.z), std::abs(c.z + e.z)));
    treeAspectRatio = treeWidth / treeHeight;
    bendFactor = bend;
    return true;
}

// Fills one slot with two copies of the source, one for the mesh and one for the billboard. False
// means that the shader names no billboard shader.
bool TreeDatabase::Prototype::SetMaterial(int index, Orlim::Material& source)
{
    // An index out of range changes nothing and returns true, so it raises no shader warning in
    // the caller.
    if (index < 0 || index >= int(materials.size()))
        return true;
    static const Techne::FastPropertyName kColor("_Color"), kCutoff("_Cutoff"), kHalfOverCutoff("_HalfOverCutoff"),
        kBendTree("_TerrainEngineBendTree");
    materialColors[index] = source.HasProperty(kColor) ? source.GetColor(kColor) : ColorRGBAf(1, 1, 1, 1);
    // A cutoff of 0.25 gives 2, and 0.5 gives 1, the same as a material without the property.
    inverseAlphaCutoff[index] = source.HasProperty(kCutoff) ? 0.5f / source.GetFloat(kCutoff) : 1.0f;
    // The old copies belong to this prototype and are destroyed before they are replaced. Working
    // on copies keeps later changes out of the prefab's own materials.
    DestroySingleObject(materials[index]);
    materials[index] = Orlim::Material::CreateMaterial(source, kTerrainRuntimeHideFlags);
    DestroySingleObject(imposterMaterials[index]);
    imposterMaterials[index] = Orlim::Material::CreateMaterial(source, kTerrainRuntimeHideFlags);
    Orlim::Material& imposter = *imposterMaterials[index];
    Shader* shader = imposter.GetShader();
    Shader* billboardShader = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    // Both copies exist by now; the imposter just keeps the source's shader and doesn't get the
    // values below.
    if (billboardShader == nullptr)
        return false;
    imposter.SetShader(billboardShader);
    imposter.SetColor(kColor, materialColors[index]);
    imposter.SetFloat(kHalfOverCutoff, inverseAlphaCutoff[index]);
    // An identity matrix leaves positions as they are, so the imposter starts without any bend.
    Matrix4x4f identity;
    identity.SetIdentity();
    imposter.SetMatrix(kBendTree, identity);
    return true;
}

// Builds the rotation about the vertical axis from half the angle, in radians: a rotation of pi
// gives (0,1,0,0) up to rounding, a half turn. The width scale serves both x and z, so the tree
// keeps its horizontal proportions.
void TreeDatabase::Prototype::GetTreeInstanceMatrix(Matrix4x4f& output, const Vector3f& position, const TreeInstance& instance) const
{
    // Mesh trees are never turned.
    const float angle = type == kTreeTypeLOD ? instance.rotation : 0.0f;
    const Quaternionf rotation(0, std::sin(angle * 0.5f), 0, std::cos(angle * 0.5f));
    output.SetTRS(position, rotation, Vector3f(instance.widthScale, instance.heightScale, instance.widthScale));
}

// Appends the meshes that stand for the tree in its coarsest mesh form; existing entries of the
// list are kept. An invalid prototype adds nothing.
void TreeDatabase::Prototype::GetRepresentation(dynamic_array<std::pair<Mesh*, Matrix4x4f> >& meshes) const
{
    Matrix4x4f identity;
    identity.SetIdentity();
    if (type == kTreeTypeLegacy)
    {
        meshes.push_back(std::make_pair(static_cast<Mesh*>(mesh), identity));
        return;
    }
    LODGroup* group = type == kTreeTypeLOD ? static_cast<LODGroup*>(lodGroup) : nullptr;
    if (group == nullptr)
        return;
    // Picks the last level that isn't the billboard: with four levels it is index 2 when a
    // billboard exists, else 3. A group with nothing but a billboard gives -1 and adds nothing.
    const int last = group->GetLODCount() - (billboardRenderer.GetInstanceID() != 0 ? 2 : 1);
    if (last < 0)
        return;
    for (const LODGroup::LODRenderer& entry : group->GetLOD(last).renderers)
    {
        Renderer* renderer = ResolveTerrainReference<Renderer>(entry.renderer.GetInstanceID());
        if (renderer == nullptr || renderer->GetClassID() != ClassID(MeshRenderer))
            continue;
        Matrix4x4f matrix = identity;
        if (Transform* transform = renderer->QueryComponent<Transform>())
            matrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
        // The mesh of a pair is null when the renderer's mesh can't be resolved, so readers of the
        // list have to test it.
        meshes.push_back(std::make_pair(ResolveTerrainReference<Mesh>(static_cast<MeshRenderer*>(renderer)->GetSharedMesh().GetInstanceID()), matrix));
    }
}

// Destroys just the copies made by SetMaterial; the mesh, LOD group and billboard renderer belong
// to the prefab and are left alone.
void TreeDatabase::Prototype::MainThreadCleanup()
{
    DestroyMaterials(imposterMaterials);
    DestroyMaterials(materials);
}

// ---------------------------------------------------------------------------
// Database

TreeDatabase::~TreeDatabase() {}

// Gives error messages an object to point at, or 0 when there is no source data.
int TreeDatabase::ContextID() const
{
    return m_SourceData != nullptr ? m_SourceData->GetInstanceID() : 0;
}

// Takes x and z as fractions of the terrain and returns the height as a fraction too: 30 on a
// terrain 600 high gives 0.05. A terrain of zero height gives 0 instead of a division by zero.
float TreeDatabase::NormalisedHeightAt(float x, float z) const
{
    const Heightmap& heightmap = m_SourceData->GetHeightmap();
    const float sizeY = heightmap.GetSize().y;
    return sizeY != 0 ? heightmap.GetInterpolatedHeight(x, z) / sizeY : 0.0f;
}

void TreeDatabase::RefreshPrototypes()
{
    // The copies made from the last prefabs go with them.
    for (Prototype& prototype : m_Prototypes)
        prototype.MainThreadCleanup();
    m_Prototypes.clear();
    m_Prototypes.resize_initialized(m_TreePrototypes.size());
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
    {
        if (m_Prototypes[i].Set(m_TreePrototypes[i].prefab, m_TreePrototypes[i].bendFactor, *m_SourceData))
            continue;
        // A failed prototype may already hold copies, so they are released before the entry is
        // reset. The entry stays in its place, since removing it would shift the prototypes behind
        // it and trees would show the wrong one.
        m_Prototypes[i].MainThreadCleanup();
        m_Prototypes[i] = Prototype();
    }
    // Sent once, after the whole list is rebuilt, so users never see it half filled.
    m_SourceData->NotifyUsers(TerrainData::kPrototypesChanged);
}

// Clamps each position to the terrain and removes trees without a prototype, keeping the others in
// order. With two prototypes and tree indices 0, 5, 1, 5, the trees 0 and 1 stay and index 5 is
// reported once. It sends no notice; callers do that afterwards.
void TreeDatabase::ValidateTrees()
{
    const int prototypeCount = int(m_TreePrototypes.size());
    // Negative indices are reported as the index they hold, once, before the others.
    dynamic_array<int> invalid(kMemTempAlloc);
    size_t kept = 0;
    for (size_t i = 0; i < m_Instances.size(); ++i)
    {
        TreeInstance& tree = m_Instances[i];
        tree.position.x = std::min(std::max(tree.position.x, 0.0f), 1.0f);
        tree.position.y = std::min(std::max(tree.position.y, 0.0f), 1.0f);
        tree.position.z = std::min(std::max(tree.position.z, 0.0f), 1.0f);
        if (tree.index < 0 || tree.index >= prototypeCount)
        {
            invalid.push_back(tree.index);
            continue;
        }
        // The write position never passes the read position, so moving trees down in the same
        // array can't overwrite one that is still unread.
        m_Instances[kept++] = tree;
    }
    m_Instances.resize_uninitialized(kept);
    // Sorting must come first because unique drops only neighbouring duplicates.
    std::sort(invalid.begin(), invalid.end());
    invalid.erase(std::unique(invalid.begin(), invalid.end()), invalid.end());
    for (int index : invalid)
        ErrorStringWithInstanceID(Format("Tree removed: invalid prototype %d", index), ContextID());
}

// Heights are sampled before validation, so the clamp to 0..1 also covers the new y values.
void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_Instances)
        tree.position.y = NormalisedHeightAt(tree.position.x, tree.position.z);
    ValidateTrees();
    m_SourceData->NotifyUsers(TerrainData::kTreeInstancesChanged);
}

void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    m_SourceData->NotifyUsers(TerrainData::kTreeInstancesChanged);
}

// The y given by the caller is replaced by the terrain's height. Validation keeps the order, so
// the new tree remains last in the list, where AddLastTree looks for it.
bool TreeDatabase::AddTree(const TreeInstance& tree)
{
    if (tree.index < 0 || tree.index >= int(m_TreePrototypes.size()))
    {
        ErrorString(Format("Cannot add tree instance: invalid prototype index %d", tree.index));
        return false;
    }
    m_Instances.push_back(tree);
    TreeInstance& added = m_Instances.back();
    added.position.y = NormalisedHeightAt(added.position.x, added.position.z);
    ValidateTrees();
    m_SourceData->NotifyUsers(TerrainData::kTreeInstancesChanged);
    return true;
}

// The second component of position is compared with the tree's z. Distances are fractions of the
// terrain: with radius 0.05, a tree 0.03 away on both axes gives 0.0018, below 0.0025, and is
// removed. A prototypeIndex of -1 removes trees of any prototype.
int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    const float radiusSquared = radius * radius;
    size_t kept = 0;
    for (size_t i = 0; i < m_Instances.size(); ++i)
    {
        const TreeInstance& tree = m_Instances[i];
        const float dx = tree.position.x - position.x, dz = tree.position.z - position.y;
        const bool near = dx * dx + dz * dz <= radiusSquared;
        if (near && (prototypeIndex == -1 || tree.index == prototypeIndex))
            continue;
        m_Instances[kept++] = tree;
    }
    const int removed = int(m_Instances.size() - kept);
    m_Instances.resize_uninitialized(kept);
    // Users are told only when something was removed, which spares them needless work after a
    // miss.
    if (removed > 0)
    {
        ValidateTrees();
        m_SourceData->NotifyUsers(TerrainData::kTreeInstancesChanged);
    }
    return removed;
}

// The caller must pass an index inside the list. Users get the notice for this one tree instead of
// the general one for changed instances, and the tree is stored as given, without validation or a
// height lookup.
void TreeDatabase::SetTree(int index, const TreeInstance& tree)
{
    m_Instances[index] = tree;
    m_SourceData->NotifyUsersOnTreeUpdated(index);
}

void TreeDatabase::SetTreePrototypes(const dynamic_array<TreePrototype>& prototypes)
{
    m_TreePrototypes = prototypes;
    // Validation reads the new serialized list, not the runtime one, so it can run before the
    // refresh. Trees whose prototype is gone are thus removed before the refresh notifies users,
    // who then find no index beyond the new list.
    ValidateTrees();
    RefreshPrototypes();
}

// Ignores its argument and changes nothing apart from logging the error.
void TreeDatabase::RemoveTreePrototype(int)
{
    ErrorString("only implemented in editor");
}

// The database's destructor body doesn't release the material copies, so this has to run before
// the database goes away. The entries themselves stay in the list.
void TreeDatabase::MainThreadCleanup()
{
    for (Prototype& prototype : m_Prototypes)
        prototype.MainThreadCleanup();
}
