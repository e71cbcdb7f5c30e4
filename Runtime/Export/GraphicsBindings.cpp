// The mesh filter, combine instance and mesh calls; their declarations and table come
// from Graphics.bindings. Data calls refuse a mesh scripts may not read, with the
// mesh's name, and return an empty array or change nothing.
#include "generated/common/modules/GraphicsBindings.h"

#include <cstring>
#include <string>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // A mesh argument as scripts pass it. ORLIM_SELF_OR_RETURN turns it into a native pointer in a
    // named local, or leaves the function with the given value when there is none.
    typedef ReadOnlyScriptingObjectOfType<Mesh> MeshArg;

    // The managed classes that give the returned arrays their element types.
    CommonScriptingClasses& MeshClasses() { return GetScriptingManager().GetCommonClasses(); }

    // The text in what is a format with one %s for the mesh name: for a mesh named Rock, the uv
    // message ends in "on mesh 'Rock'". The message is logged here, so callers only choose what to
    // return.
    bool CanAccess(Mesh& mesh, const char* what)
    {
        if (mesh.CanAccessFromScript())
            return true;
        ErrorStringWithInstanceID(Format(what, mesh.GetName()), mesh.GetInstanceID());
        return false;
    }

    // A null array counts as empty, so a script assigning null takes the same path as one
    // assigning a zero-length array.
    size_t ArrayLength(MonoArray* array) { return array != nullptr ? size_t(scripting_array_length(array)) : 0; }

    // Gives null for a null or empty array, so the address of element 0 is not asked for when
    // there is no element. The pointer leads into the managed array itself, and T must have the
    // size and layout of its elements.
    template<class T>
    const T* ArrayData(MonoArray* array)
    {
        return ArrayLength(array) > 0 ? static_cast<const T*>(scripting_array_element_ptr(array, 0, sizeof(T))) : nullptr;
    }

    // Creates the array and hands back where its elements start, for the caller to fill. With a
    // count of 0 the array is still created but *data is null, which callers test before writing.
    template<class T>
    MonoArray* NewArray(MonoClass* klass, size_t count, T** data)
    {
        MonoArray* array = scripting_array_new(klass, sizeof(T), count);
        *data = count > 0 ? static_cast<T*>(scripting_array_element_ptr(array, 0, sizeof(T))) : nullptr;
        return array;
    }

    // Copies raw bytes, so T must be laid out like the managed element. The count test keeps
    // memcpy from being given the null pointers that an empty source and an empty array may have.
    template<class T>
    MonoArray* CopyToArray(MonoClass* klass, const T* values, size_t count)
    {
        T* data = nullptr;
        MonoArray* array = NewArray<T>(klass, count, &data);
        if (count > 0)
            memcpy(data, values, count * sizeof(T));
        return array;
    }

    // Lets a refused or missing channel reach scripts as a zero-length array instead of null, so
    // their loops over it simply run no times.
    MonoArray* EmptyArray(MonoClass* klass, int elementSize) { return scripting_array_new(klass, elementSize, 0); }

    // Position, normal and tangent are read straight from their stream.
    template<class T>
    MonoArray* ReadChannel(Mesh& mesh, int channel, MonoClass* klass)
    {
        const VertexData& data = mesh.GetVertexData();
        // A mesh can have a vertex count but no data in memory; it is then treated as having no
        // vertices, since there is nothing to copy from.
        const size_t count = data.GetDataPtr() != nullptr ? data.GetVertexCount() : 0;
        if (!data.HasChannel(channel) || count == 0)
            return EmptyArray(klass, sizeof(T));
        T* out = nullptr;
        MonoArray* array = NewArray<T>(klass, count, &out);
        const uint8_t* source = data.GetChannelDataPtr(channel);
        const size_t stride = data.GetChannelStride(channel);
        // Channels may be interleaved, so the source moves by the stride while the output is
        // packed. With a stride of 32, vertex 2 is read from byte 64, and only sizeof(T) bytes are
        // taken. No format is converted: the stored bytes must already be a T.
        for (size_t i = 0; i < count; ++i)
            memcpy(&out[i], source + i * stride, sizeof(T));
        return array;
    }

    // The texture coordinate channels are consecutive, so set 2 is kShaderChannelTexCoord0 + 2.
    // Unlike ReadChannel, this lets the mesh extract the values, asking for two floats per vertex.
    MonoArray* ReadUv(MeshArg self, int set, const char* message)
    {
        MonoClass* klass = MeshClasses().vector2;
        ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
        if (!CanAccess(*mesh, message))
            return EmptyArray(klass, sizeof(Vector2f));
        if (!mesh->HasChannel(kShaderChannelTexCoord0 + set))
            return EmptyArray(klass, sizeof(Vector2f));
        Vector2f* out = nullptr;
        MonoArray* array = NewArray<Vector2f>(klass, mesh->GetVertexCount(), &out);
        // The out pointer is null for a mesh without vertices, and the empty array is then
        // returned as it is.
        if (out != nullptr)
            mesh->ExtractUvArray(set, reinterpret_cast<float*>(out), 2);
        return array;
    }

    // The value may be null or empty; SetUv then receives a null pointer with a count of 0.
    void WriteUv(MeshArg self, MonoArray* value, int set, const char* message)
    {
        ORLIM_SELF_OR_RETURN(mesh, self)
        if (CanAccess(*mesh, message))
            mesh->SetUv(set, ArrayData<Vector2f>(value), ArrayLength(value));
    }

    // Scripts use signed ints for indices. The reinterpretation relies on the list's elements
    // being 4 bytes wide, and copies the bits unchanged.
    MonoArray* IndicesToArray(const TriangleList& indices)
    {
        return CopyToArray<int32_t>(mono_get_int32_class(), reinterpret_cast<const int32_t*>(indices.data()), indices.size());
    }

    // The checks setting the indices makes, made before the sub-mesh count changes, so
    // that refused triangles leave every sub-mesh in place.
    bool TrianglesCanBeSet(Mesh& mesh, const uint32_t* indices, size_t count)
    {
        // Seven indices leave a remainder of 1 and are refused. An empty list passes this test and
        // skips the loop below, so indices may be null when count is 0.
        if (count % 3 != 0)
        {
            ErrorStringWithInstanceID("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", mesh.GetInstanceID());
            return false;
        }
        const uint32_t vertexCount = mesh.GetVertexCount();
        // With 4 vertices, indices 0 to 3 pass. A script's -1 arrives as 4294967295 and fails the
        // first test. The second test refuses 70000 even on a mesh that has that many vertices,
        // since it does not fit in 16 bits.
        for (size_t i = 0; i < count; ++i)
            if (indices[i] >= vertexCount || indices[i] > 0xFFFF)
            {
                ErrorStringWithInstanceID(Format("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d",
                                                 int(count), int(vertexCount)),
                                          mesh.GetInstanceID());
                return false;
            }
        return true;
    }
}

// ---- MeshFilter ----

MonoObject* MeshFilter_Get_Custom_PropMesh(ReadOnlyScriptingObjectOfType<MeshFilter> self)
{
    // Goes through the filter's instantiated mesh, while the sharedMesh getter below asks for the
    // shared one; the two must not be swapped.
    ORLIM_SELF_OR_RETURN(filter, self, nullptr)
    return Scripting::ScriptingWrapperFor(filter->GetInstantiatedMesh());
}

void MeshFilter_Set_Custom_PropMesh(ReadOnlyScriptingObjectOfType<MeshFilter> self, ReadOnlyScriptingObjectOfType<Mesh> value)
{
    ORLIM_SELF_OR_RETURN(filter, self)
    filter->SetInstantiatedMesh(value.GetPtr());
}

MonoObject* MeshFilter_Get_Custom_PropSharedMesh(ReadOnlyScriptingObjectOfType<MeshFilter> self)
{
    ORLIM_SELF_OR_RETURN(filter, self, nullptr)
    return Scripting::ScriptingWrapperFor(static_cast<Mesh*>(filter->GetSharedMesh()));
}

void MeshFilter_Set_Custom_PropSharedMesh(ReadOnlyScriptingObjectOfType<MeshFilter> self, ReadOnlyScriptingObjectOfType<Mesh> value)
{
    // The shared mesh is stored as a reference made from the instance ID, where the mesh setter
    // above hands over the resolved pointer.
    ORLIM_SELF_OR_RETURN(filter, self)
    filter->SetSharedMesh(PPtr<Mesh>(value.GetInstanceID()));
}

// ---- CombineInstance ----

MonoObject* CombineInstance_CUSTOM_InternalGetMesh(const ScriptingCombineInstance&, int instanceID)
{
    // An ID of 0 stands for no mesh and gives null without a lookup.
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// ---- Mesh ----

void Mesh_CUSTOM_Internal_Create(ScriptingObjectOfType<Mesh> mono)
{
    // The order matters: the new mesh is reset to its defaults, then tied to the managed object
    // whose constructor is running, and awakened last, so the wrapper is already in place when
    // AwakeFromLoad runs.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    Scripting::ConnectScriptingWrapperToObject(mono.GetScriptingObject(), mesh);
    mesh->AwakeFromLoad(AwakeFromLoadMode(4));
}

void Mesh_CUSTOM_Clear(MeshArg self, ScriptingBool keepVertexLayout)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    mesh->Clear(keepVertexLayout != 0);
}

ScriptingBool Mesh_Get_Custom_PropIsReadable(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self, 0)
    return mesh->CanAccessFromScript() ? 1 : 0;
}

// Gives scripts the same answer as isReadable under a second name; a change to one reaches both.
ScriptingBool Mesh_Get_Custom_PropCanAccess(MeshArg self)
{
    return Mesh_Get_Custom_PropIsReadable(self);
}

MonoArray* Mesh_Get_Custom_PropVertices(MeshArg self)
{
    // Two failures look different to scripts: no native mesh gives null, while a mesh that refuses
    // access gives an empty array and a logged message.
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    if (!CanAccess(*mesh, "Not allowed to access vertices on mesh '%s'"))
        return EmptyArray(MeshClasses().vector3, sizeof(Vector3f));
    return ReadChannel<Vector3f>(*mesh, kShaderChannelVertex, MeshClasses().vector3);
}

void Mesh_Set_Custom_PropVertices(MeshArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to access vertices on mesh '%s'"))
        mesh->SetVertices(ArrayData<Vector3f>(value), ArrayLength(value));
}

MonoArray* Mesh_Get_Custom_PropNormals(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    if (!CanAccess(*mesh, "Not allowed to access normals on mesh '%s'"))
        return EmptyArray(MeshClasses().vector3, sizeof(Vector3f));
    return ReadChannel<Vector3f>(*mesh, kShaderChannelNormal, MeshClasses().vector3);
}

void Mesh_Set_Custom_PropNormals(MeshArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to access normals on mesh '%s'"))
        mesh->SetNormals(ArrayData<Vector3f>(value), ArrayLength(value));
}

MonoArray* Mesh_Get_Custom_PropTangents(MeshArg self)
{
    // Tangents have four components, so the element class and T are the four-float ones; both must
    // change together.
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    if (!CanAccess(*mesh, "Not allowed to access tangents on mesh '%s'"))
        return EmptyArray(MeshClasses().vector4, sizeof(Vector4f));
    return ReadChannel<Vector4f>(*mesh, kShaderChannelTangent, MeshClasses().vector4);
}

void Mesh_Set_Custom_PropTangents(MeshArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to access tangents on mesh '%s'"))
        mesh->SetTangents(ArrayData<Vector4f>(value), ArrayLength(value));
}

// Script names count from 1 and sets from 0: uv is set 0, uv2 is set 1, uv3 is set 2 and uv4 is
// set 3. The message carries the script name, so it must be kept in step with the number.
MonoArray* Mesh_Get_Custom_PropUv(MeshArg self) { return ReadUv(self, 0, "Not allowed to access uv on mesh '%s'"); }
void Mesh_Set_Custom_PropUv(MeshArg self, MonoArray* value) { WriteUv(self, value, 0, "Not allowed to access uv on mesh '%s'"); }
MonoArray* Mesh_Get_Custom_PropUv2(MeshArg self) { return ReadUv(self, 1, "Not allowed to access uv2 on mesh '%s'"); }
void Mesh_Set_Custom_PropUv2(MeshArg self, MonoArray* value) { WriteUv(self, value, 1, "Not allowed to access uv2 on mesh '%s'"); }
MonoArray* Mesh_Get_Custom_PropUv3(MeshArg self) { return ReadUv(self, 2, "Not allowed to access uv3 on mesh '%s'"); }
void Mesh_Set_Custom_PropUv3(MeshArg self, MonoArray* value) { WriteUv(self, value, 2, "Not allowed to access uv3 on mesh '%s'"); }
MonoArray* Mesh_Get_Custom_PropUv4(MeshArg self) { return ReadUv(self, 3, "Not allowed to access uv4 on mesh '%s'"); }
void Mesh_Set_Custom_PropUv4(MeshArg self, MonoArray* value) { WriteUv(self, value, 3, "Not allowed to access uv4 on mesh '%s'"); }

// The box is returned through value, which keeps the caller's contents when there is no mesh.
// Bounds can be read and set without the readable check.
void Mesh_CUSTOM_INTERNAL_get_bounds(MeshArg self, AABB& value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    value = mesh->GetBounds();
}

void Mesh_CUSTOM_INTERNAL_set_bounds(MeshArg self, const AABB& value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    mesh->SetBounds(value);
}

MonoArray* Mesh_Get_Custom_PropColors(MeshArg self)
{
    MonoClass* klass = MeshClasses().color;
    // Access is tested first, so a refused mesh logs its message whether or not it has colours. A
    // readable mesh without a colour channel gives an empty array and no message.
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    if (!CanAccess(*mesh, "Not allowed to access colors on mesh '%s'") || !mesh->HasChannel(kShaderChannelColor))
        return EmptyArray(klass, sizeof(ColorRGBAf));
    ColorRGBAf* out = nullptr;
    MonoArray* array = NewArray<ColorRGBAf>(klass, mesh->GetVertexCount(), &out);
    // The type of out picks the overload: this one fills float colours, while the colors32 getter
    // passes ColorRGBA32 and receives bytes. Both read the same colour channel.
    if (out != nullptr)
        mesh->ExtractColorArray(out);
    return array;
}

void Mesh_Set_Custom_PropColors(MeshArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to access colors on mesh '%s'"))
        mesh->SetColors(ArrayData<ColorRGBAf>(value), ArrayLength(value));
}

MonoArray* Mesh_Get_Custom_PropColors32(MeshArg self)
{
    MonoClass* klass = MeshClasses().color32;
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    if (!CanAccess(*mesh, "Not allowed to access colors on mesh '%s'") || !mesh->HasChannel(kShaderChannelColor))
        return EmptyArray(klass, sizeof(ColorRGBA32));
    ColorRGBA32* out = nullptr;
    MonoArray* array = NewArray<ColorRGBA32>(klass, mesh->GetVertexCount(), &out);
    if (out != nullptr)
        mesh->ExtractColorArray(out);
    return array;
}

void Mesh_Set_Custom_PropColors32(MeshArg self, MonoArray* value)
{
    // Writes the same channel as the colors setter, but from byte colours, chosen by the element
    // type.
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to access colors on mesh '%s'"))
        mesh->SetColors(ArrayData<ColorRGBA32>(value), ArrayLength(value));
}

void Mesh_CUSTOM_RecalculateBounds(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh->RecalculateBounds();
}

void Mesh_CUSTOM_RecalculateNormals(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to call RecalculateNormals() on mesh '%s'"))
        mesh->RecalculateNormals();
}

void Mesh_CUSTOM_Optimize(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
}

MonoArray* Mesh_Get_Custom_PropTriangles(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    TriangleList triangles(kMemTempAlloc);
    // When access is refused the list stays empty, so the script still gets an array, of length 0.
    // No sub-mesh is named here; GetTriangles(submesh) passes one.
    if (CanAccess(*mesh, "Not allowed to access triangles on mesh '%s'"))
        mesh->GetTriangles(triangles);
    return IndicesToArray(triangles);
}

void Mesh_Set_Custom_PropTriangles(MeshArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (!CanAccess(*mesh, "Not allowed to access triangles on mesh '%s'"))
        return;
    // The managed ints are read as unsigned, which is what lets the range check catch negative
    // indices.
    const uint32_t* indices = ArrayData<uint32_t>(value);
    const size_t count = ArrayLength(value);
    if (!TrianglesCanBeSet(*mesh, indices, count))
        return;
    // This property replaces the whole index set: a mesh with three sub-meshes ends with one
    // holding all the given triangles. The count changes only after the checks above have passed.
    mesh->SetSubMeshCount(1, true);
    mesh->SetIndices(indices, count, 0, kPrimitiveTriangles);
}

MonoArray* Mesh_CUSTOM_GetTriangles(MeshArg self, int submesh)
{
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    TriangleList triangles(kMemTempAlloc);
    // A negative sub-mesh goes through unsigned first, so -1 becomes 4294967295 and not the
    // largest 64-bit value.
    if (CanAccess(*mesh, "Not allowed to call GetTriangles() on mesh '%s'"))
        mesh->GetTriangles(triangles, size_t(unsigned(submesh)));
    return IndicesToArray(triangles);
}

void Mesh_CUSTOM_SetTriangles(MeshArg self, MonoArray* triangles, int submesh)
{
    // Only the named sub-mesh is written and the count is left alone, in contrast to the triangles
    // property.
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        mesh->SetIndices(ArrayData<uint32_t>(triangles), ArrayLength(triangles), size_t(unsigned(submesh)), kPrimitiveTriangles);
}

MonoArray* Mesh_CUSTOM_GetIndices(MeshArg self, int submesh)
{
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    TriangleList indices(kMemTempAlloc);
    if (CanAccess(*mesh, "Not allowed to call GetIndices() on mesh '%s'"))
        mesh->GetIndices(indices, size_t(unsigned(submesh)));
    return IndicesToArray(indices);
}

// The general form of SetTriangles: the topology is the script's number for a GfxPrimitiveType,
// where SetTriangles fixes it to triangles.
void Mesh_CUSTOM_SetIndices(MeshArg self, MonoArray* indices, int topology, int submesh)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (CanAccess(*mesh, "Not allowed to call SetIndices() on mesh '%s'"))
        mesh->SetIndices(ArrayData<uint32_t>(indices), ArrayLength(indices), size_t(unsigned(submesh)), GfxPrimitiveType(topology));
}

int Mesh_CUSTOM_GetTopology(MeshArg self, int submesh)
{
    // The sign is tested before the cast to size_t, and the upper bound before GetSubMesh is
    // called. With three sub-meshes, 0 to 2 are accepted.
    ORLIM_SELF_OR_RETURN(mesh, self, 0)
    if (submesh < 0 || size_t(submesh) >= mesh->GetSubMeshCount())
    {
        ErrorString("Failed getting topology. Submesh index is out of bounds.");
        return 0;
    }
    return mesh->GetSubMesh(size_t(submesh)).topology;
}

int Mesh_Get_Custom_PropVertexCount(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self, 0)
    return int(mesh->GetVertexCount());
}

int Mesh_Get_Custom_PropSubMeshCount(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self, 0)
    return int(mesh->GetSubMeshCount());
}

void Mesh_Set_Custom_PropSubMeshCount(MeshArg self, int value)
{
    // Refused before the cast, since -1 as a size_t would ask for an enormous number of
    // sub-meshes.
    if (value < 0)
    {
        ErrorString("subMeshCount can't be set to negative value");
        return;
    }
    ORLIM_SELF_OR_RETURN(mesh, self)
    mesh->SetSubMeshCount(size_t(value), true);
}

void Mesh_CUSTOM_CombineMeshes(MeshArg self, MonoArray* combine, ScriptingBool mergeSubMeshes, ScriptingBool useMatrices)
{
    // The sources are gathered into native instances before the target mesh is resolved. A null
    // array gives a count of 0 and an empty list, which still goes to CombineMeshes.
    CombineInstances instances;
    const size_t count = ArrayLength(combine);
    const ScriptingCombineInstance* elements = ArrayData<ScriptingCombineInstance>(combine);
    instances.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        // An ID of another class's object is no mesh.
        Object* object = PPtrDereference(elements[i].meshInstanceID);
        // An entry without a mesh stays in the list with a null pointer, so the instances keep the
        // positions they had in the script's array.
        instances[i].mesh = object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
        instances[i].subMeshIndex = elements[i].subMeshIndex;
        instances[i].transform = elements[i].transform;
    }
    ORLIM_SELF_OR_RETURN(mesh, self)
    CombineMeshes(instances, *mesh, mergeSubMeshes != 0, useMatrices != 0);
}

MonoArray* Mesh_Get_Custom_PropBoneWeights(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    const BoneInfluences& weights = mesh->GetBoneWeights();
    // BoneInfluence is copied byte for byte, so it must keep the layout of the managed bone
    // weight.
    return CopyToArray<BoneInfluence>(MeshClasses().boneWeight, weights.data(), weights.size());
}

void Mesh_Set_Custom_PropBoneWeights(MeshArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    mesh->SetBoneWeights(ArrayData<BoneInfluence>(value), ArrayLength(value));
}

MonoArray* Mesh_Get_Custom_PropBindposes(MeshArg self)
{
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    const BindPoses& poses = mesh->GetBindposes();
    // One matrix is 64 bytes, so 20 bind poses copy 1280 bytes in one block.
    return CopyToArray<Matrix4x4f>(MeshClasses().matrix4x4, poses.data(), poses.size());
}

void Mesh_Set_Custom_PropBindposes(MeshArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(mesh, self)
    mesh->SetBindposes(ArrayData<Matrix4x4f>(value), ArrayLength(value));
}

void Mesh_CUSTOM_MarkDynamic(MeshArg self)
{
    // A mesh that scripts may not access is skipped without a message, unlike the data calls that
    // go through CanAccess.
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (mesh->CanAccessFromScript())
        mesh->MarkDynamic();
}

void Mesh_CUSTOM_UploadMeshData(MeshArg self, ScriptingBool markNoLogerReadable)
{
    // The request is dropped silently when the mesh is not accessible. The flag arrives as a
    // ScriptingBool, and any nonzero value counts as true.
    ORLIM_SELF_OR_RETURN(mesh, self)
    if (mesh->CanAccessFromScript())
        mesh->UploadMeshData(markNoLogerReadable != 0);
}

int Mesh_Get_Custom_PropBlendShapeCount(MeshArg self)
{
    // Counts channels, which are also what the name and index calls below number from 0.
    ORLIM_SELF_OR_RETURN(mesh, self, 0)
    return int(mesh->GetBlendShapeData().channels.size());
}

MonoString* Mesh_CUSTOM_GetBlendShapeName(MeshArg self, int index)
{
    // The index is tested in two steps: below zero before the mesh is needed, and the upper end
    // once the channel count is known. With two channels, 0 and 1 are valid; -1 and 2 both raise
    // the same exception.
    if (index < 0)
    {
        Scripting::RaiseArgumentException("Blend shape data index out of range.");
        return nullptr;
    }
    ORLIM_SELF_OR_RETURN(mesh, self, nullptr)
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    if (size_t(index) >= shapes.channels.size())
    {
        Scripting::RaiseArgumentException("Blend shape data index out of range.");
        return nullptr;
    }
    return scripting_string_new(GetChannelName(shapes, index));
}

int Mesh_CUSTOM_GetBlendShapeIndex(MeshArg self, ICallString blendShapeName)
{
    ORLIM_SELF_OR_RETURN(mesh, self, -1)
    const std::string name = blendShapeName.AsUTF8();
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    // A linear search by exact, case-sensitive name. If two channels share a name the lower index
    // is returned, and -1 stands for no match as well as for no mesh.
    for (size_t i = 0; i < shapes.channels.size(); ++i)
        if (name == shapes.channels[i].name.c_str())
            return int(i);
    return -1;
}
