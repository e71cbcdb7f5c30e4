/*
 * Defines an axis-aligned rectangle over a number type, with aliases for float and int. It stores
 * a corner and a size, so the maximum edges are computed on demand and the edge setters adjust the
 * size to keep the opposite edge in place. Negative sizes can be stored; IsEmpty counts them as
 * empty and Clamp turns them into zero.
 */
#pragma once

#include "Runtime/Math/Vector2.h"

// Axis-aligned rectangle: x, y is the minimum corner.
template<class T>
class RectT
{
public:
    typedef T BaseType;

    T x, y, width, height;

    RectT() : x(0), y(0), width(0), height(0) {}
    RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    static const char* GetTypeString();
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    T GetXMin() const { return x; }
    T GetYMin() const { return y; }
    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    T GetWidth() const { return width; }
    T GetHeight() const { return height; }
    void SetWidth(T w) { width = w; }
    void SetHeight(T h) { height = h; }
    // The width must be updated first, while x still holds the old edge. With x = 2 and width = 5,
    // SetXMin(4) gives width 3 and the maximum stays at 7.
    void SetXMin(T v) { width += x - v; x = v; }
    void SetYMin(T v) { height += y - v; y = v; }
    void SetXMax(T v) { width = v - x; }
    void SetYMax(T v) { height = v - y; }

    void Set(T inX, T inY, T inWidth, T inHeight) { x = inX; y = inY; width = inWidth; height = inHeight; }
    void Reset() { x = y = width = height = 0; }
    // Scales about the coordinate origin, so the corner moves as well as the size.
    void Scale(T dx, T dy) { x *= dx; width *= dx; y *= dy; height *= dy; }
    void Move(T dx, T dy) { x += dx; y += dy; }
    void Clamp(const RectT& r)
    {
        // Both maximum edges are taken before x and y move, because GetXMax and GetYMax depend on
        // them.
        T x2 = GetXMax(), y2 = GetYMax();
        T rx2 = r.GetXMax(), ry2 = r.GetYMax();
        if (x < r.x) x = r.x;
        if (x2 > rx2) x2 = rx2;
        if (y < r.y) y = r.y;
        if (y2 > ry2) y2 = ry2;
        width = x2 - x;
        // No overlap leaves a negative difference: x from 0 to 2 clamped to 5 to 10 gives 2 - 5 =
        // -3, stored as width 0 at x = 5.
        if (width < 0) width = 0;
        height = y2 - y;
        if (height < 0) height = 0;
    }

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // Minimum edges are inside and maximum edges outside, so a point on the edge shared by two
    // adjoining rectangles belongs to one only.
    bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    Vector2f GetPosition() const { return Vector2f(float(x), float(y)); }
    Vector2f GetSize() const { return Vector2f(float(width), float(height)); }
    // Converts before halving, so an integer rectangle at x = 0 with width 3 has its centre at
    // 1.5.
    Vector2f GetCenter() const { return Vector2f(float(x) + float(width) * 0.5f, float(y) + float(height) * 0.5f); }

    bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const RectT& r) const { return !(*this == r); }
};

// The template has no general definition of this function, so another element type needs its own
// specialisation before the name can be used.
template<> inline const char* RectT<float>::GetTypeString() { return "Rectf"; }
template<> inline const char* RectT<int>::GetTypeString() { return "RectInt"; }

template<class T>
template<class TransferFunction>
void RectT<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
}

typedef RectT<float> Rectf;
typedef RectT<int> RectInt;

inline bool CompareApproximately(const Rectf& a, const Rectf& b, float epsilon = 0.000001f)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon)
        && CompareApproximately(a.width, b.width, epsilon) && CompareApproximately(a.height, b.height, epsilon);
}
