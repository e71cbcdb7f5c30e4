/*
 * Caches laid-out text as meshes with cursor positions, so that equal requests share one result.
 * Get brings the settings to a common form, scans the list for a match and, on a miss, lays the
 * text out with NativeTextGenerator and copies its vertices, indices, bounds and cursors into a
 * new entry. Each request stamps its entry with the rendered frame, and GarbageCollect drops
 * entries by that stamp. Flush destroys entries at once, while RetireAll parks them until the next
 * collection. Offset and cursor queries read the stored results without a new layout.
 */
#include "Runtime/TextRendering/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "Runtime/Utilities/LogAssert.h"

namespace TextRenderingPrivate
{
namespace
{
typedef dynamic_array<TextMeshGenerator*> Generators;
Generators* s_Generators = nullptr;
// Out of the cache, alive until the frame that may still hold them is over.
Generators* s_Retired = nullptr;

// Empties the list but keeps the list object for reuse. Null is accepted because collecting and
// flushing can come before StaticInitialize.
void DestroyAll(Generators* generators)
{
    if (generators == nullptr)
        return;
    for (size_t i = generators->size(); i-- > 0;)
        ORLIM_DELETE((*generators)[i], kMemUtility);
    generators->clear();
}

// By instance ID: a destroyed default font is found again, never dangling.
PPtr<Font> gGeneratorDefaultFont;
// Keeps a failed lookup from being repeated; Flush and RetireAll clear it to allow another try.
bool gGeneratorDefaultFontLookedUp = false;

// Anchors run row by row, three to a row, so the implied alignment is the anchor's column: anchor
// 5 gives 2.
const int kTextAnchorToAlignment[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
const int kGeneratorMeshHideFlags = 61;
const uint32_t kGeneratorMeshChannels = 0xd; // position, colour, first texture coordinate
// Material 0's indices stay on the stack up to this many bytes, alignment slack included.
const size_t kStackIndexBytes = 1999;
const size_t kIndexAlignment = 16;

// Without a time manager each stamp is 0, so entries do not age.
int RenderedFrameCount()
{
    const TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
    return time != nullptr ? time->GetRenderFrameCount() : 0;
}

// Creates the lists on demand, so Get also works ahead of an explicit StaticInitialize.
Generators& TheGenerators()
{
    if (s_Generators == nullptr)
        TextMeshGenerator::StaticInitialize();
    return *s_Generators;
}

// One missing-resource message per flush: the GUI asks for text every frame.
Font* GeneratorDefaultFont()
{
    Font* font = gGeneratorDefaultFont;
    if (font == nullptr && !gGeneratorDefaultFontLookedUp && AreResourcesInitialized())
    {
        // Set only once resources are ready, so an earlier request does not use up the one
        // attempt.
        gGeneratorDefaultFontLookedUp = true;
        font = GetBuiltinResourceManager().GetResource<Font>("Arial.ttf");
        gGeneratorDefaultFont = font;
    }
    return font;
}

// Converting a float outside int's range is undefined, so NaN becomes 0 and the rest is clamped
// before the cast. The fraction is cut: 4.9 gives 4.
int ClampedTabSize(float tabSize)
{
    if (!(tabSize == tabSize))
        return 0;
    return int(std::clamp(tabSize, -1.0e6f, 1.0e6f));
}

// Rounds halves up for negative values too: 2.5 gives 3 and -2.5 gives -2.
float RoundToPixel(float v)
{
    return std::floor(v + 0.5f);
}
}

void TextMeshGenerator::StaticInitialize()
{
    if (s_Generators == nullptr)
        s_Generators = ORLIM_NEW(Generators, kMemUtility)(kMemUtility);
    if (s_Retired == nullptr)
        s_Retired = ORLIM_NEW(Generators, kMemUtility)(kMemUtility);
}

// Flush has to come first: the lists hold plain pointers, so deleting a list would not destroy its
// generators.
void TextMeshGenerator::StaticDestroy()
{
    if (s_Generators == nullptr)
        return;
    Flush();
    ORLIM_DELETE(s_Generators, kMemUtility);
    ORLIM_DELETE(s_Retired, kMemUtility);
}

// Counts the entries a lookup can find; retired ones are not included.
size_t TextMeshGenerator::GetGeneratorCount()
{
    return s_Generators != nullptr ? s_Generators->size() : 0;
}

// Stores the key only; the mesh and cursors come from Generate, which Get calls next. The text is
// copied because the entry outlives the caller's string.
TextMeshGenerator::TextMeshGenerator(const UTF16String& text, int fontInstanceID, int anchor, int alignment, float wrapWidth,
                                     float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                     int fontSize, int fontStyle)
    : m_Mesh(nullptr)
    , m_FontInstanceID(fontInstanceID)
    , m_Bounds(0, 0, 0, 0)
    , m_Anchor(anchor)
    , m_PixelCorrect(pixelCorrect)
    , m_WrapWidth(wrapWidth)
    , m_Alignment(alignment)
    , m_LineSpacing(lineSpacing)
    , m_TabSize(tabSize)
    , m_RichText(richText)
    , m_FontSize(fontSize)
    , m_FontStyle(fontStyle)
    , m_Color(color)
    , m_CursorPositions(kMemUtility)
    , m_LastUsedFrame(0)
{
    m_Text.CopyString(text);
}

// The mesh belongs to the generator, so a pointer from GetMesh ends with it. A caller that needs
// the mesh longer has to copy it, as TextMesh does.
TextMeshGenerator::~TextMeshGenerator()
{
    if (m_Mesh != nullptr)
        DestroySingleObject(m_Mesh);
}

bool TextMeshGenerator::Matches(const UTF16String& text, int fontInstanceID, int anchor, int alignment, float wrapWidth, float tabSize,
                                float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize,
                                int fontStyle) const
{
    // Cheap keys first; the text last, in one comparison.
    if (m_FontInstanceID != fontInstanceID || m_WrapWidth != wrapWidth || m_TabSize != tabSize || m_LineSpacing != lineSpacing ||
        m_Text.length != text.length || m_FontSize != fontSize || m_FontStyle != fontStyle || m_RichText != richText ||
        m_PixelCorrect != pixelCorrect || m_Color != color)
        return false;
    // The wildcard anchor skips the alignment as well, so an entry with any placement can match.
    if (anchor != kAnyTextAnchor && (m_Anchor != anchor || m_Alignment != alignment))
        return false;
    // The lengths are already known to be equal, so one byte count fits both buffers. Empty text
    // is settled without memcmp, which must not be given a null pointer even for zero bytes.
    return text.length == 0 || std::memcmp(m_Text.text, text.text, size_t(text.length) * sizeof(uint16_t)) == 0;
}

// Settings are normalised before the lookup so that requests with the same outcome share an entry:
// a null font becomes the default one, and size and style become 0 for a font that is not dynamic.
// The returned reference stays owned by the cache.
TextMeshGenerator& TextMeshGenerator::Get(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                          float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize,
                                          int fontStyle)
{
    if (font == nullptr)
        font = GeneratorDefaultFont();
    // Held back until a miss is certain, so a repeated request that hits the cache does not warn
    // again.
    bool warnOverrides = false;
    if (font != nullptr && !font->IsDynamic())
    {
        warnOverrides = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    // An anchor outside 0 to 8, the wildcard included, leaves the alignment as passed, since the
    // table has no row for it.
    if (alignment == kAlignmentFromAnchor && anchor >= 0 && anchor <= 8)
        alignment = kTextAnchorToAlignment[anchor];
    // ID 0 stands for no font, and ResolveFont turns it back into null.
    const int fontInstanceID = font != nullptr ? font->GetInstanceID() : 0;

    const int frame = RenderedFrameCount();
    Generators& generators = TheGenerators();
    for (TextMeshGenerator* generator : generators)
    {
        if (generator->Matches(text, fontInstanceID, anchor, alignment, wrapWidth, tabSize, lineSpacing, richText, pixelCorrect, color,
                               fontSize, fontStyle))
        {
            generator->m_LastUsedFrame = frame;
            return *generator;
        }
    }

    if (warnOverrides)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    // The wildcard has a meaning only in a lookup; a new entry needs a real anchor and gets 0.
    TextMeshGenerator* generator = ORLIM_NEW(TextMeshGenerator, kMemUtility)(text, fontInstanceID, anchor == kAnyTextAnchor ? 0 : anchor,
                                                                             alignment, wrapWidth, tabSize, lineSpacing, richText,
                                                                             pixelCorrect, color, fontSize, fontStyle);
    // The layout can set off a font atlas rebuild, which retires what is in the list. The new
    // entry joins only afterwards, so it is not retired along with the stale ones.
    generator->Generate();
    generator->m_LastUsedFrame = frame;
    generators.push_back(generator);
    return *generator;
}

// Resolved from the ID at each use, so a font destroyed since gives null and the callers take
// their path without a font.
Font* TextMeshGenerator::ResolveFont() const
{
    return m_FontInstanceID != 0 ? static_cast<Font*>(PPtr<Font>(m_FontInstanceID)) : nullptr;
}

void TextMeshGenerator::Generate()
{
    // Declared before the layout, which views it for material 0's indices.
    alignas(kIndexAlignment) uint8_t stackIndices[kStackIndexBytes - kIndexAlignment + 1];
    dynamic_array<UI::UIVertex> vertices(kMemTempAlloc);
    // Four vertices per character plus one spare quad: a text of length 10 gets (10 + 1) * 4 = 44
    // slots.
    vertices.resize_uninitialized((size_t(m_Text.length) + 1) * 4);
    Font* font = ResolveFont();
    if (font == nullptr)
    {
        // Without a font nothing is drawn: an empty mesh, every cursor at the origin.
        if (m_Mesh == nullptr)
        {
            m_Mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Mesh->Reset();
            m_Mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            m_Mesh->SetHideFlags(kGeneratorMeshHideFlags);
            m_Mesh->SetBufferLabel(kGfxBufferLabelInternal);
        }
        // One cursor more than there are characters, for the position after the last: a text of
        // length 3 gets four.
        m_CursorPositions.resize_initialized(size_t(std::min(m_Text.length, int(kMaxTextMeshCharacters))) + 1, Vector2f(0, 0));
        m_Bounds = Rectf(0, 0, 0, 0);
        return;
    }

    NativeTextGenerator layout(m_Text, *font, m_Color, m_FontSize, 1.0f, Vector2f(m_WrapWidth, FLT_MAX), m_RichText, m_FontStyle,
                               m_LineSpacing, m_Alignment, ClampedTabSize(m_TabSize), m_PixelCorrect, 1.0f, true, false, vertices);
    layout.Setup();

    // Material 0 gets all its indices without touching the heap for short strings.
    const size_t indexBytes = size_t(layout.GetMaxCharacters()) * 6 * sizeof(uint16_t);
    uint8_t* heapIndices = nullptr;
    uint16_t* indexStorage = reinterpret_cast<uint16_t*>(stackIndices);
    // Each character takes 6 indices of 2 bytes. The stack array has 1999 - 16 + 1 = 1984 bytes,
    // so 165 characters (1980 bytes) fit, while 166 (1992 bytes) go to the heap.
    if (indexBytes + kIndexAlignment - 1 > kStackIndexBytes)
    {
        heapIndices = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, indexBytes, kIndexAlignment));
        indexStorage = reinterpret_cast<uint16_t*>(heapIndices);
    }
    dynamic_array<uint16_t>& first = layout.GetIndexList(0);
    // The list borrows the storage at full capacity and is then set to length zero, so the layout
    // appends from its start.
    first.assign_external(indexStorage, indexStorage + layout.GetMaxCharacters() * 6);
    first.resize_uninitialized(0);

    layout.ProcessString();
    // Has to precede SetMeshData, which builds the mesh bounds from m_Bounds.
    m_Bounds = layout.GetBounds();
    SetMeshData(layout, vertices);

    // A list that outgrew its storage moved to the heap and frees itself; the storage goes now.
    if (heapIndices != nullptr)
        ORLIM_FREE(kMemTempAlloc, heapIndices);
}

void TextMeshGenerator::SetMeshData(const NativeTextGenerator& layout, const dynamic_array<UI::UIVertex>& vertices)
{
    if (m_Mesh != nullptr)
        m_Mesh->Clear(true);
    else
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Mesh->Reset();
        m_Mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Mesh->SetHideFlags(kGeneratorMeshHideFlags);
        m_Mesh->SetBufferLabel(kGfxBufferLabelInternal);
    }

    // Slots past the laid-out characters are referenced by no index that 16 bits can hold.
    const uint32_t count = uint32_t(std::min<size_t>(vertices.size(), (size_t(layout.GetMaxCharacters()) + 1) * 4));
    // Sizing comes before the channel pointers are taken, since they point into the sized vertex
    // buffer.
    m_Mesh->ResizeVertices(count, kGeneratorMeshChannels);
    // The colours are copied below without conversion, so the mesh has to know which byte order
    // the layout wrote.
    m_Mesh->SetVertexColorsSwizzled(layout.UsesSwizzledColors());
    VertexData& data = m_Mesh->GetVertexDataWritable();
    uint8_t* positions = data.GetChannelDataPtr(kShaderChannelVertex);
    uint8_t* colors = data.GetChannelDataPtr(kShaderChannelColor);
    uint8_t* uvs = data.GetChannelDataPtr(kShaderChannelTexCoord0);
    // Each channel advances by its own stride, which need not equal the size of its value when
    // channels are interleaved.
    const uint32_t positionStride = data.GetChannelStride(kShaderChannelVertex);
    const uint32_t colorStride = data.GetChannelStride(kShaderChannelColor);
    const uint32_t uvStride = data.GetChannelStride(kShaderChannelTexCoord0);
    if (positions != nullptr && colors != nullptr && uvs != nullptr)
        for (uint32_t i = 0; i < count; ++i)
        {
            const UI::UIVertex& v = vertices[i];
            std::memcpy(positions + size_t(i) * positionStride, &v.position, sizeof(v.position));
            std::memcpy(colors + size_t(i) * colorStride, &v.color, sizeof(v.color));
            std::memcpy(uvs + size_t(i) * uvStride, &v.uv0, sizeof(v.uv0));
        }

    // One submesh per material. An empty index list still keeps its submesh, so submesh numbers go
    // on matching material numbers.
    m_Mesh->SetSubMeshCount(size_t(layout.GetMaterialCount()), false);
    for (int material = 0; material < layout.GetMaterialCount(); ++material)
    {
        const dynamic_array<uint16_t>& list = layout.GetIndexList(material);
        if (!list.empty())
            m_Mesh->SetIndicesComplex(list.data(), list.size(), size_t(material), kPrimitiveTriangles,
                                      kSetIndicesSource16Bit | kSetIndicesKeepBounds);
    }

    const Rectf& b = m_Bounds;
    // The box takes a centre and half sizes: x 2, y 0, width 10 and height 4 give centre (7, 2, 0)
    // and extents (5, 2, 0).
    AABB bounds(Vector3f((b.x + (b.x + b.width)) / 2, (b.y + (b.y + b.height)) / 2, 0), Vector3f(b.width / 2, b.height / 2, 0));
    m_Mesh->SetBounds(bounds);
    // The vertices were written straight into the buffer, so the mesh must be told which channels
    // changed.
    m_Mesh->SetChannelsDirty(kGeneratorMeshChannels, true);

    const dynamic_array<Vector2f>& cursors = layout.GetCursorPositions();
    // Copied because the layout object ends with Generate.
    m_CursorPositions.assign(cursors.begin(), cursors.end());
}

// The anchor's column picks x and its row picks y. The text's width plays no part: in a rect at x
// 0 and 100 wide, anchor 1 gives 50, the centre line. The height does: in a rect at y 0 and 60
// high, text 20 high gets y 20 for anchors 3 to 5.
Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    const float h = m_Bounds.height;
    float x, y;
    switch (m_Anchor)
    {
        case 0: case 3: case 6: x = rect.x; break;
        case 1: case 4: case 7: x = rect.x + rect.width / 2; break;
        case 2: case 5: case 8: x = rect.x + rect.width; break;
        default: return Vector2f(0, 0);
    }
    if (m_Anchor <= 2)
        y = rect.y;
    else if (m_Anchor <= 5)
        y = rect.y + (rect.height - h) / 2;
    else
        y = rect.y + rect.height - h;
    if (m_PixelCorrect)
        return Vector2f(RoundToPixel(x), RoundToPixel(y));
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int index) const
{
    int i = index < 0 ? 0 : std::min(index, m_Text.length);
    // A quad whose vertices pass the 16-bit range has no cursor of its own: index 16382 gives
    // 65532 and stays, 16383 gives 65536 and is replaced. The 64-bit product cannot overflow.
    if (int64_t(i) * 4 + 4 > 65535)
        i = kMaxTextMeshCharacters;
    if (m_CursorPositions.empty())
        return GetTextOffset(rect);
    // The layout may hold fewer cursors than the text has characters, so a later index takes the
    // last one.
    i = std::min(i, int(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    return Vector2f(m_CursorPositions[i].x + offset.x, m_CursorPositions[i].y + offset.y);
}

// Moves the point into layout coordinates, the reverse of what GetCursorPosition does, and then
// searches by halves. This relies on the cursors being ordered line by line and by x within a
// line.
int TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f p(point.x - offset.x, point.y - offset.y);
    const int n = int(m_CursorPositions.size());

    float lh = 0.0f;
    if (const Font* font = ResolveFont())
    {
        // The font's line spacing belongs to its own size, so an override scales it: spacing 12 at
        // size 10 becomes 24 at size 20.
        lh = (m_FontSize != 0 && font->GetFontSize() != 0) ? float(m_FontSize) * font->GetLineSpacing() / float(font->GetFontSize())
                                                          : font->GetLineSpacing();
        if (m_PixelCorrect)
            lh = RoundToPixel(lh);
    }

    int lo = 0, hi = n - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) >> 1;
        const Vector2f& c = m_CursorPositions[mid];
        // A line owns the heights from its cursor's y up to, but not including, y plus the line
        // height.
        if (p.y - lh >= c.y)
            lo = mid + 1;
        else if (c.y > p.y)
            hi = mid - 1;
        else
        {
            // Midpoints between neighbours on the same line decide: with cursors at x 10, 20 and
            // 32, the middle one owns 15 to 26. A neighbour on another line is replaced by a far
            // x, so the ends of a line also catch points well outside the text.
            const Vector2f& next = m_CursorPositions[mid + 1 < n ? mid + 1 : mid];
            const float nextX = next.y == c.y ? next.x : 10000.0f;
            if (p.x > (c.x + nextX) / 2)
            {
                lo = mid + 1;
                continue;
            }
            const Vector2f& previous = m_CursorPositions[mid > 0 ? mid - 1 : 0];
            const float previousX = previous.y == c.y ? previous.x : -10000.0f;
            if ((c.x + previousX) / 2 > p.x)
                hi = mid - 1;
            else
                return mid;
        }
    }
    // No cursor owned the point, so the last one before it is used. Index 0 covers a point ahead
    // of the first cursor and an empty list.
    return hi < 0 ? 0 : hi;
}

void TextMeshGenerator::GarbageCollect()
{
    DestroyAll(s_Retired);
    if (s_Generators == nullptr)
        return;
    const int frame = RenderedFrameCount();
    Generators& generators = *s_Generators;
    // From the back, so that removing keeps the order of the others.
    for (size_t i = generators.size(); i-- > 0;)
    {
        // An entry last used in frame 10 survives collections up to frame 15 and goes in frame 16.
        if (frame - generators[i]->m_LastUsedFrame >= kTextMeshGeneratorFramesToLive)
        {
            ORLIM_DELETE(generators[i], kMemUtility);
            generators.erase(generators.begin() + i);
        }
    }
}

// Destroys retired and live entries immediately, so no reference from Get may be used afterwards.
void TextMeshGenerator::Flush()
{
    gGeneratorDefaultFontLookedUp = false;
    DestroyAll(s_Retired);
    DestroyAll(s_Generators);
}

void TextMeshGenerator::RetireAll()
{
    gGeneratorDefaultFontLookedUp = false;
    if (s_Generators == nullptr)
        return;
    // StaticInitialize makes both lists together, so this one exists whenever the live list does.
    Generators& retired = *s_Retired;
    for (TextMeshGenerator* generator : *s_Generators)
        retired.push_back(generator);
    // Only the pointers are dropped here; clearing right after the move leaves each generator with
    // a single owning list.
    s_Generators->clear();
}
}
