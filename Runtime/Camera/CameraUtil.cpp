#include "Runtime/Camera/CameraUtil.h"
#include <cmath>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

RectInt RectfToRectInt(const Rectf& rect)
{
    const int x = static_cast<int>(std::floor(rect.x + 0.5f));
    const int y = static_cast<int>(std::floor(rect.y + 0.5f));
    const int width = static_cast<int>(rect.x + rect.width + 0.5f) - x;
    const int height = static_cast<int>(rect.y + rect.height + 0.5f) - y;
    return RectInt(x, y, width, height);
}

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane* planes)
{
    const float* m = matrix.GetPtr();
    const float r3[4] = { m[3], m[7], m[11], m[15] };
    for (int i = 0; i < 6; ++i)
    {
        const int row = i / 2;
        const float sign = (i & 1) ? -1.0f : 1.0f;
        float p[4];
        for (int c = 0; c < 4; ++c)
            p[c] = r3[c] + sign * m[row + c * 4];
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        planes[i] = Plane(p[0] * inverse, p[1] * inverse, p[2] * inverse, p[3] * inverse);
    }
}
