/*
 * Turns a texture, a tint and four border widths into a small vertex grid and draws it as a flat
 * rectangle. An element's path starts in RenderGUIElement, which rebuilds the property sheet when
 * the texture's size or mip limit has changed and loads a pixel matrix, then goes on to the member
 * DrawGUITexture, which fills a dynamic vertex chunk and draws it with the shader's passes. The
 * free DrawGUITexture functions share the grid code for top-down rectangles but draw through a
 * Material. Both paths rely on one shader and material pair kept up to date by GetGUI2DMaterial,
 * so that call comes before the shader reference is read.
 */
#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(GUITexture, false)

using Orlim::Material;

namespace
{
    const int kGUIHideFlags = 61;
    const uint32_t kGUIVertexChannels = 13; // position, colour, first texture coordinate
    // Position, colour and texture coordinate take 12 + 4 + 8 bytes. The size is passed to
    // GetChunk as the vertex stride, so padding or a new field would break the match with the
    // channels above.
    static_assert(sizeof(GUIVertex) == 24, "GUI vertex");

    // Held by instance ID: a test or a shutdown that destroys them leaves nothing dangling.
    PPtr<Material> gGUI2DMaterial;
    // Kept beside the material so that GetGUI2DMaterial can notice when the shader alone has gone.
    PPtr<Shader> gGUI2DShader;

    const Techne::FastPropertyName& GUIMainTexName()
    {
        static const Techne::FastPropertyName s_Name("_MainTex");
        return s_Name;
    }

    // The shared index list of the nine cells, filled once during static initialisation. Vertices
    // are numbered four to a row, so the cell at row 1, column 2 starts at vertex 6 and yields 6,
    // 10, 7 and 7, 10, 11. Nine cells of six indices fill the 54 entries exactly.
    struct GUIGridIndices
    {
        uint16_t values[kGUIGridIndexCount];
        GUIGridIndices()
        {
            int n = 0;
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                {
                    const uint16_t a = uint16_t(row * 4 + column);
                    const uint16_t cell[6] = {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)};
                    for (uint16_t index : cell)
                        values[n++] = index;
                }
        }
    };
    const GUIGridIndices kGUIGridIndices;

    // Halves round upwards on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2.
    float NearestPixel(float a) { return std::floor(a + 0.5f); }
    // Zero passes as well, so a data size that has not been recorded yet asks for no correction.
    bool IsPowerOfTwo(int n) { return (n & (n - 1)) == 0; }

    // A texture without mip maps reports 0 whatever the global limit is, so a change of that limit
    // does not make its sheet stale.
    int MipLimitSnapshot(const Texture& texture)
    {
        return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    }

    uint8_t ColorChannelByte(float c)
    {
        // Clamping comes first because converting an out-of-range float to a byte is undefined.
        // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5, stored as 128.
        return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
    }

    void StoreVertexColor(uint8_t out[4], uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        // Some devices want red and blue exchanged in vertex colours; green and alpha keep their
        // places either way.
        const bool swapped = gGraphicsCaps.needsToSwizzleVertexColors;
        out[0] = swapped ? b : r;
        out[1] = g;
        out[2] = swapped ? r : b;
        out[3] = a;
    }

    void SetGUIVertex(GUIVertex& v, float x, float y, const uint8_t color[4], float u, float t)
    {
        v.position[0] = x;
        v.position[1] = y;
        v.position[2] = 0.0f;
        std::copy(color, color + 4, v.color);
        v.uv[0] = u;
        v.uv[1] = t;
    }

    VertexDeclaration* GUIVertexDeclaration()
    {
        MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kGUIVertexChannels);
        // The result can be null when there is no default format, and callers hand it on to
        // DrawChunk unchanged.
        return format != nullptr ? format->GetVertexDeclaration(kGUIVertexChannels, nullptr) : nullptr;
    }

    // The ratio of the data size to the padded size a device without non-power-of-two
    // textures stores; (0, 0) when no correction applies.
    bool NPOTCorrection(const Texture& texture, int dataWidth, int dataHeight, float& fx, float& fy)
    {
        if (static_cast<int>(texture.GetDimension()) != 2 || (IsPowerOfTwo(dataWidth) && IsPowerOfTwo(dataHeight)) ||
            texture.IsNPOTAllowed() || static_cast<int>(texture.GetUsageMode()) == 6)
            return false;
        // Data and stored sizes are both shifted by the mip limit so that the ratio fits the level
        // in use. With a data width of 300, a stored width of 512 and a limit of 1, the ratio is
        // 150 / 256, about 0.586.
        const int shift = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        const int gw = texture.GetGLWidth() >> shift;
        const int gh = texture.GetGLHeight() >> shift;
        // A stored size shifted down to nothing takes the ratio 1 instead of dividing by zero.
        fx = gw < 1 ? 1.0f : float(texture.GetDataWidth() >> shift) / float(gw);
        fy = gh < 1 ? 1.0f : float(texture.GetDataHeight() >> shift) / float(gh);
        fx *= texture.GetUVScaleX();
        fy *= texture.GetUVScaleY();
        return true;
    }

    // Steps shared by the element's sheet and a given one; the power-of-two test uses the
    // data size handed in. Without correction the vector becomes the given default.
    void ApplyMainTexScale(Techne::PropertySheet& sheet, Texture& texture, int dataWidth, int dataHeight, float defaultX, float defaultY)
    {
        // The texture is set before the lookup, which then fetches the property whose scale is
        // written below. If the sheet has no such property or no scale vector for it, the texture
        // stays set and no scale is written.
        sheet.SetTexture(GUIMainTexName(), &texture);
        const Techne::PropertySheet::TextureProperty* property = sheet.FindTextureProperty(GUIMainTexName());
        if (property == nullptr || property->scaleOffsetValue == nullptr)
            return;
        float fx = 1.0f, fy = 1.0f;
        if (NPOTCorrection(texture, dataWidth, dataHeight, fx, fy))
        {
            // The texture environment and the scale vector receive the same factors, so both
            // describe the same used part of the padded texture.
            if (property->texEnv != nullptr)
                property->texEnv->OverrideTextureInfo(texture.GetUnscaledTextureID(), fx, fy);
            *property->scaleOffsetValue = Vector4f(fx, fy, 0, 0);
        }
        else
            *property->scaleOffsetValue = Vector4f(defaultX, defaultY, 0, 0);
    }
}

Material* GetGUI2DMaterial()
{
    // Both objects are resolved anew on each call, and the pair is reused only while both still
    // exist.
    Material* existing = static_cast<Material*>(Object::IDToPointer(gGUI2DMaterial.GetInstanceID()));
    if (existing != nullptr && Object::IDToPointer(gGUI2DShader.GetInstanceID()) != nullptr)
        return existing;
    // The built-in shader went away (its resources were unloaded): the material goes with it.
    if (existing != nullptr)
        DestroySingleObject(existing);
    // Clearing both references before the lookup means a failure leaves no half pair behind, and a
    // later call tries again.
    gGUI2DMaterial = PPtr<Material>();
    gGUI2DShader = PPtr<Shader>();
    // Before the built-in resources are up there is no shader to ask for, and callers have to cope
    // with the null result.
    Shader* shader = AreResourcesInitialized() ? GetBuiltinResourceManager().GetResource<Shader>("Internal-GUITexture.shader") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kGUIHideFlags);
    gGUI2DMaterial = material;
    gGUI2DShader = shader;
    return material;
}

const uint16_t* GetGUIGridIndices()
{
    return kGUIGridIndices.values;
}

namespace
{
    // The lines of a bordered rectangle's 4 x 4 grid: columns left to right, rows from the
    // image's bottom row up, which in a top-down rectangle is its larger y.
    struct GUIGridLines
    {
        float xs[4], us[4], ys[4], vs[4];
    };

    GUIGridLines MakeGUIGridLines(const Rectf& r, const Rectf& s, int left, int right, int top, int bottom, int tw, int th, bool topDown)
    {
        GUIGridLines grid;
        // Only the outer edges are rounded. The borders are whole numbers, so the inner lines fall
        // on whole pixels too: x 10.4, width 100 and side borders of 8 give 10, 18, 102 and 110.
        const float x0 = NearestPixel(r.x), x3 = NearestPixel(r.x + r.width);
        const float xs[4] = {x0, x0 + left, x3 - right, x3};
        // Borders are texels here, divided by the data size, so a corner cell shows its texels one
        // to one when the source is the whole texture. With 8-texel borders on a 64-texel width
        // the lines are 0, 0.125, 0.875 and 1. The divisors tw and th must not be zero.
        const float us[4] = {s.x, s.x + float(left) / tw, s.x + s.width - float(right) / tw, s.x + s.width};
        const float vs[4] = {s.y, s.y + float(bottom) / th, s.y + s.height - float(top) / th, s.y + s.height};
        std::copy(xs, xs + 4, grid.xs);
        std::copy(us, us + 4, grid.us);
        std::copy(vs, vs + 4, grid.vs);
        if (topDown)
        {
            // Row 0 remains the bottom of the image, so y falls while v rises. A rectangle at y 20
            // with height 50, bottom border 5 and top border 10 gives 70, 65, 30 and 20.
            const float yBottom = NearestPixel(r.y + r.height), yTop = NearestPixel(r.y);
            const float ys[4] = {yBottom, yBottom - bottom, yTop + top, yTop};
            std::copy(ys, ys + 4, grid.ys);
        }
        else
        {
            // With y up the same rectangle and borders give 20, 25, 60 and 70, rising together
            // with v.
            const float y0 = NearestPixel(r.y), y3 = NearestPixel(r.y + r.height);
            const float ys[4] = {y0, y0 + bottom, y3 - top, y3};
            std::copy(ys, ys + 4, grid.ys);
        }
        return grid;
    }

    void WriteGUIGrid(const GUIGridLines& grid, const uint8_t color[4], GUIVertex* vertices, uint16_t* indices)
    {
        // The row * 4 + column numbering has to match the one the index list was built with.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                SetGUIVertex(vertices[row * 4 + column], grid.xs[column], grid.ys[row], color, grid.us[column], grid.vs[row]);
        std::copy(kGUIGridIndices.values, kGUIGridIndices.values + kGUIGridIndexCount, indices);
    }
}

void FillGUITextureVBOChunk(const Rectf& r, const Rectf& s, int left, int right, int top, int bottom, const uint8_t color[4],
                            int tw, int th, GUIVertex* vertices, uint16_t* indices)
{
    // Writes the full grid even when every border is 0, so the buffers must hold 16 vertices and
    // 54 indices. Cells along a zero border then have no area.
    WriteGUIGrid(MakeGUIGridLines(r, s, left, right, top, bottom, tw, th, false), color, vertices, indices);
}

void FillGUITextureVBOChunkInverted(const Rectf& r, const Rectf& s, int left, int right, int top, int bottom, const uint8_t color[4],
                                    int tw, int th, GUIVertex* vertices, uint16_t* indices, int& vertexCount, int& indexCount)
{
    const GUIGridLines grid = MakeGUIGridLines(r, s, left, right, top, bottom, tw, th, true);
    // Without borders the outer cells would have no area, so the four corners of the grid are
    // enough.
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        SetGUIVertex(vertices[0], grid.xs[0], grid.ys[0], color, grid.us[0], grid.vs[0]);
        SetGUIVertex(vertices[1], grid.xs[3], grid.ys[0], color, grid.us[3], grid.vs[0]);
        SetGUIVertex(vertices[2], grid.xs[0], grid.ys[3], color, grid.us[0], grid.vs[3]);
        SetGUIVertex(vertices[3], grid.xs[3], grid.ys[3], color, grid.us[3], grid.vs[3]);
        // Wound in the same order as a grid cell, with 2 and 3 standing for the upper row.
        const uint16_t corners[6] = {0, 2, 1, 1, 2, 3};
        std::copy(corners, corners + 6, indices);
        vertexCount = 4;
        indexCount = 6;
        return;
    }
    WriteGUIGrid(grid, color, vertices, indices);
    vertexCount = kGUIGridVertexCount;
    indexCount = kGUIGridIndexCount;
}

void HandleGUITextureProps(Techne::PropertySheet* sheet, Texture* texture)
{
    if (sheet == nullptr || texture == nullptr)
        return;
    // An uncorrected texture gets its own UV scale as the default here, whereas an element's sheet
    // gets 1, 1.
    ApplyMainTexScale(*sheet, *texture, texture->GetDataWidth(), texture->GetDataHeight(), texture->GetUVScaleX(), texture->GetUVScaleY());
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, Material* material)
{
    Material* guiMaterial = GetGUI2DMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    uint8_t colorBytes[4];
    StoreVertexColor(colorBytes, color.r, color.g, color.b, color.a);
    // The chunk is sized by the same all-borders-zero test that decides how much
    // FillGUITextureVBOChunkInverted writes. The two tests must stay in step, or the fill could
    // run past a four-vertex chunk.
    const bool bordered = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(sizeof(GUIVertex), bordered ? kGUIGridVertexCount : 4, bordered ? kGUIGridIndexCount : 6, kPrimitiveTriangles,
                      &vertices, &indices))
        return;
    int vertexCount = 0, indexCount = 0;
    FillGUITextureVBOChunkInverted(screenRect, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, colorBytes,
                                   texture->GetDataWidth(), texture->GetDataHeight(), static_cast<GUIVertex*>(vertices),
                                   static_cast<uint16_t*>(indices), vertexCount, indexCount);
    // The chunk is released with the counts really written, before any pass draws from it and
    // before the return below, so no path leaves it open.
    vbo.ReleaseChunk(vertexCount, indexCount);

    Material* drawn = material != nullptr ? material : guiMaterial;
    if (drawn == nullptr)
        return;
    // This writes to the material's own properties and is not undone, so a material passed in by
    // the caller still holds this texture after the draw.
    HandleGUITextureProps(&drawn->GetWritableProperties(), texture);
    VertexDeclaration* declaration = GUIVertexDeclaration();
    for (int i = 0; i < drawn->GetPassCount(); ++i)
    {
        device.AddSetPassStat();
        // A pass that yields no channel assignment is skipped, and the remaining passes still run.
        if (const ChannelAssigns* channels = drawn->SetPass(i, *Techne::g_SharedPassContext))
            vbo.DrawChunk(*channels, declaration);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    ColorRGBA32 color, Material* material)
{
    // The source rectangle 0, 0, 1, 1 selects the whole texture.
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, color, material);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, material);
}

// The recorded data size starts at 0, so a texture that arrives through loading instead of
// SetTexture differs from it on the first render and gets its sheet rebuilt there.
GUITexture::GUITexture(MemLabelId label, ObjectCreationMode mode)
    : GUIElement(label, mode)
    , m_LeftBorder(0)
    , m_RightBorder(0)
    , m_TopBorder(0)
    , m_BottomBorder(0)
    , m_Color(0.5f, 0.5f, 0.5f, 0.5f)
    , m_PixelInset(0, 0, 0, 0)
    , m_Sheet(nullptr)
    , m_LastDataWidth(0)
    , m_LastDataHeight(0)
    , m_LastMipLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    // The element holds its own reference to the sheet and gives it up here.
    ReleaseSheet();
}

void GUITexture::ReleaseSheet()
{
    if (m_Sheet != nullptr)
        m_Sheet->Release();
    // Clearing the pointer makes a repeated call harmless, since both BuildSheet and the
    // destructor come through here.
    m_Sheet = nullptr;
}

void GUITexture::MainThreadCleanup()
{
    // The sheet is cleaned up but not released; the pointer stays until ReleaseSheet runs.
    if (m_Sheet != nullptr)
        m_Sheet->MainThreadCleanup();
    Super::MainThreadCleanup();
}

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0, 0, 0, 0);
    // The texture reference and the sheet are left as they are; only the tint, inset and borders
    // return to their defaults.
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs after the base class has finished. On a newly loaded element the recorded size is still
    // 0, so this sheet carries no size correction until RenderGUIElement records the real size.
    BuildSheet();
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The names and their order shape the stored data, so changing them affects what existing data
    // loads into. The sheet and the recorded sizes are not stored, because they are derived from
    // the texture.
    transfer.Transfer(m_Texture, "m_Texture", 2048);
    transfer.Transfer(m_Color, "m_Color", 2048);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(GUITexture)

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    if (texture != nullptr)
    {
        // The size is recorded before BuildSheet because that method tests the recorded values,
        // not the texture's current ones. It also spares the next render a second rebuild.
        m_LastDataWidth = texture->GetDataWidth();
        m_LastDataHeight = texture->GetDataHeight();
        m_LastMipLimit = MipLimitSnapshot(*texture);
    }
    else
        m_LastMipLimit = Texture::GetMasterTextureLimit();
    BuildSheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    // The tint is not part of the sheet: it is packed into the vertex colours at each draw.
    m_Color = color;
    BuildSheet();
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    // No rebuild is needed, since the borders are read when the mesh is filled at the next draw.
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    // Position and scale are fractions of the camera's size, with the position at the centre. The
    // inset's x and y move both edges, while its width and height move only the far ones. Position
    // 0.5, scale 0.25, camera width 800 and an inset of x 10, width 20 give 310 to 530. With scale
    // 0 the rectangle is just the inset's size.
    const float xMin = (p.x - s.x * 0.5f) * cameraRect.width + m_PixelInset.x;
    const float xMax = (p.x + s.x * 0.5f) * cameraRect.width + m_PixelInset.x + m_PixelInset.width;
    const float yMin = (p.y - s.y * 0.5f) * cameraRect.height + m_PixelInset.y;
    const float yMax = (p.y + s.y * 0.5f) * cameraRect.height + m_PixelInset.y + m_PixelInset.height;
    return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

void GUITexture::BuildSheet()
{
    // Called for its effect on gGUI2DShader, which is read two lines further down; the returned
    // material is not needed.
    GetGUI2DMaterial();
    Texture* texture = GetTexture();
    Shader* shader = gGUI2DShader;
    // Returning before the release keeps the previous sheet when there is nothing to build a new
    // one from.
    if (texture == nullptr || shader == nullptr)
        return;
    // The old sheet has to be released before the pointer is overwritten, or its reference would
    // be lost.
    ReleaseSheet();
    m_Sheet = shader->MakeProperties();
    if (m_Sheet != nullptr)
        ApplyMainTexScale(*m_Sheet, *texture, m_LastDataWidth, m_LastDataHeight, 1.0f, 1.0f);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    const int mipLimit = MipLimitSnapshot(*texture);
    // The sheet's scale depends on these three values, so it is rebuilt only when one of them has
    // moved, as when a texture is resized or the global mip limit changes.
    if (texture->GetDataWidth() != m_LastDataWidth || texture->GetDataHeight() != m_LastDataHeight || mipLimit != m_LastMipLimit)
    {
        m_LastDataWidth = texture->GetDataWidth();
        m_LastDataHeight = texture->GetDataHeight();
        m_LastMipLimit = mipLimit;
        BuildSheet();
    }
    GfxDevice& device = GetGfxDevice();
    // Must come before LoadPixelMatrix, as it takes the device's matrices as they stand, and it
    // stays in scope until the draw is done.
    DeviceMVPMatricesState savedMatrices(device);
    // The origin is 0, 0 and not the camera rectangle's own corner, which agrees with
    // GetScreenRect: it uses only the width and height.
    LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), device, true, false);
    DrawGUITexture(GetScreenRect(cameraRect));
}

void GUITexture::DrawGUITexture(const Rectf& rect)
{
    // Refreshes the shader reference first, since the shader may have been unloaded since the
    // sheet was built.
    GetGUI2DMaterial();
    Shader* shader = gGUI2DShader;
    Texture* texture = GetTexture();
    if (shader == nullptr || texture == nullptr || shader->GetParsedShader() == nullptr)
        return;
    uint8_t color[4];
    StoreVertexColor(color, ColorChannelByte(m_Color.r), ColorChannelByte(m_Color.g), ColorChannelByte(m_Color.b), ColorChannelByte(m_Color.a));
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // The size is fixed at the full grid because FillGUITextureVBOChunk writes all of it whatever
    // the borders are.
    if (!vbo.GetChunk(sizeof(GUIVertex), kGUIGridVertexCount, kGUIGridIndexCount, kPrimitiveTriangles, &vertices, &indices))
        return;
    FillGUITextureVBOChunk(rect, Rectf(0, 0, 1, 1), m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder, color,
                           texture->GetDataWidth(), texture->GetDataHeight(), static_cast<GUIVertex*>(vertices),
                           static_cast<uint16_t*>(indices));
    vbo.ReleaseChunk(kGUIGridVertexCount, kGUIGridIndexCount);

    const Techne::IntShader& parsed = *shader->GetParsedShader();
    const int active = shader->GetActiveSubShaderIndex();
    // The index is used directly on the subshader array below, so a shader without a usable
    // subshader ends here, with the chunk already released.
    if (active < 0 || active >= int(parsed.m_SubShaders.size()))
        return;
    VertexDeclaration* declaration = GUIVertexDeclaration();
    const int passCount = int(parsed.m_SubShaders[active]->m_Passes.size());
    for (int i = 0; i < passCount; ++i)
    {
        device.AddSetPassStat();
        // The sheet brings this element's texture and scale into the pass without touching the
        // shared material.
        if (const ChannelAssigns* channels = shader->SetPass(0, i, 0, m_Sheet, *Techne::g_SharedPassContext))
            vbo.DrawChunk(*channels, declaration);
    }
}

void GUITexture::CleanupClass()
{
    // Only the references are dropped here. GetGUI2DMaterial treats empty references as a first
    // use and looks the shader up again.
    gGUI2DShader = PPtr<Shader>();
    gGUI2DMaterial = PPtr<Material>();
}

void RegisterClass_GUITexture()
{
    // No initialise callback is registered, because the shader and material are made on first use.
    RegisterInitializeClassCallback(GUITexture::kClassID, &GUITexture::RegisterClass, nullptr, nullptr, &GUITexture::CleanupClass);
}
