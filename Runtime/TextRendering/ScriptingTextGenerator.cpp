/*
 * Converts UTF-8 text into vertices, character records and line records for scripts by running
 * NativeTextGenerator one or more times. GetStringRenderInfo scales the sizes and limits, searches
 * for a best-fit size if asked, and then moves the kept layout into the rectangle by anchor and
 * pivot. All tries write into the same vertex array, so the layout made last has to be the one
 * whose results are read. The records are usable only once valid is true, which is set as the
 * final step.
 */
#include "Runtime/TextRendering/ScriptingTextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <optional>
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/UTF8.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace TextRenderingPrivate
{
namespace
{
const int kMaxBestFitFontSize = 1000;

// Rounds down, also below zero: -2.5 gives -3. NaN gives 0 and values beyond int stop at its
// limits.
int FloorToIntClamped(double v)
{
    if (!(v == v))
        return 0;
    v = std::floor(v);
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

int BestFitSize(int size, float scale)
{
    // Scaled sizes are rounded down and capped: 15 at 1.5 is 22.5 and gives 22. The cap also holds
    // without best fit.
    return std::min(kMaxBestFitFontSize, FloorToIntClamped(double(size) * scale));
}

// Every byte of the text, zero characters included.
void ToUTF16(const std::string& text, UTF16String& out)
{
    // The upper limit keeps the doubled size below within an int. In both cases out stays as it
    // was passed in.
    if (text.empty() || text.size() > size_t(INT_MAX / 2))
        return;
    // UTF-8 never yields more UTF-16 units than it has bytes (four bytes make two units), so two
    // bytes per input byte are enough.
    uint16_t* buffer = AllocateUTF16Memory(int(text.size()) * 2);
    int units = 0;
    if (!ConvertUTF8toUTF16(text.data(), int(text.size()), reinterpret_cast<UTF16*>(buffer), units))
        units = 0;
    // The buffer goes to out even after a failed conversion, then with 0 units; nothing here frees
    // it.
    out.TakeOverPreAllocatedUTF16Bytes(buffer, units);
}

// Anchors count row by row in threes, so 1, 4 and 7 are the centre column and 2, 5 and 8 the right
// one. Other values are left-aligned.
int AlignmentOfAnchor(int anchor)
{
    if (anchor == 1 || anchor == 4 || anchor == 7)
        return 1;
    if (anchor == 2 || anchor == 5 || anchor == 8)
        return 2;
    return 0;
}

// The layout of one size; whether it fitted.
bool LayOutAndFit(NativeTextGenerator& layout)
{
    const bool firstLineFits = layout.Setup();
    // Runs even when the first line is too tall, because the caller reads the last layout whether
    // or not it fitted.
    const bool allFit = layout.ProcessString();
    return firstLineFits && allFit;
}
}

ScriptingTextGenerator::ScriptingTextGenerator()
    : vertices(kMemUtility)
    , characters(kMemUtility)
    , lines(kMemUtility)
    , valid(false)
    , rectExtents(0, 0)
    , vertexCount(0)
    , fontSizeUsedForBestFit(0)
{
}

// Makes room for count characters plus the end slot. Only added vertices get the defaults, since
// the layout writes just some of the fields and the rest must hold something defined.
void ScriptingTextGenerator::InitVerts(int count)
{
    const size_t wanted = size_t(std::max(count, 0)) * 4 + 4;
    const size_t had = vertices.size();
    if (wanted > vertices.capacity())
        vertices.reserve(wanted);
    vertices.resize_uninitialized(wanted);
    for (size_t i = had; i < wanted; ++i)
        vertices[i] = UI::DefaultUIVertex();
}

// The entries are left uninitialised, so the caller has to fill each one.
void ScriptingTextGenerator::InitCharAndLineInfo(int lineCount, int characterCount)
{
    lines.resize_uninitialized(size_t(std::max(lineCount, 0)));
    characters.resize_uninitialized(size_t(std::max(characterCount, 0)));
}

// Centred lines lie around x = 0 and right-aligned lines end there, so they move by half or all of
// the width. For a rectangle of 200 by 100, anchor 4, pivot (0.5, 0.5) and 60 of spare height, x
// is 100 - 100 = 0 and y is 30 - 50 = -20.
Vector2f ScriptingTextGenerator::GetTextOffset(const Vector2f& rectSize, float verticalRoom, int anchor, const Vector2f& pivot, bool pixelCorrect)
{
    auto round = [pixelCorrect](float v) { return pixelCorrect ? std::floor(v + 0.5f) : v; };
    float x = 0, y = 0;
    if (anchor == 1 || anchor == 4 || anchor == 7)
        x = round(0.5f * rectSize.x);
    else if (anchor == 2 || anchor == 5 || anchor == 8)
        x = round(rectSize.x);
    if (anchor >= 6 && anchor <= 8)
        y = round(verticalRoom);
    else if (anchor >= 3 && anchor <= 5)
        y = round(verticalRoom * 0.5f);
    return Vector2f(x - rectSize.x * pivot.x, y - (1.0f - pivot.y) * rectSize.y);
}

void ScriptingTextGenerator::GetStringRenderInfo(ScriptingTextGenerator& g, const std::string& text, Font* font, ColorRGBA32 color,
                                                 int fontSize, float scaleFactor, float lineSpacing, int fontStyle, bool richText,
                                                 bool bestFit, int minSize, int maxSize, int verticalMode, int horizontalMode,
                                                 bool fitRectToText, int anchor, const Vector2f& rectSize, const Vector2f& pivot,
                                                 bool convertColors, bool allowVerticalOverflow)
{
    // Best fit lays out the font again and again: its rebuilt callback waits for the last.
    const TextureRebuiltCallbackHold hold;
    g.valid = false;
    if (font == nullptr)
        return;
    const int alignment = AlignmentOfAnchor(anchor);
    // The small margin absorbs rounding, so text that exactly fills the rectangle does not wrap or
    // fail.
    Vector2f e(rectSize.x * scaleFactor + 0.0001f, rectSize.y * scaleFactor + 0.0001f);
    Vector2f extents = e;
    if (horizontalMode == kHorizontalOverflow)
        extents.x = FLT_MAX;
    if (verticalMode == kVerticalOverflow)
        extents.y = FLT_MAX;

    int s = BestFitSize(fontSize, scaleFactor);
    const int smin = BestFitSize(minSize, scaleFactor);
    const int smax = BestFitSize(std::max(minSize, maxSize), scaleFactor);

    // The byte count is at least the number of UTF-16 units, so the array is large enough before
    // the text is converted.
    g.InitVerts(int(std::min<size_t>(text.size(), size_t(INT_MAX / 8))));
    UTF16String text16;
    ToUTF16(text, text16);
    if (bestFit)
        s = std::max(std::min(s, smax), smin);

    // The starting size stays the reference for all tries, so tag sizes scale along: trying 30
    // from 20 gives a factor of 1.5, and a tag of 10 becomes 15 at scale 1.
    const int s0 = s;
    std::optional<NativeTextGenerator> layout;
    auto layOut = [&](int size) {
        const float sizeScale = s0 != 0 ? float(size) / float(s0) : 1.0f;
        // emplace destroys the previous layout before building the next, so one generator at a
        // time uses the shared vertices.
        layout.emplace(text16, *font, color, s0, scaleFactor, extents, richText, fontStyle, lineSpacing, alignment, 4, true, sizeScale,
                       convertColors, allowVerticalOverflow, g.vertices);
        return LayOutAndFit(*layout);
    };

    int kept = s;
    if (!bestFit)
        layOut(s);
    else
    {
        // Binary search of the largest size that fits; the last layout made is the one kept.
        int lo = smin, hi = smax, current = s, best = s;
        bool done = false;
        for (;;)
        {
            // With limits 10 and 40, a start of 20 and 25 as the largest fit, the tries are 20,
            // 30, 25, 27 and 26, and then 25 again.
            const bool fits = layOut(current);
            if (done)
                break;
            if (fits)
            {
                best = current;
                lo = current;
            }
            else
                hi = current - 1;
            // Reached when the size just refused was the lower limit itself; the range collapses
            // to one size so that the loop ends.
            if (hi < lo)
                hi = lo = smin;
            // Rounding up matters: with lo 25 and hi 26, rounding down would try 25 forever.
            const int step = int(std::ceil((double(hi) - double(lo)) / 2.0));
            if (hi == lo)
            {
                current = best;
                // One more pass lays out the best size again, because the last try may have been a
                // larger one that failed.
                done = true;
            }
            else
                current = lo + step;
        }
        kept = current;
    }

    g.fontSizeUsedForBestFit = kept;
    // When a line is taller than the room, middle and lower anchors become the upper one of the
    // same column: 7 gives (7 - 3) % 3 = 1.
    if (layout->GetCurrentLineHeight() > extents.y && anchor >= 3 && anchor <= 8)
        anchor = (anchor - 3) % 3;
    const float th = layout->GetTotalHeight();
    float tw = std::floor(layout->GetMaxLineWidth() + 0.5f);
    if (alignment == 2)
        tw = std::fabs(tw);
    if (fitRectToText)
    {
        if (verticalMode == kVerticalOverflow)
            e.y = th;
        if (horizontalMode == kHorizontalOverflow)
            e.x = tw;
    }
    g.rectExtents = e;

    // The spare height is negative when the text is taller than the rectangle, so a middle anchor
    // lets it stick out evenly above and below.
    const Vector2f offset = GetTextOffset(e, e.y - th, anchor, pivot, true);
    for (UI::UIVertex& v : g.vertices)
    {
        v.position.x += offset.x;
        // Layout y grows downwards and the result's y upwards, so the sign changes after the
        // offset is added. The cursors below need the same treatment.
        v.position.y = -(v.position.y + offset.y);
    }

    const dynamic_array<int>& lineStarts = layout->GetLineStarts();
    const dynamic_array<float>& lineHeights = layout->GetLineHeights();
    const dynamic_array<Vector2f>& cursors = layout->GetCursorPositions();
    const dynamic_array<float>& advances = layout->GetAdvances();
    // One character record more than there are characters, for the cursor at the end of the text.
    g.InitCharAndLineInfo(int(lineStarts.size()), layout->GetMaxCharacters() + 1);
    for (size_t i = 0; i < g.characters.size(); ++i)
    {
        g.characters[i].cursorPosition = Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y));
        g.characters[i].advance = advances[i];
    }
    for (size_t i = 0; i < g.lines.size(); ++i)
    {
        g.lines[i].startCharacter = lineStarts[i];
        // Heights lose their fraction: 18.9 is stored as 18.
        g.lines[i].height = FloorToIntClamped(std::trunc(double(lineHeights[i])));
    }
    g.vertexCount = layout->GetVertexCountWritten();
    // Slots the layout never reached, as after a cut, are trimmed off.
    g.vertices.resize_uninitialized(size_t(g.vertexCount));
    g.valid = true;
}
}
