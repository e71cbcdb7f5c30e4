// The sprite calls that check their arguments or the packing before they reach the
// sprite, and the array conversions; their declarations and table come from
// Sprites.bindings.
#include "generated/common/modules/SpritesBindings.h"

#include <cstring>
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Script calls on a sprite, its renderer and its packing data are turned into calls on the
    // native objects, with the checks done first. The property calls resolve self up front and
    // carry a fallback value for when that fails, while the data utility calls go through
    // LiveSpriteOrRaise. Packing queries, vertices and triangles read GetRenderData, whereas the
    // texture, its rectangle and offset, and the uv coordinates read GetRenderDataForPlayMode.
    // Geometry leaves through NewScriptingArray, which allocates a script array that the caller
    // then fills through a raw pointer.
    typedef ReadOnlyScriptingObjectOfType<Sprite> SpriteArg;

    // The message is passed as an argument to "%s", so a percent sign in it is printed and not
    // taken as a format specifier.
    void RaiseOrlimException(const char* message)
    {
        Scripting::RaiseMonoException("%s", message);
    }

    // Hands back the array and, through data, a raw pointer to its first element. T must have the
    // size and layout of klass's elements, because callers write straight into that memory. An
    // empty array has no element 0 to point at, so data is then null and the callers' loops never
    // touch it.
    template<class T>
    MonoArray* NewScriptingArray(MonoClass* klass, size_t count, T** data)
    {
        MonoArray* array = scripting_array_new(klass, sizeof(T), count);
        *data = count > 0 ? static_cast<T*>(scripting_array_element_ptr(array, 0, sizeof(T))) : nullptr;
        return array;
    }

    // A null array counts as empty, so callers need no separate null check before deciding whether
    // there is an element 0 to address.
    size_t ScriptingArrayLength(MonoArray* array) { return array != nullptr ? size_t(scripting_array_length(array)) : 0; }

    // The packing queries answer only for a packed sprite.
    bool IsPackedOrRaise(const SpriteRenderData& data)
    {
        if (data.IsPacked())
            return true;
        RaiseOrlimException("Sprite is not packed.");
        return false;
    }

    // Fails only for a sprite that is both packed and tight, whose texture area is not a plain
    // rectangle. An unpacked sprite passes, unlike in IsPackedOrRaise, so its rectangle can still
    // be read.
    bool IsRectanglePackedOrRaise(const SpriteRenderData& data, const char* message)
    {
        if (!data.IsPacked() || data.GetPackingMode() != kSpritePackingModeTight)
            return true;
        RaiseOrlimException(message);
        return false;
    }

    // Still returns null after raising, so each caller has to test the result before using it.
    Sprite* LiveSpriteOrRaise(SpriteArg sprite)
    {
        Sprite* native = sprite.GetPtr();
        if (native == nullptr)
            Scripting::RaiseNullExceptionObject(sprite.GetScriptingObject());
        return native;
    }
}

// Returns null without raising when the texture does not resolve, but raises an argument exception
// when the rectangle reaches past the texture.
MonoObject* Sprite_CUSTOM_INTERNAL_CALL_Create(ReadOnlyScriptingObjectOfType<Texture2D> texture, Rectf& rect, Vector2fIcall& pivot, float pixelsPerUnit,
                                              unsigned int extrude, int meshType, Vector4f& border)
{
    Texture2D* source = texture.GetPtr();
    if (source == nullptr)
        return nullptr;
    const int width = source->GetDataWidth();
    const int height = source->GetDataHeight();
    // The far edges are compared, and touching the border is allowed. On a texture 64 wide, x 34
    // with width 30 ends at 64 and passes, while x 40 with width 30 ends at 70 and is refused.
    if (rect.x + rect.width > float(width) || rect.y + rect.height > float(height))
    {
        Scripting::RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect.x, rect.y, rect.width, rect.height, width,
                                          height);
        return nullptr;
    }
    // The object is produced and reset only after the checks, so a refused call leaves no sprite
    // behind.
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    sprite->Reset();
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    sprite->Initialize(source, rect, Vector2f(pivot.x, pivot.y), pixelsPerUnit, extrude, static_cast<SpriteMeshType>(meshType), border);
    // The first awake ran on a sprite that was only reset. This one comes after Initialize has
    // been given the texture, rectangle and border, so it must stay last before the wrapper is
    // handed out.
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return Scripting::ScriptingWrapperFor(sprite);
}

AABB Sprite_Get_Custom_PropBounds(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)))
    return sprite->GetBounds();
}

Rectf Sprite_Get_Custom_PropRect(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, Rectf())
    return sprite->GetRect();
}

float Sprite_Get_Custom_PropPixelsPerUnit(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, 0.0f)
    return sprite->GetPixelsToUnits();
}

MonoObject* Sprite_Get_Custom_PropTexture(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, nullptr)
    return PPtrToScriptingWrapper(PPtr<Object>(sprite->GetRenderDataForPlayMode().texture.GetInstanceID()));
}

Rectf Sprite_Get_Custom_PropTextureRect(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, Rectf())
    const SpriteRenderData& data = sprite->GetRenderDataForPlayMode();
    // The empty rectangle returned here only accompanies the raised exception; it is not a
    // measurement.
    if (!IsRectanglePackedOrRaise(data, "Sprite is not rectangle-packed. TextureRect is invalid."))
        return Rectf();
    return data.textureRect;
}

ScriptingBool Sprite_Get_Custom_PropPacked(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, 0)
    return sprite->GetRenderData().IsPacked() ? 1 : 0;
}

int Sprite_Get_Custom_PropPackingMode(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, 0)
    const SpriteRenderData& data = sprite->GetRenderData();
    // The 0 for an unpacked sprite comes together with an exception, so it must not be read as a
    // packing mode.
    return IsPackedOrRaise(data) ? int(data.GetPackingMode()) : 0;
}

int Sprite_Get_Custom_PropPackingRotation(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, 0)
    const SpriteRenderData& data = sprite->GetRenderData();
    return IsPackedOrRaise(data) ? int(data.GetPackingRotation()) : 0;
}

void Sprite_CUSTOM_Internal_GetTextureRectOffset(SpriteArg self, Vector2fIcall* output)
{
    ORLIM_SELF_OR_RETURN(sprite, self)
    const SpriteRenderData& data = sprite->GetRenderDataForPlayMode();
    // When the check fails, output is left as the caller passed it.
    if (!IsRectanglePackedOrRaise(data, "Sprite is not rectangle-packed. TextureRectOffset is invalid."))
        return;
    output->x = data.textureRectOffset.x;
    output->y = data.textureRectOffset.y;
}

void Sprite_CUSTOM_Internal_GetPivot(SpriteArg self, Vector2fIcall* output)
{
    ORLIM_SELF_OR_RETURN(sprite, self)
    const Vector2f pivot = sprite->GetPivot();
    output->x = pivot.x;
    output->y = pivot.y;
}

Vector4f Sprite_Get_Custom_PropBorder(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, Vector4f(0, 0, 0, 0))
    return sprite->GetBorder();
}

MonoArray* Sprite_Get_Custom_PropVertices(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, nullptr)
    const SpriteRenderData& data = sprite->GetRenderData();
    Vector2f* out = nullptr;
    MonoArray* array = NewScriptingArray<Vector2f>(GetScriptingManager().GetCommonClasses().vector2, data.vertices.size(), &out);
    // Sprite geometry is flat for scripts, so only x and y of each position are copied and z is
    // dropped.
    for (size_t i = 0; i < data.vertices.size(); ++i)
        out[i] = Vector2f(data.vertices[i].pos.x, data.vertices[i].pos.y);
    return array;
}

MonoArray* Sprite_Get_Custom_PropTriangles(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, nullptr)
    const SpriteRenderData& data = sprite->GetRenderData();
    uint16_t* out = nullptr;
    MonoArray* array = NewScriptingArray<uint16_t>(mono_get_uint16_class(), data.indices.size(), &out);
    for (size_t i = 0; i < data.indices.size(); ++i)
        out[i] = data.indices[i];
    return array;
}

MonoArray* Sprite_Get_Custom_PropUv(SpriteArg self)
{
    ORLIM_SELF_OR_RETURN(sprite, self, nullptr)
    SpriteRenderData& data = sprite->GetRenderDataForPlayMode();
    // Recomputing writes the coordinates a queued batch reads in place.
    if (data.IsDirty())
        sprite->WaitOnRenderThreadUse();
    // Has to run before the copy loop below, which reads the uv of each vertex as it stands.
    data.CalculateUVs(false);
    Vector2f* out = nullptr;
    MonoArray* array = NewScriptingArray<Vector2f>(GetScriptingManager().GetCommonClasses().vector2, data.vertices.size(), &out);
    for (size_t i = 0; i < data.vertices.size(); ++i)
        out[i] = data.vertices[i].uv;
    return array;
}

// Replaces the geometry from two script arrays, either of which may be null or empty. A sprite
// that scripts may not access is left unchanged, and the refusal is logged against it instead of
// raised.
void Sprite_CUSTOM_OverrideGeometry(SpriteArg self, MonoArray* vertices, MonoArray* triangles)
{
    ORLIM_SELF_OR_RETURN(sprite, self)
    if (!sprite->CanAccessFromScript())
    {
        ErrorStringWithInstanceID(Format("Not allowed to override geometry on sprite '%s'", sprite->GetName()), sprite->GetInstanceID());
        return;
    }
    const size_t vertexCount = ScriptingArrayLength(vertices);
    const size_t indexCount = ScriptingArrayLength(triangles);
    // The element address is taken only when there is an element 0; otherwise a null pointer goes
    // along with a count of 0. The pointers refer directly to the script arrays' memory, without a
    // copy.
    const Vector2f* points = vertexCount > 0 ? static_cast<const Vector2f*>(scripting_array_element_ptr(vertices, 0, sizeof(Vector2f))) : nullptr;
    const uint16_t* indices = indexCount > 0 ? static_cast<const uint16_t*>(scripting_array_element_ptr(triangles, 0, sizeof(uint16_t))) : nullptr;
    sprite->OverrideGeometry(points, int(vertexCount), indices, int(indexCount));
}

MonoObject* SpriteRenderer_CUSTOM_GetSprite_INTERNAL(ReadOnlyScriptingObjectOfType<SpriteRenderer> self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return PPtrToScriptingWrapper(PPtr<Object>(renderer->GetSprite().GetInstanceID()));
}

// The sprite argument is not checked here, unlike in the data utility calls: one that resolves to
// null is passed on as an empty reference.
void SpriteRenderer_CUSTOM_SetSprite_INTERNAL(ReadOnlyScriptingObjectOfType<SpriteRenderer> self, SpriteArg sprite)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetSprite(PPtr<Sprite>(sprite.GetPtr()));
}

void SpriteRenderer_CUSTOM_INTERNAL_get_color(ReadOnlyScriptingObjectOfType<SpriteRenderer> self, ColorRGBAf& value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    value = renderer->GetColor();
}

void SpriteRenderer_CUSTOM_INTERNAL_set_color(ReadOnlyScriptingObjectOfType<SpriteRenderer> self, const ColorRGBAf& value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetColor(value);
}

Vector4f DataUtility_CUSTOM_GetInnerUV(SpriteArg sprite)
{
    Sprite* native = LiveSpriteOrRaise(sprite);
    return native != nullptr ? native->GetInnerUVs() : Vector4f(0, 0, 0, 0);
}

Vector4f DataUtility_CUSTOM_GetOuterUV(SpriteArg sprite)
{
    Sprite* native = LiveSpriteOrRaise(sprite);
    return native != nullptr ? native->GetOuterUVs() : Vector4f(0, 0, 0, 0);
}

Vector4f DataUtility_CUSTOM_GetPadding(SpriteArg sprite)
{
    Sprite* native = LiveSpriteOrRaise(sprite);
    return native != nullptr ? native->GetPadding() : Vector4f(0, 0, 0, 0);
}

void DataUtility_CUSTOM_Internal_GetMinSize(SpriteArg sprite, Vector2fIcall* output)
{
    Sprite* native = LiveSpriteOrRaise(sprite);
    if (native == nullptr)
        return;
    // Opposite borders are added per axis: x with z for the width, y with w for the height. A
    // border of (4, 6, 8, 10) gives a minimum size of 12 by 16.
    const Vector4f& border = native->GetBorder();
    output->x = border.x + border.z;
    output->y = border.y + border.w;
}
