/*
 * Defines an axis-aligned box in two forms and declares the operations on them. AABB, the form
 * with a Transfer method, keeps centre and half size, which the transforms and distances work on;
 * MinMaxAABB keeps two corners, which makes growing by points simple. The constructors between the
 * forms are explicit, so a conversion, which may round, is visible where it happens.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
class Quaternionf;
class MinMaxAABB;

// Axis-aligned box as centre and half size.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    // Only declared here, because its body needs the complete MinMaxAABB, which follows further
    // down.
    explicit AABB(const MinMaxAABB& box);

    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    Vector3f& GetCenter() { return m_Center; }
    Vector3f& GetExtent() { return m_Extent; }
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent) { m_Center = center; m_Extent = extent; }
    // Computed on each call, while MinMaxAABB returns a reference to its stored corner.
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    // Corner i has +x for bit 1, +y for bit 2, +z for bit 4.
    void CalculateVertices(Vector3f* outVertices) const;
    bool IsInside(const Vector3f& p) const;

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    static const AABB zero;
};

// Defined outside the class because AABB is still incomplete within its own body. As a constexpr
// it does not depend on the order in which source files are initialised.
inline constexpr AABB AABB::zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// Axis-aligned box as minimum and maximum corner; a new one is empty (+inf, -inf)
// so that the first point sets both corners.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    // On an empty box this adds +inf and -inf, which gives NaN. Check IsValid first, also before
    // converting to AABB.
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    Vector3f GetSize() const { return m_Max - m_Min; }
    // False for a new box, as +inf <= -inf fails; true for a single point, where both corners are
    // equal.
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }

    // Only ever grows the box. Adding (1, 2, 3) to an empty one sets both corners to that point.
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    // Adding an empty box changes nothing: the minimum with +inf and the maximum with -inf keep
    // the old corners.
    void Encapsulate(const MinMaxAABB& other)
    {
        m_Min = Min(m_Min, other.m_Min);
        m_Max = Max(m_Max, other.m_Max);
    }

    // Bottom face (minimum z) around, then the top face in the same sense.
    void CalculateVertices(Vector3f* outVertices) const;
    bool IsInside(const Vector3f& p) const;
};

inline AABB::AABB(const MinMaxAABB& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

bool IsContainedInAABB(const AABB& inner, const AABB& outer);
float CalculateSqrDistance(const Vector3f& p, const AABB& box);
void CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
Vector3f RotateExtents(const Vector3f& extents, const Matrix4x4f& m);
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& result);
void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
void TransformAABBSlow(const AABB& box, const Matrix4x4f& m, AABB& result);
void TransformAABBSlow(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& result);
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
