// Tells the device's batcher how to read the renderer kinds it draws.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/BatchRendering.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

namespace
{
    BatchRendererKind BatchKindOfRenderer(const BaseRenderer& renderer)
    {
        const RendererType type = renderer.GetRendererType();
        if (type == kRendererMesh)
            return kBatchRendererMesh;
        // The comparison relies on kRendererIntermediate being the highest value of the enum. A
        // new renderer type numbered above it would be treated, and cast, as an intermediate
        // renderer.
        if (type >= kRendererIntermediate)
            return kBatchRendererIntermediate;
        return kBatchRendererOther;
    }

    // The type tag decides which downcast is valid, so the tests must match those in
    // BatchKindOfRenderer. Other kinds, skinned meshes among them, give null.
    Mesh* BatchMeshOfRenderer(BaseRenderer& renderer)
    {
        const RendererType type = renderer.GetRendererType();
        if (type == kRendererMesh)
            return static_cast<MeshRenderer&>(renderer).GetMeshUsedForRendering();
        if (type >= kRendererIntermediate)
            return static_cast<IntermediateRenderer&>(renderer).GetMesh();
        return nullptr;
    }

    // The cast has no type test, unlike the one for the mesh: call it just for renderers whose
    // kind is kBatchRendererMesh.
    Mesh* BatchAdditionalStreamsOfRenderer(BaseRenderer& renderer)
    {
        return static_cast<MeshRenderer&>(renderer).GetAdditionalVertexStreams();
    }

    // The same precondition holds here.
    int BatchStaticBatchIndexOfRenderer(BaseRenderer& renderer)
    {
        return static_cast<MeshRenderer&>(renderer).GetMeshStaticBatchIndex();
    }

    const MaterialPropertyBlock* BatchCustomPropertiesOfRenderer(const BaseRenderer& renderer)
    {
        return renderer.GetCustomProperties();
    }

    // Registration happens in the constructor of a static object, during static initialisation, so
    // no start-up code has to call it. It stores function pointers and touches no renderer.
    struct BatchRendererAccessRegistration
    {
        BatchRendererAccessRegistration()
        {
            BatchRendererAccess access;
            access.kindOf = &BatchKindOfRenderer;
            access.meshOf = &BatchMeshOfRenderer;
            access.additionalStreamsOf = &BatchAdditionalStreamsOfRenderer;
            access.staticBatchIndexOf = &BatchStaticBatchIndexOfRenderer;
            access.customPropertiesOf = &BatchCustomPropertiesOfRenderer;
            SetBatchRendererAccess(access);
        }
    } s_BatchRendererAccessRegistration;
}
