/*
 * Copies values between the engine's types and the GI kit's, keeping no state. The hash and GUID
 * pair are inverses word for word, and so are the two instance ID calls, so a key made in one form
 * can be turned back.
 */
#include "Runtime/GI/EnlightenHelpers.h"

#include <cstdint>
#include <cstring>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

Geo::v128 Vector3fToV128(const Vector3f& v, float w)
{
    return Geo::v128{v.x, v.y, v.z, w};
}

Vector3f V128ToVector3f(const Geo::v128& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Vector4f V128ToVector4f(const Geo::v128& v)
{
    return Vector4f(v.x, v.y, v.z, v.w);
}

Hash128 GuidToHash128(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    hash.hashData.u64[0] = guid.A;
    hash.hashData.u64[1] = guid.B;
    return hash;
}

Geo::GeoGuid Hash128ToGuid(const Hash128& hash)
{
    return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
}

Geo::GeoGuid InstanceIdToGuid(int id)
{
    // Widening before the negation keeps the lowest int defined. For -5 the second word is
    // 0xFFFFFFFF00000005, and GuidToInstanceId takes 5 from 0 to get -5 back.
    const uint64_t magnitude = id < 0 ? uint64_t(-int64_t(id)) & 0xFFFFFFFFu : uint64_t(id);
    return Geo::GeoGuid{0, magnitude | (id < 0 ? uint64_t(0xFFFFFFFFu) << 32 : 0)};
}

int GuidToInstanceId(const Geo::GeoGuid& guid)
{
    const uint32_t low = uint32_t(guid.B);
    return (guid.B >> 32) == 0 ? int(low) : int(0u - low);
}

Matrix4x4f EnlightenToOrlimMatrix(const Geo::Matrix& matrix)
{
    Matrix4x4f result;
    // A raw copy, so both matrix types must hold their elements in the same order.
    memcpy(result.m_Data, &matrix, sizeof(result.m_Data));
    return result;
}

Geo::GeoString<wchar_t> StringToWideString(const std::string& text)
{
    return Geo::GeoString<wchar_t>::FromUtf8(text.c_str());
}
