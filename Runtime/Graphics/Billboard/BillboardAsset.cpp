/*
 * Holds the data of one billboard asset and keeps it fit for drawing. Transfer moves the fields to
 * or from serialized data, and AwakeFromLoad then checks the polygon and empties it if an index is
 * out of range. The rest of the engine reads the result through the asset's Billboard.
 */
#include "Runtime/Graphics/Billboard/BillboardAsset.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(BillboardAsset, false)

Billboard::Billboard(MemLabelId label)
    : width(0.0f)
    , bottom(0.0f)
    , height(0.0f)
    , imageTexCoords(label)
    , rotated(label)
    , vertices(label)
    , indices(label)
{
}

// Copies elements only, so each array goes on using the memory label it was constructed with.
Billboard& Billboard::operator=(const Billboard& other)
{
    // Assigning an array from its own range is not valid, so self-assignment leaves early.
    if (this == &other)
        return *this;
    width = other.width;
    bottom = other.bottom;
    height = other.height;
    imageTexCoords.assign(other.imageTexCoords.begin(), other.imageTexCoords.end());
    rotated.assign(other.rotated.begin(), other.rotated.end());
    vertices.assign(other.vertices.begin(), other.vertices.end());
    indices.assign(other.indices.begin(), other.indices.end());
    material = other.material;
    return *this;
}

// With 4 vertices, index 3 passes and index 4 fails. An empty index list passes even without
// vertices.
bool Billboard::IndicesStayWithinVertices() const
{
    const size_t count = vertices.size();
    for (uint16_t index : indices)
        if (index >= count)
            return false;
    return true;
}

BillboardAsset::BillboardAsset(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Data(label)
{
}

BillboardAsset::~BillboardAsset()
{
}

void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The batched draw writes every index as it is: one past the polygon would read
    // vertices of the neighbouring billboard, or of nothing.
    if (!m_Data.IndicesStayWithinVertices())
    {
        ErrorStringWithInstanceID(Format("Billboard asset '%s' has indices past its %d vertices; its geometry is dropped.", GetName(),
                                         int(m_Data.vertices.size())),
                                  GetInstanceID());
        // Both arrays go together, so the check holds again for the empty polygon. Images and
        // material stay, which is all that batching asks for.
        m_Data.vertices.clear();
        m_Data.indices.clear();
    }
}

// The order of the calls and the names are the stored layout; changing either changes how existing
// data reads.
template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data.width, "width");
    transfer.Transfer(m_Data.bottom, "bottom");
    transfer.Transfer(m_Data.height, "height");
    transfer.Transfer(m_Data.imageTexCoords, "imageTexCoords");
    transfer.Transfer(m_Data.rotated, "rotated");
    // The flags are single bytes and the indices two bytes each, so either array can end off an
    // alignment boundary.
    transfer.Align();
    transfer.Transfer(m_Data.vertices, "vertices");
    transfer.Align();
    transfer.Transfer(m_Data.indices, "indices");
    transfer.Align();
    transfer.Transfer(m_Data.material, "material");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(BillboardAsset)

void RegisterClass_BillboardAsset()
{
    RegisterInitializeClassCallback(BillboardAsset::kClassID, &BillboardAsset::RegisterClass, nullptr, nullptr, nullptr);
}
