/*
 * Turns a text component's settings into a mesh of its own and keeps the game object's mesh
 * renderer pointed at it. A setter that sees a change stores the value and rebuilds at once
 * through ApplyToMesh, which takes the laid-out text from the TextMeshGenerator cache and copies
 * it through a scale and a translation. Loading and component messages go through
 * SetupMeshRenderer, which also fills an empty first material slot from the font. The mesh is made
 * on first need and destroyed in MainThreadCleanup.
 */
#include "Runtime/TextRendering/TextMesh.h"

#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace TextRenderingPrivate
{
ORLIM_IMPLEMENT_OBJECT_CLASS(TextMesh, false)

namespace
{
const int kTextMeshHideFlags = 61;
const int kMeshRendererClassID = 23;

// Held by instance ID, found once: a destroyed default font is looked up again.
PPtr<Font> gTextMeshDefaultFont;

// The cast holds because InitializeClass registers this handler under TextMesh's own class ID.
void OnTextMeshDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<TextMesh*>(receiver)->DidAddComponent();
}

// Makes a registered engine object, not a plain allocation, so it has to be released with
// DestroySingleObject, as MainThreadCleanup does.
Mesh* NewTextMeshMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kTextMeshHideFlags);
    return mesh;
}

// A NaN always differs, so setting one always rebuilds.
bool FloatChanged(float a, float b)
{
    return !(a == b);
}
}

TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_OffsetZ(0)
    , m_Alignment(0)
    , m_Anchor(0)
    , m_CharacterSize(1)
    , m_LineSpacing(1)
    , m_TabSize(4)
    , m_FontSize(0)
    , m_FontStyle(0)
    , m_Color(255, 255, 255, 255)
    , m_RichText(true)
    , m_Mesh(nullptr)
{
}

TextMesh::~TextMesh()
{
}

// Clearing the pointer after the destruction matters: GetMesh takes a non-null m_Mesh as usable.
void TextMesh::MainThreadCleanup()
{
    if (m_Mesh != nullptr)
        DestroySingleObject(m_Mesh);
    m_Mesh = nullptr;
    Super::MainThreadCleanup();
}

// This override puts back the layout numbers only. Text, font, font size, font style, colour and
// rich text keep their values, and the mesh is not rebuilt here.
void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0;
    m_CharacterSize = 1;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1;
    m_TabSize = 4;
}

// The order of the calls and the name strings form the stored layout, so moving or renaming one
// changes how saved data is read. The mesh is not stored: AwakeFromLoad builds it again from these
// fields.
template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TextMesh)

void TextMesh::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidAddComponent, &OnTextMeshDidAddComponent, Orlim::Component::GetClassIDStatic());
}

// Loaded values reach the fields without passing the setters, so this is where they first shape
// the mesh. Both calls share the mesh from GetMesh, so what the renderer receives first is filled
// by the second.
void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && IsActive())
    {
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

// The component's own font wins; one that no longer resolves falls through to the shared default.
// Null comes back while the built-in resources are not ready, and the next call tries again.
Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    Font* font = gTextMeshDefaultFont;
    if (font == nullptr && AreResourcesInitialized())
    {
        font = GetBuiltinResourceManager().GetResource<Font>("Arial.ttf");
        gTextMeshDefaultFont = font;
    }
    return font;
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
        m_Mesh = NewTextMeshMesh();
    return m_Mesh;
}

// Looked up on each call instead of being kept, so a renderer that comes or goes later cannot
// leave a stale pointer.
MeshRenderer* TextMesh::GetMeshRenderer() const
{
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<MeshRenderer*>(gameObject->QueryComponentExactTypeImplementation(kMeshRendererClassID))
                                 : nullptr;
}

// Copies the generator's mesh instead of using it directly, since a cache entry is shared by equal
// requests and can be collected. It does not ask whether the component is active.
void TextMesh::ApplyToMesh()
{
    // The font is used after its layout: its rebuilt callback waits until then.
    const TextureRebuiltCallbackHold hold;
    Mesh& mesh = *GetMesh();
    Font* font = GetFont();
    // Without any font there is nothing to lay out: the mesh stays empty and draws nothing.
    if (font == nullptr)
    {
        mesh.Clear(true);
        if (MeshRenderer* renderer = GetMeshRenderer())
            renderer->SetSharedMesh(PPtr<Mesh>(&mesh));
        return;
    }

    const UTF16String text(m_Text.c_str());
    TextMeshGenerator& generator = TextMeshGenerator::Get(text, font, m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText,
                                                          false, m_Color, m_FontSize, m_FontStyle);
    const float tw = generator.GetBounds().width, th = generator.GetBounds().height;
    // The negative width and doubled height make the anchor formulas yield the shift itself. With
    // tw 10 and th 4, anchor 0 gives (0, 0), anchor 4 gives (-5, 2) and anchor 8 gives (-10, 4).
    Vector2f offset = generator.GetTextOffset(Rectf(0, 0, -tw, 2 * th));
    if (m_Alignment == 1)
        offset.x += tw * 0.5f;
    else if (m_Alignment == 2)
        offset.x += tw;

    const float k = m_CharacterSize * font->GetPixelScale();
    Matrix4x4f translation, scale;
    // The translation applies after the scale, so the layout offset needs the factor k too, while
    // m_OffsetZ is already in local units. With k 0.1 and offset y 2, a vertex at layout y 4 lands
    // at 0.2 - 0.4 = -0.2.
    translation.SetTranslate(Vector3f(k * offset.x, k * offset.y, m_OffsetZ));
    scale.SetScale(Vector3f(k, -k, k));
    // The negative y scale turns the layout's downward lines into upward local space.
    const Matrix4x4f matrix = translation * scale;

    Mesh* source = generator.GetMesh();
    if (source != nullptr)
    {
        mesh.CopyTransformed(*source, matrix);
        AABB bounds;
        TransformAABB(source->GetBounds(), matrix, bounds);
        mesh.SetBounds(bounds);
    }
    // Repeated on each rebuild, because the setters do not go through SetupMeshRenderer.
    if (MeshRenderer* renderer = GetMeshRenderer())
        renderer->SetSharedMesh(PPtr<Mesh>(&mesh));
}

void TextMesh::SetupMeshRenderer()
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    MeshRenderer* renderer = GetMeshRenderer();
    if (renderer == nullptr)
        return;
    renderer->SetSharedMesh(PPtr<Mesh>(GetMesh()));
    if (renderer->GetMaterialCount() == 0)
        return;
    // Only an existing slot that resolves to no material is filled, so a material chosen for the
    // renderer is kept.
    if (static_cast<Orlim::Material*>(renderer->GetMaterial(0)) != nullptr)
        return;
    if (Font* font = GetFont())
        renderer->SetMaterial(font->GetMaterial(), 0);
}

void TextMesh::DidAddComponent()
{
    SetupMeshRenderer();
}

// Collects IDs first and resolves each at its turn, so an object destroyed in between is skipped.
void TextMesh::ApplyToAllTextMeshes()
{
    std::vector<int> meshes;
    Object::FindAllDerivedObjects(kClassID, &meshes);
    for (int instanceID : meshes)
        if (TextMesh* textMesh = static_cast<TextMesh*>(Object::IDToPointer(instanceID)))
            textMesh->ApplyToMesh();
}

void TextMesh::SetText(const std::string& text)
{
    if (text == m_Text)
        return;
    m_Text = text;
    ApplyToMesh();
}

// Comparing IDs decides whether the font changed without resolving either reference.
void TextMesh::SetFont(PPtr<Font> font)
{
    if (font.GetInstanceID() == m_Font.GetInstanceID())
        return;
    m_Font = font;
    ApplyToMesh();
}

// The field is stored before the rebuild because ApplyToMesh reads the fields. The changed
// expression is pasted into the body, which is how it can refer to value.
#define TEXT_MESH_SETTER(Name, Type, field, changed) \
    void TextMesh::Set##Name(Type value) \
    { \
        if (!(changed)) \
            return; \
        field = value; \
        ApplyToMesh(); \
    }
TEXT_MESH_SETTER(FontSize, int, m_FontSize, value != m_FontSize)
TEXT_MESH_SETTER(FontStyle, int, m_FontStyle, value != m_FontStyle)
TEXT_MESH_SETTER(Alignment, short, m_Alignment, value != m_Alignment)
TEXT_MESH_SETTER(Anchor, short, m_Anchor, value != m_Anchor)
TEXT_MESH_SETTER(RichText, bool, m_RichText, value != m_RichText)
TEXT_MESH_SETTER(OffsetZ, float, m_OffsetZ, FloatChanged(value, m_OffsetZ))
TEXT_MESH_SETTER(CharacterSize, float, m_CharacterSize, FloatChanged(value, m_CharacterSize))
TEXT_MESH_SETTER(LineSpacing, float, m_LineSpacing, FloatChanged(value, m_LineSpacing))
TEXT_MESH_SETTER(TabSize, float, m_TabSize, FloatChanged(value, m_TabSize))
TEXT_MESH_SETTER(Color, ColorRGBA32, m_Color, value != m_Color)
#undef TEXT_MESH_SETTER
}

void RegisterClass_TextMesh()
{
    using TextRenderingPrivate::TextMesh;
    RegisterInitializeClassCallback(TextMesh::GetClassIDStatic(), &TextMesh::RegisterClass, &TextMesh::InitializeClass, nullptr, nullptr);
}
