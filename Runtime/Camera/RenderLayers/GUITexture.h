#pragma once

// The GUI element that draws a texture as a flat rectangle over a camera's image, with
// a tint and four unstretched borders (a nine-part grid), and the free functions that
// draw a texture into a top-down GUI rectangle with the same material and mesh layout.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Texture;
namespace Orlim { class Material; }
namespace Techne { class PropertySheet; }

// One vertex of a GUI texture mesh: position, colour bytes, texture coordinate.
struct GUIVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};

enum
{
    kGUIGridVertexCount = 16,
    kGUIGridIndexCount = 54,
};

class GUITexture : public GUIElement
{
    ORLIM_DECLARE_OBJECT_CLASS(GUITexture, GUIElement, 131)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    GUITexture(MemLabelId label, ObjectCreationMode mode);
    ~GUITexture() override;
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;
    Rectf CalculateDrawBox(const Rectf& cameraRect) { return GetScreenRect(cameraRect); }

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom);
    void GetBorders(int& left, int& right, int& top, int& bottom) const
    {
        left = m_LeftBorder;
        right = m_RightBorder;
        top = m_TopBorder;
        bottom = m_BottomBorder;
    }

    // Builds the element's mesh for a rectangle in pixels (y up) and draws it with every
    // pass of the GUI texture shader.
    void DrawGUITexture(const Rectf& rect);
    void BuildSheet();
    const Techne::PropertySheet* GetSheet() const { return m_Sheet; }

    static void CleanupClass();

private:
    void ReleaseSheet();

    int m_LeftBorder;
    int m_RightBorder;
    int m_TopBorder;
    int m_BottomBorder;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color;
    Rectf m_PixelInset;
    Techne::PropertySheet* m_Sheet;
    int m_LastDataWidth;
    int m_LastDataHeight;
    int m_LastMipLimit;
};

// The 54 indices of a 4 x 4 vertex grid, two triangles per cell.
const uint16_t* GetGUIGridIndices();

// A grid of rectangle r (y up) with source rectangle s, borders and colour bytes in
// vertex order; tw and th are the texture's data size.
void FillGUITextureVBOChunk(const Rectf& r, const Rectf& s, int left, int right, int top, int bottom, const uint8_t color[4],
                            int tw, int th, GUIVertex* vertices, uint16_t* indices);
// The same for a top-down rectangle; answers the vertex and index counts written:
// the four corners alone when every border is 0.
void FillGUITextureVBOChunkInverted(const Rectf& r, const Rectf& s, int left, int right, int top, int bottom, const uint8_t color[4],
                                    int tw, int th, GUIVertex* vertices, uint16_t* indices, int& vertexCount, int& indexCount);

// Draws part of a texture (source rectangle in 0..1) into a screen rectangle of top-down
// GUI pixels, with the material or the GUI texture material when it is null.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, Orlim::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    ColorRGBA32 color, Orlim::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Orlim::Material* material);

// Puts the texture into the sheet's "_MainTex" with its scale.
void HandleGUITextureProps(Techne::PropertySheet* sheet, Texture* texture);

// The GUI texture material, made on first use from the built-in shader; null without it.
Orlim::Material* GetGUI2DMaterial();
