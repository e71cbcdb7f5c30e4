#pragma once

// Text as 3D geometry: the component lays its string out through the text mesh cache,
// copies the cached mesh into a mesh of its own placed by anchor, character size and
// depth offset, and hands that mesh (and the font's material where none is set) to the
// game object's mesh renderer, which draws it like any other mesh.

#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Mesh;
class MeshRenderer;
namespace TextRenderingPrivate { class Font; }

namespace TextRenderingPrivate
{
class TextMesh : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(TextMesh, Orlim::Component, 102)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    TextMesh(MemLabelId label, ObjectCreationMode mode);
    ~TextMesh() override;
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text);
    Font* GetFont() const;
    PPtr<Font> GetFontPPtr() const { return m_Font; }
    void SetFont(PPtr<Font> font);
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size);
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetOffsetZ(float offset);
    short GetAlignment() const { return m_Alignment; }
    void SetAlignment(short alignment);
    short GetAnchor() const { return m_Anchor; }
    void SetAnchor(short anchor);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float size);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size);
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);

    Mesh* GetMesh();
    void ApplyToMesh();
    void SetupMeshRenderer();
    void DidAddComponent();

    // Rebuilds every text mesh, after the glyphs they use moved.
    static void ApplyToAllTextMeshes();

private:
    MeshRenderer* GetMeshRenderer() const;

    std::string m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ;
    int16_t m_Alignment;
    int16_t m_Anchor;
    float m_CharacterSize;
    float m_LineSpacing;
    float m_TabSize;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    ColorRGBA32 m_Color;
    bool m_RichText;
    Mesh* m_Mesh;
};
}

namespace TextRendering
{
using TextRenderingPrivate::TextMesh;
}
