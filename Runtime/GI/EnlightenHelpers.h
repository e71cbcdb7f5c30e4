#pragma once

// Conversions between the engine's types and the GI kit's.

#include <string>
#include "PlatformLayer/Enlighten/Enlighten.h"
#include "Runtime/Utilities/Hash128.h"

class Matrix4x4f;
class Vector3f;
class Vector4f;

Geo::v128 Vector3fToV128(const Vector3f& v, float w);
Vector3f V128ToVector3f(const Geo::v128& v);
Vector4f V128ToVector4f(const Geo::v128& v);
Hash128 GuidToHash128(const Geo::GeoGuid& guid);
Geo::GeoGuid Hash128ToGuid(const Hash128& hash);
// The second word holds |id| in its low half and all ones in its high half for a
// negative id, so instance IDs of both signs travel as GUIDs.
Geo::GeoGuid InstanceIdToGuid(int id);
int GuidToInstanceId(const Geo::GeoGuid& guid);
Matrix4x4f EnlightenToOrlimMatrix(const Geo::Matrix& matrix);
Geo::GeoString<wchar_t> StringToWideString(const std::string& text);
