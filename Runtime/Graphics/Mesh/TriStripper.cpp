/*
 * Turns triangle strips into triangle lists and lists back into strips. The strip-to-list
 * overloads share two templates, one counting the real triangles and one writing them; their test
 * for degenerate triangles has to stay identical, because the count sizes the array that the
 * writer fills. In the other direction Stripify asks the external striper for a single strip and
 * can fail, while TrianglesToJoinedStrip builds a longer one by itself.
 */
#include "Runtime/Graphics/Mesh/TriStripper.h"

#include "External/Tristripper/Striper.h"

namespace
{
    // A window of three indices slides along the strip, so fewer than three give 0. For 0 1 2 2 3
    // the windows are (0,1,2), (1,2,2) and (2,2,3), and the count is 1.
    template<class T>
    int CountStripTriangles(const T* strip, int count)
    {
        int triangles = 0;
        for (int k = 0; k + 2 < count; ++k)
        {
            const T a = strip[k], b = strip[k + 1], c = strip[k + 2];
            if (a != b && a != c && b != c)
                ++triangles;
        }
        return triangles;
    }

    // The winding follows the place k, not the number of triangles written, so skipped degenerate
    // windows still count towards it. 0 1 2 3 becomes (0,1,2) and (2,1,3). Returns the end of what
    // was written.
    template<class Source, class Destination>
    Destination* WriteStripTriangles(const Source* strip, int count, Destination* out)
    {
        for (int k = 0; k + 2 < count; ++k)
        {
            const Source a = strip[k], b = strip[k + 1], c = strip[k + 2];
            if (a == b || a == c || b == c)
                continue;
            // Odd triangles of a strip wind the other way; exchanging two indices restores it.
            if ((k & 1) != 0)
            {
                *out++ = Destination(b);
                *out++ = Destination(a);
            }
            else
            {
                *out++ = Destination(a);
                *out++ = Destination(b);
            }
            *out++ = Destination(c);
        }
        return out;
    }

    template<class Source, class Destination>
    void AppendStripTriangles(const Source* strip, int count, dynamic_array<Destination>& triangles)
    {
        // The old size is taken before the array grows and data() after it, since growing may move
        // the storage.
        const size_t start = triangles.size();
        triangles.resize_initialized(start + size_t(CountStripTriangles(strip, count)) * 3);
        WriteStripTriangles(strip, count, triangles.data() + start);
    }
}

int CountTrianglesInStrip(const uint16_t* strip, int count) { return CountStripTriangles(strip, count); }
int CountTrianglesInStrip(const uint32_t* strip, int count) { return CountStripTriangles(strip, count); }

void Destripify(const uint16_t* strip, int count, dynamic_array<uint16_t>& triangles) { AppendStripTriangles(strip, count, triangles); }
void Destripify(const uint16_t* strip, int count, dynamic_array<uint32_t>& triangles) { AppendStripTriangles(strip, count, triangles); }
void Destripify(const uint32_t* strip, int count, dynamic_array<uint32_t>& triangles) { AppendStripTriangles(strip, count, triangles); }
void Destripify(const uint32_t* strip, int count, uint32_t* triangles) { WriteStripTriangles(strip, count, triangles); }
void Destripify(const uint16_t* strip, int count, uint32_t* triangles) { WriteStripTriangles(strip, count, triangles); }
void Destripify(const uint16_t* strip, int count, uint16_t* triangles) { WriteStripTriangles(strip, count, triangles); }

bool Stripify(const uint32_t* triangles, int count, dynamic_array<uint32_t>& strip)
{
    strip.clear();
    if (count <= 0)
        return false;
    STRIPERCREATE create;
    create.faceCount = uint32_t(count / 3);
    create.faces32 = triangles;
    Striper striper;
    STRIPERRESULT result;
    // The strip was cleared at the start, so a failure here leaves it empty.
    if (!striper.Init(create) || !striper.Compute(result) || result.stripCount != 1)
        return false;
    strip.assign(result.stripRuns, result.stripRuns + result.stripLengths[0]);
    return true;
}

void TrianglesToJoinedStrip(const uint32_t* triangles, int count, dynamic_array<uint32_t>& strip)
{
    strip.clear();
    for (int t = 0; t + 2 < count; t += 3)
    {
        if (!strip.empty())
        {
            // The last index, then the next triangle's first, twice when needed to start it
            // on an even place: every triangle between is degenerate.
            const uint32_t last = strip.back();
            strip.push_back(last);
            strip.push_back(triangles[t]);
            // For (0,1,2) and (3,4,5) the strip holds five indices here, so 3 goes in once more
            // and the second triangle starts at place 6: 0 1 2 2 3 3 3 4 5.
            if ((strip.size() & 1) != 0)
                strip.push_back(triangles[t]);
        }
        strip.push_back(triangles[t]);
        strip.push_back(triangles[t + 1]);
        strip.push_back(triangles[t + 2]);
    }
}
