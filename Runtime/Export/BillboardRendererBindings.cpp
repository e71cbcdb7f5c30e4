// The billboard calls that compare, check or build before they reach the asset or the
// renderer; their declarations and table come from BillboardRenderer.bindings.
#include "generated/common/modules/BillboardRendererBindings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    typedef ReadOnlyScriptingObjectOfType<BillboardAsset> AssetArg;
    typedef ReadOnlyScriptingObjectOfType<Mesh> MeshArg;

    // A changed value only: the batcher notices edits by checksum, and an unchanged one is none.
    void StoreIfChanged(float& field, float value)
    {
        if (field != value)
            field = value;
    }
}

// The asset's three sizes: a getter and a change-only setter each.
#define ORLIM_BILLBOARD_SIZE_PROPERTY(Name, field)                     \
    float BillboardAsset_Get_Custom_Prop##Name(AssetArg self)          \
    {                                                                  \
        ORLIM_SELF_OR_RETURN(asset, self, 0.0f)                        \
        return asset->GetData().field;                                 \
    }                                                                  \
    void BillboardAsset_Set_Custom_Prop##Name(AssetArg self, float value) \
    {                                                                  \
        ORLIM_SELF_OR_RETURN(asset, self)                              \
        StoreIfChanged(asset->GetWritableData().field, value);         \
    }
ORLIM_BILLBOARD_SIZE_PROPERTY(Width, width)
ORLIM_BILLBOARD_SIZE_PROPERTY(Height, height)
ORLIM_BILLBOARD_SIZE_PROPERTY(Bottom, bottom)
#undef ORLIM_BILLBOARD_SIZE_PROPERTY

int BillboardAsset_Get_Custom_PropImageCount(AssetArg self)
{
    ORLIM_SELF_OR_RETURN(asset, self, 0)
    return asset->GetData().GetImageCount();
}

int BillboardAsset_Get_Custom_PropVertexCount(AssetArg self)
{
    ORLIM_SELF_OR_RETURN(asset, self, 0)
    return int(asset->GetData().vertices.size());
}

int BillboardAsset_Get_Custom_PropIndexCount(AssetArg self)
{
    ORLIM_SELF_OR_RETURN(asset, self, 0)
    return int(asset->GetData().indices.size());
}

MonoObject* BillboardAsset_Get_Custom_PropMaterial(AssetArg self)
{
    ORLIM_SELF_OR_RETURN(asset, self, nullptr)
    Orlim::Material* material = asset->GetData().material;
    return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr;
}

void BillboardAsset_Set_Custom_PropMaterial(AssetArg self, ReadOnlyScriptingObjectOfType<Orlim::Material> value)
{
    ORLIM_SELF_OR_RETURN(asset, self)
    Orlim::Material* material = value.GetPtr();
    Orlim::Material* current = asset->GetData().material;
    if (current != material)
        asset->GetWritableData().material = material;
}

void BillboardAsset_CUSTOM_MakeRenderMesh(AssetArg self, MeshArg mesh)
{
    ORLIM_SELF_OR_RETURN(asset, self)
    Mesh* target = mesh.GetPtr();
    if (target == nullptr)
    {
        Scripting::RaiseNullExceptionObject(mesh.GetScriptingObject());
        return;
    }
    const Billboard& data = asset->GetData();
    const size_t n = data.vertices.size();
    dynamic_array<Vector3f> positions(n, Vector3f(0, 0, 0), kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(n, ColorRGBA32(0, 0, 0, 0), kMemTempAlloc);
    target->SetVertices(positions.data(), n);
    target->SetColors(colors.data(), n);
    target->SetUv(0, data.vertices.data(), n);
    target->SetIndices(data.indices.data(), data.indices.size(), 0, kPrimitiveTriangles);
}

void BillboardAsset_CUSTOM_MakePreviewMesh(AssetArg self, MeshArg mesh)
{
    ORLIM_SELF_OR_RETURN(asset, self)
    Mesh* target = mesh.GetPtr();
    if (target == nullptr)
    {
        Scripting::RaiseNullExceptionObject(mesh.GetScriptingObject());
        return;
    }
    const Billboard& data = asset->GetData();
    const size_t n = data.vertices.size();
    const size_t m = data.indices.size();
    // A front copy and a back copy of the cutout, each facing its own way.
    dynamic_array<Vector3f> positions(2 * n, kMemTempAlloc);
    dynamic_array<Vector3f> normals(2 * n, kMemTempAlloc);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& c = data.vertices[i];
        positions[i] = positions[n + i] = Vector3f((c.x - 0.5f) * data.width, c.y * data.height + data.bottom, 0.0f);
        normals[i] = Vector3f(0, 0, 1);
        normals[n + i] = Vector3f(0, 0, -1);
    }
    // Whole triangles only: a stray index or two past the last triangle has no back face.
    const size_t whole = m - m % 3;
    dynamic_array<uint16_t> indices(2 * whole, kMemTempAlloc);
    for (size_t t = 0; t < whole; t += 3)
    {
        const uint16_t a = data.indices[t], b = data.indices[t + 1], c = data.indices[t + 2];
        indices[t] = a;
        indices[t + 1] = b;
        indices[t + 2] = c;
        indices[whole + t] = uint16_t(c + n);
        indices[whole + t + 1] = uint16_t(b + n);
        indices[whole + t + 2] = uint16_t(a + n);
    }
    target->SetVertices(positions.data(), positions.size());
    target->SetNormals(normals.data(), normals.size());
    target->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
}

void BillboardAsset_CUSTOM_MakeMaterialProperties(ReadOnlyScriptingObjectOfType<BillboardAsset> self,
                                                  ScriptingObjectWithIntPtrField<MaterialPropertyBlock> properties,
                                                  ReadOnlyScriptingObjectOfType<Camera> camera, float widthScale, float heightScale, float rotation)
{
    // The block first, then the camera; the asset need not be alive: it is named by its ID.
    ORLIM_HOLDER_OR_RETURN(block, properties)
    Camera* viewer = camera.GetPtr();
    if (viewer == nullptr)
    {
        Scripting::RaiseNullExceptionObject(camera.GetScriptingObject());
        return;
    }
    const int assetID = self.GetScriptingObject() != nullptr ? self.GetInstanceID() : 0;
    GetBillboardBatchManager().MakeTempProperties(*block, *viewer, PPtr<BillboardAsset>(assetID), widthScale, heightScale, rotation, 0.0f);
}

MonoObject* BillboardRenderer_Get_Custom_PropBillboard(ReadOnlyScriptingObjectOfType<BillboardRenderer> self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    BillboardAsset* asset = renderer->GetBillboard();
    return asset != nullptr ? Scripting::ScriptingWrapperFor(asset) : nullptr;
}

void BillboardRenderer_Set_Custom_PropBillboard(ReadOnlyScriptingObjectOfType<BillboardRenderer> self, ReadOnlyScriptingObjectOfType<BillboardAsset> value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetBillboard(PPtr<BillboardAsset>(value.GetPtr()));
}
