#pragma once

// A tree or similar object as drawn from afar: a cutout polygon in a unit square, drawn
// facing the camera with one of several view images of one texture. Data only: the
// billboard batch manager notices edits by comparing checksums with its own copy.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Orlim { class Material; }

struct Billboard
{
    float width;
    float bottom;
    float height;
    dynamic_array<Vector4f> imageTexCoords;
    // One flag per image; a missing one reads as not rotated.
    dynamic_array<uint8_t> rotated;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    PPtr<Orlim::Material> material;

    explicit Billboard(MemLabelId label);
    // Each array keeps the label of the source; assignment keeps the destination's.
    Billboard(const Billboard& other) = default;
    Billboard& operator=(const Billboard& other);

    int GetImageCount() const { return int(imageTexCoords.size()); }
    bool IsImageRotated(int image) const { return size_t(image) < rotated.size() && rotated[image] != 0; }
    // Whether every index names a vertex of the polygon.
    bool IndicesStayWithinVertices() const;
};

class BillboardAsset : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(BillboardAsset, NamedObject, 226)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    BillboardAsset(MemLabelId label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const Billboard& GetData() const { return m_Data; }
    Billboard& GetWritableData() { return m_Data; }

private:
    Billboard m_Data;
};
