// The renderer calls that convert, check or resize before they store; their
// declarations and table come from Graphics.bindings.
#include "generated/common/modules/GraphicsBindings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Export/ReflectionProbeBlendListBindingHelpers.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    typedef ReadOnlyScriptingObjectOfType<Renderer> RendererArg;
    typedef ReadOnlyScriptingObjectOfType<SkinnedMeshRenderer> SkinnedArg;
    typedef ReadOnlyScriptingObjectOfType<Transform> TransformArg;
    typedef ReadOnlyScriptingObjectOfType<Orlim::Material> MaterialArg;

    // The static batching values as scripts lay them out.
    struct ScriptingMeshInstance
    {
        int32_t meshInstanceID;
        // Keeps the later fields at their managed offsets; the combine calls below do not read it.
        int32_t unused;
        int32_t additionalVertexStreamsMeshInstanceID;
        Matrix4x4f transform;
        Vector4f lightmapScaleOffset;
        Vector4f realtimeLightmapScaleOffset;
    };
    // Three 4-byte integers, a 64-byte matrix and two 16-byte vectors: 12 + 64 + 32 = 108, with no
    // padding. A field added or reordered here must change in the managed struct too.
    static_assert(sizeof(ScriptingMeshInstance) == 108, "the managed layout is 108 bytes");

    struct ScriptingSubMeshInstance
    {
        int32_t meshInstanceID;
        int32_t vertexOffset;
        int32_t unused;
        int32_t subMeshIndex;
        Matrix4x4f transform;
    };
    // Four 4-byte integers and a 64-byte matrix: 16 + 64 = 80.
    static_assert(sizeof(ScriptingSubMeshInstance) == 80, "the managed layout is 80 bytes");

    MonoClass* ClassOf(int classID) { return GetScriptingManager().ClassIDToScriptingClass(classID); }

    // The mesh an ID names, or null for an unknown ID or an object of another class.
    Mesh* MeshFromInstanceID(int instanceID)
    {
        Object* object = PPtrDereference(instanceID);
        // The ID arrives from script data as a bare integer and may name any kind of object, so
        // the class test has to come before the cast.
        return object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
    }

    // Gives a typed view of the managed array's own storage, not a copy. A null and an empty array
    // both give a count of 0 and a null pointer, so the address of element 0 is never asked for
    // when there is none. T sets the stride, which is why the layouts above are pinned by size.
    template<class T>
    const T* ElementsOf(MonoArray* array, size_t& count)
    {
        count = array != nullptr ? size_t(scripting_array_length(array)) : 0;
        return count > 0 ? static_cast<const T*>(scripting_array_element_ptr(array, 0, sizeof(T))) : nullptr;
    }

    // The slots as scripts see them: an unknown or dead reference reads as null.
    MonoArray* MaterialSlots(Renderer& renderer, bool instantiate)
    {
        // Serves both material array getters. With instantiate set, every slot goes through the
        // call that assigns an instance, so merely reading the property can change what the
        // renderer holds; without it the slots are just read.
        const int count = renderer.GetMaterialCount();
        std::vector<Object*> materials(size_t(count), nullptr);
        for (int i = 0; i < count; ++i)
            materials[size_t(i)] = instantiate ? renderer.GetAndAssignInstantiatedMaterial(i, false)
                                               : static_cast<Orlim::Material*>(renderer.GetMaterial(i));
        // The class is passed explicitly so that scripts get a typed material array even when it
        // has no elements or only null ones.
        return CreateScriptingObjectArray(materials.data(), count, ClassOf(Orlim::Material::GetClassIDStatic()));
    }

    // Serves both material array setters. The array's length becomes the slot count: 3 elements on
    // a renderer with 5 slots leave 3, and an empty array leaves none.
    void StoreMaterialSlots(RendererArg self, MonoArray* value)
    {
        // The array is checked before the receiver.
        if (value == nullptr)
        {
            Scripting::RaiseNullException("material array is null");
            return;
        }
        ORLIM_SELF_OR_RETURN(renderer, self)
        dynamic_array<PPtr<Object> > references(kMemTempAlloc);
        ScriptingObjectArrayToPPtrs(value, references);
        // The count is set first so that every index written by the loop below already exists.
        renderer->SetMaterialCount(int(references.size()));
        for (size_t i = 0; i < references.size(); ++i)
        {
            Object* object = references[i];
            // A null, destroyed or non-material element is stored as ID 0 instead of being
            // skipped, so the elements after it keep their slot numbers.
            const int id = object != nullptr && object->Is<Orlim::Material>() ? object->GetInstanceID() : 0;
            renderer->SetMaterial(PPtr<Orlim::Material>(id), int(i));
        }
    }

    // Serves both single material setters. A renderer without slots gets one, and one with 3 keeps
    // all 3 and changes just slot 0.
    void StoreFirstMaterial(RendererArg self, MaterialArg value)
    {
        ORLIM_SELF_OR_RETURN(renderer, self)
        renderer->SetMaterialCount(std::max(renderer->GetMaterialCount(), 1));
        // A null or destroyed material is written as ID 0, which empties the slot but does not
        // remove it.
        renderer->SetMaterial(PPtr<Orlim::Material>(value.GetPtr() != nullptr ? value.GetPtr()->GetInstanceID() : 0), 0);
    }

    AABB WorldBoundsOf(Renderer& renderer)
    {
        // The box is computed from the game object, not from the renderer itself. If that fails,
        // or the box has no extent, the result is a zero box at the origin, so a point-sized box
        // at (5, 0, 0) loses its position as well.
        AABB bounds;
        if (!CalculateWorldAABB(renderer.GetGameObject(), &bounds) || bounds.GetExtent() == Vector3f(0, 0, 0))
            return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return bounds;
    }

    // Gives 0 for a destroyed transform, where WrapperID below keeps the old ID. The root bone
    // uses this one, while the static batch root and probe anchor use the other, so swapping them
    // changes what is stored for a destroyed object.
    int TransformID(TransformArg value) { return value.GetPtr() != nullptr ? value.GetPtr()->GetInstanceID() : 0; }

    // The managed object's ID as it is, also for an object that is gone.
    int WrapperID(TransformArg value) { return Scripting::GetInstanceIDFromScriptingWrapper(value.GetScriptingObject()); }

    // Each component clamped, scaled and rounded half up.
    ColorRGBA32 ToColor32(const ColorRGBAf& color)
    {
        // 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes 255.5, which truncates to 255. Clamping
        // first keeps the result within 8 bits.
        auto byte = [](float c) { return uint8_t(std::min(std::max(c, 0.0f), 1.0f) * 255.0f + 0.5f); };
        return ColorRGBA32(byte(color.r), byte(color.g), byte(color.b), byte(color.a));
    }

}

// ---- SkinnedMeshRenderer ----

MonoArray* SkinnedMeshRenderer_Get_Custom_PropBones(SkinnedArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    const dynamic_array<PPtr<Transform> >& bones = renderer->GetBones();
    // One element per bone, resolved or not, so index i in the script's array is index i in the
    // renderer's bone list.
    std::vector<Object*> resolved(bones.size(), nullptr);
    for (size_t i = 0; i < bones.size(); ++i)
        resolved[i] = ResolveReferenceOfClass(bones[i]);
    return CreateScriptingObjectArray(resolved.data(), int(resolved.size()), ClassOf(Transform::GetClassIDStatic()));
}

void SkinnedMeshRenderer_Set_Custom_PropBones(SkinnedArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    dynamic_array<PPtr<Object> > references(kMemTempAlloc);
    ScriptingObjectArrayToPPtrs(value, references);
    dynamic_array<PPtr<Transform> > bones(references.size(), kMemTempAlloc);
    // Only the IDs are carried over. Unlike the material setters, this loop neither resolves an
    // element nor tests its class; references are resolved when the getter reads them.
    for (size_t i = 0; i < references.size(); ++i)
        bones[i] = PPtr<Transform>(references[i].GetInstanceID());
    renderer->SetBones(bones);
}

MonoObject* SkinnedMeshRenderer_Get_Custom_PropRootBone(SkinnedArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return Scripting::ScriptingWrapperFor(ResolveReferenceOfClass(renderer->GetRootBone()));
}

void SkinnedMeshRenderer_Set_Custom_PropRootBone(SkinnedArg self, TransformArg value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetRootBone(PPtr<Transform>(TransformID(value)));
}

MonoObject* SkinnedMeshRenderer_Get_Custom_PropSharedMesh(SkinnedArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return Scripting::ScriptingWrapperFor(renderer->GetMesh());
}

void SkinnedMeshRenderer_Set_Custom_PropSharedMesh(SkinnedArg self, ReadOnlyScriptingObjectOfType<Mesh> value)
{
    // A null or destroyed mesh arrives here as null and is passed on, so assigning null takes the
    // mesh away and raises nothing here.
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetMesh(value.GetPtr());
}

void SkinnedMeshRenderer_CUSTOM_INTERNAL_get_localBounds(SkinnedArg self, AABB& value)
{
    // The box travels back through the reference parameter. When there is no renderer the call
    // returns before writing it, so the caller's value stays as it was.
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->GetSkinnedMeshLocalAABB(value);
}

void SkinnedMeshRenderer_CUSTOM_BakeMesh(SkinnedArg self, ReadOnlyScriptingObjectOfType<Mesh> mesh)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    Mesh* target = mesh.GetPtr();
    // BakeMesh takes a reference, so a missing target has to stop here. The receiver was checked
    // first, unlike in the material array setters and GetPropertyBlock.
    if (target == nullptr)
    {
        Scripting::RaiseNullExceptionObject(mesh.GetScriptingObject());
        return;
    }
    renderer->BakeMesh(*target);
}

float SkinnedMeshRenderer_CUSTOM_GetBlendShapeWeight(SkinnedArg self, int index)
{
    // The cast turns a negative index into a very large one: -1 becomes 4294967295. The setter
    // below converts in the same way, so both address the same shape for the same index.
    ORLIM_SELF_OR_RETURN(renderer, self, 0.0f)
    return renderer->GetBlendShapeWeight(uint32_t(index));
}

void SkinnedMeshRenderer_CUSTOM_SetBlendShapeWeight(SkinnedArg self, int index, float value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetBlendShapeWeight(uint32_t(index), value);
}

// ---- Renderer ----

MonoObject* Renderer_Get_Custom_PropStaticBatchRootTransform(RendererArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return PPtrToScriptingWrapper(PPtr<Object>(renderer->GetStaticBatchRoot().GetInstanceID()));
}

void Renderer_Set_Custom_PropStaticBatchRootTransform(RendererArg self, TransformArg value)
{
    // Stores the wrapper's ID without resolving it, so a transform that is already gone still
    // leaves its ID here and not 0.
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetStaticBatchRoot(PPtr<Transform>(WrapperID(value)));
}

// Grows the slot list when needed but never shrinks it. With 2 slots, index 4 gives max(2, 5) = 5
// slots, while index 0 or -1 leaves 2. The growth comes before the subset is stored so that its
// slot exists by then.
void Renderer_CUSTOM_SetSubsetIndex(RendererArg self, int index, int subSetIndexForMaterial)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    // A negative slot names none; the widened sum keeps the last slot from overflowing.
    const long long wanted = std::max<long long>(renderer->GetMaterialCount(), (long long)index + 1);
    renderer->SetMaterialCount(int(std::min<long long>(wanted, INT_MAX)));
    renderer->SetSubsetIndex(index, subSetIndexForMaterial);
}

ScriptingBool Renderer_Get_Custom_PropIsPartOfStaticBatch(RendererArg self)
{
    // Index 0 stands for no batch, so any other value counts as being part of one.
    ORLIM_SELF_OR_RETURN(renderer, self, 0)
    return renderer->GetStaticBatchIndex() != 0 ? 1 : 0;
}

ScriptingBool Renderer_Get_Custom_PropCastShadows(RendererArg self)
{
    // Folds the casting mode into a bool: every mode but 0 reads as true. The setter writes just 0
    // or 1, so reading a mode of 2 and writing the result back stores 1.
    ORLIM_SELF_OR_RETURN(renderer, self, 0)
    return renderer->GetShadowCastingMode() != 0 ? 1 : 0;
}

void Renderer_Set_Custom_PropCastShadows(RendererArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetShadowCastingMode(value != 0 ? 1 : 0);
}

MonoObject* Renderer_Get_Custom_PropMaterial(RendererArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return Scripting::ScriptingWrapperFor(renderer->GetAndAssignInstantiatedMaterial(0, false));
}

void Renderer_Set_Custom_PropMaterial(RendererArg self, MaterialArg value) { StoreFirstMaterial(self, value); }

MonoObject* Renderer_Get_Custom_PropSharedMaterial(RendererArg self)
{
    // Slot 0 may not exist, so the count is tested before it is read. This getter leaves the
    // slot's material as it is, whereas the one for the material property goes through
    // instantiation.
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    if (renderer->GetMaterialCount() == 0)
        return nullptr;
    return Scripting::ScriptingWrapperFor(static_cast<Orlim::Material*>(renderer->GetMaterial(0)));
}

void Renderer_Set_Custom_PropSharedMaterial(RendererArg self, MaterialArg value) { StoreFirstMaterial(self, value); }

MonoArray* Renderer_Get_Custom_PropMaterials(RendererArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return MaterialSlots(*renderer, true);
}

void Renderer_Set_Custom_PropMaterials(RendererArg self, MonoArray* value) { StoreMaterialSlots(self, value); }

MonoArray* Renderer_Get_Custom_PropSharedMaterials(RendererArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return MaterialSlots(*renderer, false);
}

void Renderer_Set_Custom_PropSharedMaterials(RendererArg self, MonoArray* value) { StoreMaterialSlots(self, value); }

AABB Renderer_Get_Custom_PropBounds(RendererArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)))
    return WorldBoundsOf(*renderer);
}

int Renderer_Get_Custom_PropLightmapIndex(RendererArg self)
{
    // The fallback is -1 and not 0, because 0 is itself a usable index into the lightmap list.
    ORLIM_SELF_OR_RETURN(renderer, self, -1)
    return renderer->GetLightmapIndexInt(kStaticLightmap);
}

void Renderer_Set_Custom_PropLightmapIndex(RendererArg self, int value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetLightmapIndexInt(value, kStaticLightmap);
}

int Renderer_Get_Custom_PropRealtimeLightmapIndex(RendererArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, -1)
    return renderer->GetLightmapIndexInt(kDynamicLightmap);
}

void Renderer_CUSTOM_INTERNAL_get_lightmapScaleOffset(RendererArg self, Vector4f& value)
{
    // The static and realtime pairs share the same renderer calls and differ just in the lightmap
    // type passed, so a getter and its setter must name the same type.
    ORLIM_SELF_OR_RETURN(renderer, self)
    value = renderer->GetLightmapST(kStaticLightmap);
}

void Renderer_CUSTOM_INTERNAL_set_lightmapScaleOffset(RendererArg self, const Vector4f& value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetLightmapST(value, kStaticLightmap);
}

void Renderer_CUSTOM_INTERNAL_get_realtimeLightmapScaleOffset(RendererArg self, Vector4f& value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    value = renderer->GetLightmapST(kDynamicLightmap);
}

void Renderer_CUSTOM_INTERNAL_set_realtimeLightmapScaleOffset(RendererArg self, const Vector4f& value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetLightmapST(value, kDynamicLightmap);
}

ScriptingBool Renderer_Get_Custom_PropUseLightProbes(RendererArg self)
{
    // True for a usage of exactly 1. Any other nonzero usage reads as false, unlike the shadow
    // casting getter, which accepts every nonzero mode.
    ORLIM_SELF_OR_RETURN(renderer, self, 0)
    return renderer->GetLightProbeUsage() == 1 ? 1 : 0;
}

void Renderer_Set_Custom_PropUseLightProbes(RendererArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetLightProbeUsage(value != 0 ? 1 : 0);
}

MonoObject* Renderer_Get_Custom_PropProbeAnchor(RendererArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return PPtrToScriptingWrapper(PPtr<Object>(renderer->GetProbeAnchor().GetInstanceID()));
}

void Renderer_Set_Custom_PropProbeAnchor(RendererArg self, TransformArg value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetProbeAnchor(PPtr<Transform>(WrapperID(value)));
}

int Renderer_Get_Custom_PropSortingOrder(RendererArg self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, 0)
    return renderer->GetSortingOrder();
}

// For example 40000 is passed on as -25536 and 65536 as 0, while values from -32768 to 32767 go
// through unchanged.
void Renderer_Set_Custom_PropSortingOrder(RendererArg self, int value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    // Stored in 16 bits: a larger value keeps its low bits.
    renderer->SetSortingOrder(int16_t(uint16_t(uint32_t(value) & 0xFFFFu)));
}

void Renderer_CUSTOM_SetPropertyBlock(RendererArg self, ScriptingObjectWithIntPtrField<MaterialPropertyBlock> properties)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    // A null block, or one whose native block is gone, clears the renderer's.
    if (const MaterialPropertyBlock* block = properties.GetPtr())
        renderer->SetPropertyBlock(*block);
    else
        renderer->ClearPropertyBlock();
}

void Renderer_CUSTOM_GetPropertyBlock(RendererArg self, ScriptingObjectWithIntPtrField<MaterialPropertyBlock> dest)
{
    // The destination is checked before the receiver.
    MaterialPropertyBlock* block = dest.GetPtr();
    // The raise is followed by an explicit return, since the block is dereferenced below.
    if (block == nullptr)
    {
        RaiseNullException("dest property block is null");
        return;
    }
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->GetPropertyBlock(*block);
}

// Checks the list, searches into a temporary array, then copies the result into the script's list.
// Checking first means an unsuitable list raises its exception before any search is made.
void Renderer_CUSTOM_GetClosestReflectionProbesInternal(RendererArg self, MonoObject* result)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    if (!IsReflectionProbeBlendList(result))
        return;
    const AABB bounds = WorldBoundsOf(*renderer);
    // The anchor may be null here, when none is set or its transform is gone, and it is handed to
    // the search that way.
    const Transform* anchor = ResolveReferenceOfClass(renderer->GetProbeAnchor());
    dynamic_array<ReflectionProbeBlendInfo> entries(kMemTempAlloc);
    // Before the probe registry exists there are no probes to find.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->GetClosestProbes(bounds, anchor, renderer->GetReflectionProbeUsage(), entries);
    // This runs even when nothing was found: the list's count then becomes 0, so results from an
    // earlier call do not linger.
    StoreReflectionProbeBlendList(result, entries);
}

// ---- MeshRenderer ----

MonoObject* MeshRenderer_Get_Custom_PropAdditionalVertexStreams(ReadOnlyScriptingObjectOfType<MeshRenderer> self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return Scripting::ScriptingWrapperFor(renderer->GetAdditionalVertexStreams());
}

void MeshRenderer_Set_Custom_PropAdditionalVertexStreams(ReadOnlyScriptingObjectOfType<MeshRenderer> self, ReadOnlyScriptingObjectOfType<Mesh> value)
{
    // Null is passed through, which lets a script drop the extra streams by assigning null.
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetAdditionalVertexStreams(value.GetPtr());
}

// ---- LineRenderer ----

void LineRenderer_CUSTOM_INTERNAL_CALL_SetWidth(ReadOnlyScriptingObjectOfType<LineRenderer> self, float start, float end)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetWidth(start, end);
}

void LineRenderer_CUSTOM_INTERNAL_CALL_SetColors(ReadOnlyScriptingObjectOfType<LineRenderer> self, const ColorRGBAf& start, const ColorRGBAf& end)
{
    // Scripts pass float colors and the line takes 8 bits per channel, so components outside 0 to
    // 1 are cut off here.
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetColors(ToColor32(start), ToColor32(end));
}

void LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount(ReadOnlyScriptingObjectOfType<LineRenderer> self, int count)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetVertexCount(count);
}

void LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition(ReadOnlyScriptingObjectOfType<LineRenderer> self, int index, const Vector3f& position)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetPosition(index, position);
}

// ---- StaticBatchingUtility ----

MonoObject* StaticBatchingUtility_CUSTOM_InternalCombineVertices(MonoArray* meshes, ICallString meshName)
{
    // First step of static batching: copies the script's values into combine instances, creates a
    // mesh, merges the vertices into it and returns its wrapper. A null or empty array gives no
    // instances, yet the mesh is still created and returned.
    size_t count = 0;
    const ScriptingMeshInstance* elements = ElementsOf<ScriptingMeshInstance>(meshes, count);
    CombineInstances instances(count);
    for (size_t i = 0; i < count; ++i)
    {
        // An ID that names no mesh leaves a null pointer but keeps its place in the list, so the
        // instances stay in step with the script's array.
        instances[i].mesh = MeshFromInstanceID(elements[i].meshInstanceID);
        instances[i].additionalVertexStreams = MeshFromInstanceID(elements[i].additionalVertexStreamsMeshInstanceID);
        instances[i].transform = elements[i].transform;
        instances[i].lightmapScaleOffset = elements[i].lightmapScaleOffset;
        instances[i].realtimeLightmapScaleOffset = elements[i].realtimeLightmapScaleOffset;
    }
    // The new object has to be reset and awakened, in that order, before the combiner writes into
    // it.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    mesh->AwakeFromLoad(AwakeFromLoadMode(0));
    CombineMeshVerticesForStaticBatching(instances, meshName.AsUTF8(), *mesh, true);
    return Scripting::ScriptingWrapperFor(mesh);
}

void StaticBatchingUtility_CUSTOM_InternalCombineIndices(MonoArray* submeshes, ReadOnlyScriptingObjectOfType<Mesh> combinedMesh)
{
    // The indices go into the mesh the vertex step made: with none there is nowhere to put them.
    Mesh* target = combinedMesh.GetPtr();
    if (target == nullptr)
    {
        Scripting::RaiseNullExceptionObject(combinedMesh.GetScriptingObject());
        return;
    }
    size_t count = 0;
    // Second step, fed with one element per submesh, so a mesh with 2 submeshes can appear twice
    // with subMeshIndex 0 and 1.
    const ScriptingSubMeshInstance* elements = ElementsOf<ScriptingSubMeshInstance>(submeshes, count);
    CombineInstances instances(count);
    for (size_t i = 0; i < count; ++i)
    {
        instances[i].mesh = MeshFromInstanceID(elements[i].meshInstanceID);
        // The offset is taken from the script as given. Nothing here ties it to the vertex step,
        // so the caller must supply values that fit the vertex order of the combined mesh.
        instances[i].vertexOffset = elements[i].vertexOffset;
        instances[i].subMeshIndex = elements[i].subMeshIndex;
        instances[i].transform = elements[i].transform;
    }
    CombineMeshIndicesForStaticBatching(instances, *target, false, true);
    // Both flags are set after the indices are written and before the mesh is awakened, so the
    // awakening sees the finished index data together with its final settings.
    target->SetIsReadable(false);
    target->SetKeepIndices(true);
    target->AwakeFromLoad(AwakeFromLoadMode(0));
}
