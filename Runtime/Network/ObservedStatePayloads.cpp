#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/BitstreamPacker.h"

namespace
{
    const float kPositionEpsilon = 0.00001f;
    const float kRotationEpsilon = 0.0001f;
    const float kScaleEpsilon = 0.00001f;

    void SerializeTRS(BitstreamPacker& packer, Vector3f& position, Quaternionf& rotation, Vector3f& scale)
    {
        packer.Serialize(position, kPositionEpsilon);
        packer.Serialize(rotation, kRotationEpsilon);
        packer.Serialize(scale, kScaleEpsilon);
    }
}

bool PackTransform(Transform& transform, BitstreamPacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    SerializeTRS(packer, position, rotation, scale);
    return packer.IsDifferent();
}

void UnpackTransform(Transform& transform, BitstreamPacker& packer)
{
    // Starts from the current values; a short stream changes nothing, since the
    // values it did not hold have no defined content.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    SerializeTRS(packer, position, rotation, scale);
    if (packer.HasReadSucceeded())
        transform.SetLocalTRS(position, rotation, scale);
}
