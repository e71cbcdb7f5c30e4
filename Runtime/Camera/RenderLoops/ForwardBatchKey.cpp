/*
 * Builds the key that tells whether two forward draws may share one pass set-up, from the record,
 * its visible node and the renderer's property block.
 */
#include "Runtime/Camera/RenderLoops/ForwardBatchKey.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

ForwardBatchKey ForwardBatchKey::Of(const RenderObjectData& record)
{
    const VisibleNode& node = *record.visibleNode;
    const MaterialPropertyBlock* custom = node.renderer->GetCustomProperties();
    ForwardBatchKey key;
    key.material = record.material;
    key.shader = record.shader;
    // Hash 0 stands for no property block, so such objects match one another.
    key.propertyHash = custom != nullptr ? custom->GetHash() : 0;
    key.subShaderIndex = record.subShaderIndex;
    key.mirroredTransform = record.mirroredTransform;
    key.lodFade = node.lodFade;
    key.lightmapIndices = record.lightmapIndices;
    return key;
}
