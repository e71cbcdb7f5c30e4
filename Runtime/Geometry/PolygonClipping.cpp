/*
 * Clips a polygon against one plane by walking its edges and writing the surviving vertices in
 * order, with new points where an edge crosses the plane. The first routine takes the plain sign
 * of the distance and also gathers the crossings; the second classifies the vertices up front,
 * with a tolerance, and can then return early. Neither can work in place, since output may
 * overwrite input vertices still to be read.
 */
#include "Runtime/Geometry/PolygonClipping.h"

#include "Runtime/Geometry/Intersection.h"

bool ClipPolysByPlane(unsigned char inCount, const Vector3f* in, const Plane& plane,
                      unsigned char* outCount, Vector3f* out, unsigned char* cutCount, Vector3f* cutPoints)
{
    if (inCount < 3)
    {
        *outCount = 0;
        return false;
    }
    int written = 0;
    for (int i = 0; i < inCount; ++i)
    {
        const Vector3f& p = in[i];
        const Vector3f& q = in[(i + 1) % inCount];
        const bool pBehind = plane.GetDistanceToPoint(p) < 0.0f;
        const bool qBehind = plane.GetDistanceToPoint(q) < 0.0f;
        Vector3f crossing;
        if (!pBehind && !qBehind)
            out[written++] = q;
        else if (!pBehind)
        {
            if (IntersectSegmentPlane(p, q, plane, &crossing))
            {
                out[written++] = crossing;
                // The count is advanced from whatever it held, so the caller must set it before
                // the first call.
                cutPoints[(*cutCount)++] = crossing;
            }
        }
        else if (!qBehind)
        {
            if (IntersectSegmentPlane(p, q, plane, &crossing))
            {
                out[written++] = crossing;
                cutPoints[(*cutCount)++] = crossing;
            }
            out[written++] = q;
        }
    }
    *outCount = (unsigned char)written;
    return written != 0;
}

int ClipPolygonAgainstPlane(int count, const Vector3f* in, const Plane& plane, signed char* side, Vector3f* out)
{
    const float kOnPlane = 0.001f;
    bool anyBehind = false, anyFront = false;
    for (int i = 0; i < count; ++i)
    {
        const float d = plane.GetDistanceToPoint(in[i]);
        side[i] = d > kOnPlane ? 1 : (d < -kOnPlane ? -1 : 0);
        anyBehind |= side[i] < 0;
        anyFront |= side[i] > 0;
    }
    if (!anyBehind)
    {
        for (int i = 0; i < count; ++i)
            out[i] = in[i];
        return count;
    }
    // A polygon that merely touches the plane from behind is dropped too, on-plane vertices
    // included.
    if (!anyFront)
        return 0;

    // Distance of q over the change in distance from p: with q at 3 and p at -1, t is 3 / 4 and
    // the point lands at distance 0.
    auto crossing = [&](const Vector3f& q, const Vector3f& p) {
        const Vector3f qp = q - p;
        const float t = plane.GetDistanceToPoint(q) / Dot(plane.normal, qp);
        return q - qp * t;
    };
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const int prev = i == 0 ? count - 1 : i - 1;
        const Vector3f& q = in[i];
        const Vector3f& p = in[prev];
        if (side[i] != -1)
        {
            if (side[i] == 1 && side[prev] == -1)
                out[written++] = crossing(q, p);
            out[written++] = q;
        }
        else if (side[prev] == 1)
            out[written++] = crossing(q, p);
    }
    return written;
}
