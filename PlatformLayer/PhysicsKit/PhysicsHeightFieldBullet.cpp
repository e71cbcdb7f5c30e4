// Height fields of the kit over Bullet's height-field terrain shape. The field keeps
// its samples as given and, for Bullet, a copy of the heights laid out column by
// column; every shape on the field reads that copy through a terrain shape of its own
// scale, moved so that sample (0, 0) lies at the shape's pose.
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

namespace physx
{
namespace
{
// Rows and columns past this make index arithmetic overflow; no terrain comes close.
const PxU32 kMaxSide = 1u << 14;

// Bullet's terrain shape keeps the pointer it is given instead of copying the heights, so this
// array has to outlive every shape built on it, and edits are made in place.
struct HeightFieldBackend
{
    // heights[column × rows + row]: Bullet's width runs along the field's rows.
    PxI16* heights = nullptr;
    // In raw sample units, before any height scale. The pair always encloses the stored heights
    // but may be wider than they are after an edit.
    PxI16 lowest = 0, highest = 0;
};

HeightFieldBackend& BackendOf(const PxHeightField& field)
{
    return *static_cast<HeightFieldBackend*>(ShapeBackend::FieldBackendOf(field));
}

// The compound that places the terrain shape, owning it.
class HeightFieldShape : public btCompoundShape
{
public:
    // A single child gains nothing from a bounding-volume tree, so the compound is made without
    // one and with room for one child.
    explicit HeightFieldShape(btHeightfieldTerrainShape* terrain, const btTransform& offset) : btCompoundShape(false, 1), m_Terrain(terrain)
    {
        addChildShape(offset, terrain);
    }
    // A Bullet compound does not delete its children, so the terrain would leak without this.
    ~HeightFieldShape() override { delete m_Terrain; }
private:
    btHeightfieldTerrainShape* m_Terrain;
};

// The stride is in bytes and may exceed the sample's size, so samples can sit inside larger
// records. The reference points into the caller's memory.
const PxHeightFieldSample& SampleAt(const PxHeightFieldDesc& desc, PxU32 index)
{
    return *reinterpret_cast<const PxHeightFieldSample*>(static_cast<const PxU8*>(desc.samples.data) + size_t(index) * desc.samples.stride);
}
}

// Gives raw sample units; the caller applies the geometry's height scale.
void HeightFieldRange(const PxHeightField& field, PxReal& lowest, PxReal& highest)
{
    const HeightFieldBackend& backend = BackendOf(field);
    lowest = backend.lowest;
    highest = backend.highest;
}

bool PxHeightFieldDesc::isValid() const
{
    // Two samples each way make the smallest cell, and getHeight subtracts 2 from both counts
    // relying on that. At the largest side the product is 2^28 samples, which still fits 32 bits.
    return nbRows >= 2 && nbColumns >= 2 && nbRows <= kMaxSide && nbColumns <= kMaxSide && format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
           samples.stride >= sizeof(PxHeightFieldSample) && std::isfinite(thickness) && std::isfinite(convexEdgeThreshold);
}

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    if (!desc.isValid())
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createHeightField: the description is not valid.");
        return nullptr;
    }
    PxHeightField* field = KitNew<PxHeightField>();
    const PxU32 count = desc.nbRows * desc.nbColumns;
    field->m_Rows = desc.nbRows;
    field->m_Columns = desc.nbColumns;
    field->m_Thickness = desc.thickness;
    field->m_ConvexEdgeThreshold = desc.convexEdgeThreshold;
    field->m_Samples = static_cast<PxHeightFieldSample*>(KitAllocate(sizeof(PxHeightFieldSample) * count));
    HeightFieldBackend* backend = KitNew<HeightFieldBackend>();
    backend->heights = static_cast<PxI16*>(KitAllocate(sizeof(PxI16) * count));
    field->m_Backend = backend;
    // Starting from a real sample instead of 0 keeps a field lying wholly between 100 and 200 from
    // getting a range that reaches down to 0.
    backend->lowest = backend->highest = SampleAt(desc, 0).height;
    for (PxU32 row = 0; row < desc.nbRows; ++row)
    {
        for (PxU32 column = 0; column < desc.nbColumns; ++column)
        {
            const PxHeightFieldSample& sample = SampleAt(desc, row * desc.nbColumns + column);
            field->m_Samples[row * desc.nbColumns + column] = sample;
            // Transposes while copying: with 3 rows and 4 columns, sample (1, 2) is number 6 in
            // the field's own order and number 7 here, 2 × 3 + 1.
            backend->heights[column * desc.nbRows + row] = sample.height;
            backend->lowest = std::min(backend->lowest, sample.height);
            backend->highest = std::max(backend->highest, sample.height);
        }
    }
    return field;
}

PxHeightField::~PxHeightField()
{
    if (HeightFieldBackend* backend = static_cast<HeightFieldBackend*>(m_Backend))
    {
        // The backend has no destructor of its own, so its array goes first, while the pointer can
        // still be read.
        KitFree(backend->heights);
        KitDelete(backend);
    }
    KitFree(m_Samples);
}

void PxHeightField::release()
{
    // A count already at 0 is left alone, so it cannot wrap. The object may be gone after this
    // line.
    if (m_References > 0 && --m_References == 0)
        KitDelete(this);
}

PxHeightFieldSample PxHeightField::getSample(PxU32 row, PxU32 column) const
{
    if (row >= m_Rows || column >= m_Columns)
        return PxHeightFieldSample();
    return m_Samples[row * m_Columns + column];
}

PxReal PxHeightField::getHeight(PxReal row, PxReal column) const
{
    // Written as negations so that a NaN coordinate also ends here. The far edges themselves count
    // as inside.
    if (!(row >= 0) || !(column >= 0) || row > PxReal(m_Rows - 1) || column > PxReal(m_Columns - 1))
        return 0;
    // A point on the last row or column belongs to the last cell: with 5 rows, row 4.0 gives r = 3
    // and fr = 1, so r + 1 stays in the field.
    const PxU32 r = std::min(PxU32(row), m_Rows - 2), c = std::min(PxU32(column), m_Columns - 2);
    const PxReal fr = row - PxReal(r), fc = column - PxReal(c);
    const PxReal h00 = getSample(r, c).height, h10 = getSample(r + 1, c).height, h01 = getSample(r, c + 1).height, h11 = getSample(r + 1, c + 1).height;
    // On the cell's triangle the point lies in.
    if (getSample(r, c).tessFlag())
        return fr > fc ? h00 + fr * (h10 - h00) + fc * (h11 - h10) : h00 + fc * (h01 - h00) + fr * (h11 - h01);
    // Without the flag the diagonal joins h10 and h01. With h00 = 0, h10 = 10 and h01 = 20, the
    // point (0.25, 0.5) gives 2.5 + 10 = 12.5.
    if (fr + fc <= 1)
        return h00 + fr * (h10 - h00) + fc * (h01 - h00);
    // The far triangle is measured back from h11, so both halves agree along the diagonal.
    return h11 + (1 - fr) * (h01 - h11) + (1 - fc) * (h10 - h11);
}

bool PxHeightField::modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subfield, bool shrinkBounds)
{
    // The counts are compared first, so the subtractions cannot wrap, and no sum of start and
    // count can overflow. A block of 4 rows in a field of 10 may start at row 6 at the latest.
    if (subfield.samples.data == nullptr || subfield.samples.stride < sizeof(PxHeightFieldSample) || startColumn < 0 || startRow < 0 ||
        subfield.nbRows > m_Rows || subfield.nbColumns > m_Columns || PxU32(startRow) > m_Rows - subfield.nbRows ||
        PxU32(startColumn) > m_Columns - subfield.nbColumns)
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxHeightField::modifySamples: the samples do not fit the field.");
        return false;
    }
    HeightFieldBackend& backend = BackendOf(*this);
    for (PxU32 row = 0; row < subfield.nbRows; ++row)
    {
        for (PxU32 column = 0; column < subfield.nbColumns; ++column)
        {
            const PxHeightFieldSample& sample = SampleAt(subfield, row * subfield.nbColumns + column);
            const PxU32 r = PxU32(startRow) + row, c = PxU32(startColumn) + column;
            m_Samples[r * m_Columns + c] = sample;
            backend.heights[c * m_Rows + r] = sample.height;
            // The range only widens here: overwriting a peak of 500 with 20 leaves the highest at
            // 500 unless the caller asks for shrinking.
            backend.lowest = std::min(backend.lowest, sample.height);
            backend.highest = std::max(backend.highest, sample.height);
        }
    }
    if (shrinkBounds)
    {
        // Old extremes may have been overwritten, so only a scan of the whole field can tighten
        // the range.
        backend.lowest = backend.highest = backend.heights[0];
        for (PxU32 i = 0; i < m_Rows * m_Columns; ++i)
        {
            backend.lowest = std::min(backend.lowest, backend.heights[i]);
            backend.highest = std::max(backend.highest, backend.heights[i]);
        }
    }
    return true;
}

btCollisionShape* ShapeBackend::MakeHeightFieldShape(const PxShape& shape)
{
    PxHeightFieldGeometry geometry;
    if (!shape.getHeightFieldGeometry(geometry) || geometry.heightField == nullptr)
        return nullptr;
    const PxHeightField& field = *geometry.heightField;
    const HeightFieldBackend& backend = BackendOf(field);
    // Bullet keeps the terrain's box centred on its own origin.
    const btScalar lowest = backend.lowest, highest = backend.highest == backend.lowest ? btScalar(backend.lowest + 1) : btScalar(backend.highest);
    // Height runs along y (axis 1) in raw units. The range is fixed at construction, and the
    // diagonal's direction is taken from sample (0, 0) for the whole terrain.
    btHeightfieldTerrainShape* terrain = new btHeightfieldTerrainShape(int(field.getNbRows()), int(field.getNbColumns()), backend.heights, 1.0f, lowest, highest, 1,
                                                                       PHY_SHORT, field.getSample(0, 0).tessFlag());
    // Has to come before the terrain joins the compound, which computes its bounds from the child
    // as it is added.
    terrain->setLocalScaling(btVector3(geometry.rowScale, geometry.heightScale, geometry.columnScale));
    terrain->setUserPointer(const_cast<PxShape*>(&shape));
    // Uses the same range Bullet was given, so a flat field at 5, widened to 5..6, is centred at
    // 5.5 and its surface still lands at 5.
    const btVector3 middle((field.getNbRows() - 1) * 0.5f * geometry.rowScale, (lowest + highest) * 0.5f * geometry.heightScale,
                           (field.getNbColumns() - 1) * 0.5f * geometry.columnScale);
    return new HeightFieldShape(terrain, btTransform(btQuaternion::getIdentity(), middle));
}

PxBounds3 ComputeHeightFieldWorldBounds(const PxHeightFieldGeometry& geometry, const PxTransform& pose)
{
    PxReal lowest = 0, highest = 0;
    if (geometry.heightField != nullptr)
        HeightFieldRange(*geometry.heightField, lowest, highest);
    const PxVec3 corner((geometry.heightField != nullptr ? geometry.heightField->getNbRows() - 1 : 0) * geometry.rowScale, 0,
                        (geometry.heightField != nullptr ? geometry.heightField->getNbColumns() - 1 : 0) * geometry.columnScale);
    // Starts inside out, so the first corner sets both ends.
    PxBounds3 bounds { PxVec3(1e30f), PxVec3(-1e30f) };
    for (int i = 0; i < 8; ++i)
    {
        // Each bit of i picks one side: i = 5 is far x, lowest height, far z. Without a field all
        // eight corners fall on the pose's position.
        const PxVec3 local((i & 1) ? corner.x : 0, ((i & 2) ? highest : lowest) * geometry.heightScale, (i & 4) ? corner.z : 0);
        const PxVec3 p = pose.transform(local);
        bounds.minimum = PxVec3(std::min(bounds.minimum.x, p.x), std::min(bounds.minimum.y, p.y), std::min(bounds.minimum.z, p.z));
        bounds.maximum = PxVec3(std::max(bounds.maximum.x, p.x), std::max(bounds.maximum.y, p.y), std::max(bounds.maximum.z, p.z));
    }
    return bounds;
}
}
