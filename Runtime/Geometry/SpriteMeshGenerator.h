#pragma once

// Geometry hugging the opaque part of a sprite's rectangle: a tight triangle mesh
// and closed outline paths (outer ones counter-clockwise, holes clockwise).
// Coordinates inside the generator are region pixels with (0, 0) at the lower-left
// corner of the region's first pixel.

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Polygon2D.h"
#include "Runtime/Graphics/SpriteVertex.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/dynamic_bitset.h"

class AABB;
class Texture2D;

typedef Polygon2D::TPaths SpriteOutlinePaths;

// Any output may be null. The texture must be readable; see the definition for the steps.
void GenerateSpriteOutline(PPtr<Texture2D> texture, float pixelsPerUnit, const Rectf& rect, const Vector2f& pivotOffset,
                           float detail, uint8_t alphaTolerance, bool holeDetection, unsigned extrude, int simplificationMode,
                           SpriteOutlinePaths* outlines, dynamic_array<SpriteVertex>* meshVertices,
                           dynamic_array<uint16_t>* meshIndices, Rectf* meshRect, Vector4f* uvTransform);
// The region's pixel bounds; true when the rectangle lies outside the texture. Maxima are clamped to the texture.
bool GetSpriteMeshRectPixelBounds(int textureWidth, int textureHeight, const Rectf& rect, int& minX, int& minY, int& maxX, int& maxY);
void GetAABBVerticesForSprite(const AABB& aabb, Vector3f* out);

class SpriteMeshGenerator
{
public:
    struct mask
    {
        // A w x h pixel threshold, grown, turned into its (w + 1) x (h + 1) grid of pixel corners.
        void build(const ColorRGBA32* pixels, int w, int h, uint8_t alphaTolerance, unsigned growth);
        bool get(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && bits.test(x + y * width); }
        void dilate(unsigned growth);
        void mdist(dynamic_array<int>& distances) const;

        int width = 0;
        int height = 0;
        dynamic_bitset bits;
    };

    struct vertex
    {
        Vector2f p;
        Vector2f n;
        int s;
        float c;
        float cost;
        float t;
    };
    typedef dynamic_array<vertex> vertices;

    struct path
    {
        path() : m(kMemGeometry), w(0), h(0), sign(0), area(0.0f), min(0.0f, 0.0f), max(0.0f, 0.0f), saved(kMemGeometry), recompute(kMemGeometry) {}

        void opt(float push);
        void fit(dynamic_array<int>& kept, int i0, int i1) const;
        void dec(int i);
        void inf(int i);
        void simplify(float detail, int mode);
        bool select();
        void cvx_cost(int i);
        void cve_cost(int i);
        int min_cost() const;
        bool self_intersect(const Vector2f& a, const Vector2f& b) const;
        void clip_edge(int side);
        void clip();
        bool clip_test(const Vector2f& p, int side) const;
        Vector2f clip_isec(const Vector2f& e, const Vector2f& f, int side) const;
        void bbox();
        int find_max_distance(int i) const;
        int wrap(int i) const { const int n = static_cast<int>(m.size()); return ((i % n) + n) % n; }

        vertices m;
        int w, h;
        int sign;
        float area;
        Vector2f min, max;
        vertices saved;
        dynamic_array<int> recompute;
    };

    struct path_segment
    {
        int first, last, split, span;
        void max_distance(const vertices& v);
    };
    struct compare_path_segment
    {
        bool operator()(const path_segment& a, const path_segment& b) const { return a.span < b.span; }
    };

    SpriteMeshGenerator() : m_LODSum(0.0f) {}

    void MakeShape(const ColorRGBA32* pixels, int width, int height, float detail, uint8_t alphaTolerance, bool holeDetection,
                   unsigned extrude, float push, int mode);
    vertices GetOptimizedPath(int index) const;
    void Decompose(dynamic_array<Vector2f>& points, dynamic_array<int>& indices) const;
    bool FindBounds(Rectf& rect) const;
    float evaluateLOD(float a, float b) const;

    int GetPathCount() const { return static_cast<int>(m_Paths.size()); }
    const path& GetPath(int index) const { return m_Paths[index]; }

    // Removes vertices within 1e-4 of the segment between their neighbours.
    static void ProcessVertices(vertices& v);
    // Sign of the traced boundary ('+' or '-') and its area; false when the work mask is empty.
    bool contour(vertices& out, int& sign, float& area);
    bool trace(const Vector2f& previous, const Vector2f& current, Vector2f& next) const;
    void invmask(const vertices& v);

private:
    std::vector<path, LabelledAllocator<path, kMemGeometryId> > m_Paths;
    mask m_SignMask;
    mask m_WorkMask;
    float m_LODSum;
};
