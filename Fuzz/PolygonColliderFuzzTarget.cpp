/*
 * Builds one game object with a polygon collider from the input bytes, lets the collider cut its
 * paths into solver shapes, and traps if a piece breaks the solver's limits. Bytes are consumed
 * strictly in order: placement, path count, then each path, so the encoder below has to write the
 * layout the run reads. Paths are set through a reference to the collider's polygon and take
 * effect with one refresh after the last of them. The object is destroyed at the end of a run that
 * created it.
 */
#include "Fuzz/PolygonColliderFuzzTarget.h"

#include <cstring>
#include <box2d/box2d.h>
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
    // Picked by two bits of the placement byte, so four entries cover each value the mask can
    // give.
    const float kScales[] = { 1.0f, 0.001f, 1000.0f, -1.0f };

    // A cursor over bytes it doesn't own. A read that fails leaves both the cursor and the
    // caller's value as they were.
    class Reader
    {
    public:
        Reader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size), m_At(0) {}
        bool Byte(uint8_t& value)
        {
            if (m_At >= m_Size)
                return false;
            value = m_Bytes[m_At++];
            return true;
        }
        bool Float(float& value)
        {
            if (m_At + 4 > m_Size)
                return false;
            // Copied rather than cast, because the cursor is seldom aligned for a float. The bits
            // are taken in the machine's own order and may be not-a-number or infinite.
            std::memcpy(&value, m_Bytes + m_At, 4);
            m_At += 4;
            return true;
        }

    private:
        const uint8_t* m_Bytes;
        size_t m_Size;
        size_t m_At;
    };

    void StartPolygonColliderFuzzEngine()
    {
        StartSerializedFileFuzzEngine();
        StartFuzzBatchDelete();
    }

    // Placement 5 (binary 101) gives scale index 2, so 1000 along x, and bit 0 adds the kinematic
    // body. The transform has to be added before its scale can be set.
    Orlim::GameObject& MakeObject(uint8_t placement)
    {
        Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.Reset();
        AddComponent(gameObject, Transform::GetClassIDStatic());
        gameObject.Activate();
        const float scale = kScales[(placement >> 1) & 3];
        gameObject.QueryComponent<Transform>()->SetLocalScale(Vector3f(scale, 1.0f, 1.0f));
        if ((placement & 1) != 0)
            static_cast<Rigidbody2D*>(AddComponent(gameObject, Rigidbody2D::GetClassIDStatic()))->SetIsKinematic(true);
        return gameObject;
    }
}

void FuzzPolygonColliderOnce(const uint8_t* bytes, size_t size)
{
    StartPolygonColliderFuzzEngine();
    Reader reader(bytes, size);
    uint8_t placement = 0, pathCount = 0;
    if (!reader.Byte(placement) || !reader.Byte(pathCount))
        return;
    Orlim::GameObject& gameObject = MakeObject(placement);
    PolygonCollider2D& collider = *static_cast<PolygonCollider2D*>(AddComponent(gameObject, PolygonCollider2D::GetClassIDStatic()));
    Polygon2D& polygon = collider.GetPoly();
    // A count byte of 7 gives 2 paths, and 5 gives none.
    polygon.SetPathCount(pathCount % 5);
    for (int p = 0; p < polygon.GetPathCount(); ++p)
    {
        uint8_t pointCount = 0;
        // The paths read so far stay set, and the refresh below still runs on them.
        if (!reader.Byte(pointCount))
            break;
        dynamic_array<Vector2f> points(kMemTempAlloc);
        for (int i = 0; i < pointCount % 24; ++i)
        {
            Vector2f point;
            // A point with only one coordinate left in the input is dropped, while the whole
            // points before it still form the path.
            if (!reader.Float(point.x) || !reader.Float(point.y))
                break;
            points.push_back(point);
        }
        polygon.SetPath(p, points.data(), static_cast<int>(points.size()));
    }
    collider.RefreshPoly();

    // Paths that yield no fixture pass, since there is nothing to check.
    for (int i = 0; i < collider.GetFixtureCount(); ++i)
    {
        const b2PolygonShape& shape = *static_cast<const b2PolygonShape*>(collider.GetFixture(i)->GetShape());
        // The count is tested first, so the validation is not handed more than 8 vertices.
        if (shape.m_count > 8 || !PolygonCollider2D::ValidatePolygonShape(shape.m_vertices, shape.m_count))
            __builtin_trap();
    }
    DestroyObjectHighLevel(&gameObject);
}

// Each count is stored in one byte and reduced by the reader, so only up to 4 paths of up to 23
// points come back as given.
std::vector<uint8_t> EncodePolygonColliderFuzzInput(uint8_t placement, const std::vector<std::vector<Vector2f> >& paths)
{
    std::vector<uint8_t> bytes = { placement, static_cast<uint8_t>(paths.size()) };
    for (const std::vector<Vector2f>& path : paths)
    {
        bytes.push_back(static_cast<uint8_t>(path.size()));
        for (const Vector2f& point : path)
        {
            const float values[2] = { point.x, point.y };
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(values);
            bytes.insert(bytes.end(), raw, raw + sizeof(values));
        }
    }
    return bytes;
}

std::vector<std::vector<uint8_t> > PolygonColliderFuzzSeeds()
{
    return {
        EncodePolygonColliderFuzzInput(0, { { {-2, -2}, {2, -2}, {2, 2}, {-2, 2} }, { {-1, -1}, {1, -1}, {1, 1}, {-1, 1} } }),
        EncodePolygonColliderFuzzInput(1, { { {0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2} } }),
        EncodePolygonColliderFuzzInput(2, { { {0, 2}, {1.2f, -1.6f}, {-1.9f, 0.6f}, {1.9f, 0.6f}, {-1.2f, -1.6f} } }),
        EncodePolygonColliderFuzzInput(5, { { {0, 0}, {2, 0}, {2, 2}, {0, 2} }, { {1, 1}, {3, 1}, {3, 3}, {1, 3} } }),
    };
}

bool WritePolygonColliderFuzzSeeds(const std::string& folder)
{
    const std::vector<std::vector<uint8_t> > seeds = PolygonColliderFuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i)
        if (!WriteSeedFile(folder + "/seed-" + std::to_string(i), seeds[i].data(), seeds[i].size()))
            return false;
    return true;
}
