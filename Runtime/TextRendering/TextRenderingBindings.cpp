// The native side of the text module's script calls that do more than forward.
#include "generated/common/modules/TextRenderingBindings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/ScriptingTextGenerator.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/UTF16String.h"

using Orlim::Material;
using TextRenderingPrivate::Font;
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::ScriptingTextGenerator;
using TextRenderingPrivate::TextMesh;

namespace
{
typedef ReadOnlyScriptingObjectOfType<GUIText> GUITextArg;
typedef ReadOnlyScriptingObjectOfType<TextMesh> TextMeshArg;
typedef ReadOnlyScriptingObjectOfType<Font> FontArg;
// Unlike the three above, this one reaches a native object that is no engine object: its pointer
// sits in a field of the managed object, set by TextGenerator_CUSTOM_Init and cleared by
// TextGenerator_CUSTOM_Dispose_cpp.
typedef ScriptingObjectWithIntPtrField<ScriptingTextGenerator> GeneratorArg;

// Negative channels become 0, those above 1 become 255, the rest round half up.
uint8_t ChannelByte(float c)
{
    // Written as a negated comparison so that NaN also ends up as 0. In range, 0.5 scales to 127.5
    // and gives 128.
    if (!(c > 0.0f))
        return 0;
    const float scaled = c > 1.0f ? 255.0f : c * 255.0f;
    return uint8_t(scaled + 0.5f);
}

ColorRGBA32 ToColorBytes(const ColorRGBAf& c)
{
    return ColorRGBA32(ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b), ChannelByte(c.a));
}

// Bytes survive the trip to floats and back, but a script's float need not: 0.5 is kept as 128 and
// reads back as about 0.502.
ColorRGBAf ToColorFloats(ColorRGBA32 c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// Takes an ID, so a getter can pass on the reference a component stores without resolving it
// first.
MonoObject* WrapperOf(int instanceID)
{
    return PPtrToScriptingWrapper(PPtr<Object>(instanceID));
}

// The reference a wrapper stands for, unchecked: 0 only for null.
int InstanceIDOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
}

CommonScriptingClasses& CommonClasses()
{
    return GetScriptingManager().GetCommonClasses();
}

// A null element becomes an empty string instead of being dropped, so positions in the result
// match those in the managed array.
std::vector<std::string> ReadStrings(MonoArray* array)
{
    std::vector<std::string> strings;
    const uintptr_t count = mono_array_length_safe(array);
    for (uintptr_t i = 0; i < count; ++i)
    {
        MonoString* text = *static_cast<MonoString**>(scripting_array_element_ptr(array, int(i), sizeof(MonoString*)));
        strings.push_back(text != nullptr ? scripting_cpp_string_for(text) : std::string());
    }
    return strings;
}

// A new array of count records copied from the front of records.
template<class T>
MonoArray* RecordArray(MonoClass* elementClass, const T* records, size_t count)
{
    MonoArray* array = scripting_array_new(elementClass, int(sizeof(T)), count);
    // The records are copied as raw bytes, so T has to match the managed struct exactly. With a
    // count of zero the copy is skipped, as records may then be null.
    if (array != nullptr && count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(T))), records, count * sizeof(T));
    return array;
}

// Fills a managed List<T> with the records: a backing array too short is replaced by one
// of exactly count elements; the count is set and the version counter moves on.
template<class T>
void FillList(MonoObject* list, MonoClass* elementClass, const T* records, size_t count)
{
    // Works on the list's private fields by name, since a bulk copy into the backing array avoids
    // one managed call per element. An object that lacks one of the three fields raises the
    // argument exception and is left unchanged.
    MonoClass* listClass = mono_object_get_class(list);
    MonoClassField* itemsField = mono_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = mono_class_get_field_from_name(listClass, "_size");
    MonoClassField* versionField = mono_class_get_field_from_name(listClass, "_version");
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr)
    {
        Scripting::RaiseArgumentException("The results list cannot be null");
        return;
    }
    MonoArray* items = nullptr;
    mono_field_get_value(list, itemsField, &items);
    // An array that is long enough is reused: with capacity 8 and 5 records, the last 3 elements
    // keep their old contents, hidden by the size set below.
    if (items == nullptr || mono_array_length_safe(items) < count)
    {
        items = scripting_array_new(elementClass, int(sizeof(T)), count);
        // For a reference field Mono expects the object pointer itself, while the integer fields
        // below are passed by address.
        mono_field_set_value(list, itemsField, items);
    }
    if (count > 0)
        std::memcpy(scripting_array_element_ptr(items, 0, int(sizeof(T))), records, count * sizeof(T));
    // The size is written after the backing array is in place and filled, so it does not exceed
    // the array's length.
    int size = int(count);
    mono_field_set_value(list, sizeField, &size);
    int version = 0;
    mono_field_get_value(list, versionField, &version);
    // A managed enumerator compares this counter with the one it started from, so raising it makes
    // a loop already running over the list throw instead of reading replaced elements.
    ++version;
    mono_field_set_value(list, versionField, &version);
}

// The ascent is a parameter because it belongs to the font, not to the glyph: records of one font
// share it. Starting from a zeroed struct also gives the padding bytes a fixed value.
ScriptingCharacterInfo ToScripting(const Font::CharacterInfo& info, int ascent)
{
    ScriptingCharacterInfo out = {};
    out.index = int32_t(info.index);
    out.uv = info.uv;
    out.vert = info.vert;
    out.width = info.width;
    out.size = info.size;
    out.style = int32_t(info.style);
    out.flipped = info.flipped ? 1 : 0;
    out.ascent = ascent;
    return out;
}

// The upper bound is the largest float below 2 to the power of 31; 2147483647 itself is not a
// float and would round up to a value int cannot hold. NaN gives 0, and fractions are cut towards
// zero: 11.9 gives 11 and -11.9 gives -11.
int Truncated(float v)
{
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -2147483648.0f, 2147483520.0f));
}
}

// ---------------------------------------------------------------------------
// GUIText

MonoObject* GUIText_Get_Custom_PropMaterial(GUITextArg self)
{
    // Introduces text as the native object behind self; where there is none, the function ends
    // here with the given value. The other GUIText, TextMesh and Font calls that take self open
    // the same way.
    ORLIM_SELF_OR_RETURN(text, self, nullptr);
    Material* material = text->GetMaterial();
    if (material == nullptr)
        material = GetBuiltinResourceManager().GetResource<Material>("Font.mat");
    if (material == nullptr)
        return nullptr;
    // Reading the property gives the component its own instance of the material.
    Material* instance = Material::GetInstantiatedMaterial(material, *text, false);
    // Stored only when a different object came back, so a read that returns the component's
    // present material changes nothing. The built-in fallback takes the same path, so an instance
    // made from it becomes the component's material.
    if (instance != material)
        text->SetMaterial(instance);
    return instance != nullptr ? Scripting::ScriptingWrapperFor(instance) : nullptr;
}

void GUIText_Set_Custom_PropMaterial(GUITextArg self, ReadOnlyScriptingObjectOfType<Material> value)
{
    ORLIM_SELF_OR_RETURN(text, self);
    // The material is handed over as a resolved pointer, unlike the font setters, which pass on
    // the instance ID.
    text->SetMaterial(value.GetPtr());
}

void GUIText_CUSTOM_Internal_GetPixelOffset(GUITextArg self, Vector2fIcall* output)
{
    ORLIM_SELF_OR_RETURN(text, self);
    output->x = text->m_PixelOffset.x;
    output->y = text->m_PixelOffset.y;
}

void GUIText_CUSTOM_INTERNAL_CALL_Internal_SetPixelOffset(GUITextArg self, Vector2fIcall const& p)
{
    ORLIM_SELF_OR_RETURN(text, self);
    // Writes the field directly; no layout or mesh is rebuilt by this call.
    text->m_PixelOffset = Vector2f(p.x, p.y);
}

MonoObject* GUIText_Get_Custom_PropFont(GUITextArg self)
{
    ORLIM_SELF_OR_RETURN(text, self, nullptr);
    return WrapperOf(text->GetFontPPtr().GetInstanceID());
}

void GUIText_Set_Custom_PropFont(GUITextArg self, FontArg value)
{
    ORLIM_SELF_OR_RETURN(text, self);
    // Passing the ID keeps the reference the script gave even if its object does not resolve at
    // the moment; a null font becomes ID 0.
    text->SetFont(PPtr<Font>(InstanceIDOf(value.GetScriptingObject())));
}

void GUIText_CUSTOM_INTERNAL_get_color(GUITextArg self, ColorRGBAf& value)
{
    ORLIM_SELF_OR_RETURN(text, self);
    value = ToColorFloats(text->m_Color);
}

void GUIText_CUSTOM_INTERNAL_set_color(GUITextArg self, const ColorRGBAf& value)
{
    ORLIM_SELF_OR_RETURN(text, self);
    // The component keeps bytes, so a script reads back the rounded colour and not the exact
    // floats it set.
    text->m_Color = ToColorBytes(value);
}

// ---------------------------------------------------------------------------
// TextMesh

MonoObject* TextMesh_Get_Custom_PropFont(TextMeshArg self)
{
    ORLIM_SELF_OR_RETURN(textMesh, self, nullptr);
    // Uses the stored reference and not GetFont, so a text mesh that falls back to the default
    // font does not report that font as its own.
    return WrapperOf(textMesh->GetFontPPtr().GetInstanceID());
}

void TextMesh_Set_Custom_PropFont(TextMeshArg self, FontArg value)
{
    ORLIM_SELF_OR_RETURN(textMesh, self);
    // SetFont compares instance IDs, so assigning the same font again does not rebuild the mesh.
    textMesh->SetFont(PPtr<Font>(InstanceIDOf(value.GetScriptingObject())));
}

void TextMesh_CUSTOM_INTERNAL_get_color(TextMeshArg self, ColorRGBAf& value)
{
    ORLIM_SELF_OR_RETURN(textMesh, self);
    value = ToColorFloats(textMesh->GetColor());
}

void TextMesh_CUSTOM_INTERNAL_set_color(TextMeshArg self, const ColorRGBAf& value)
{
    ORLIM_SELF_OR_RETURN(textMesh, self);
    // The conversion comes before SetColor's comparison, so a change too small to move a byte
    // causes no rebuild: 0.5 and 0.501 both give 128.
    textMesh->SetColor(ToColorBytes(value));
}

// ---------------------------------------------------------------------------
// Font

MonoArray* Font_CUSTOM_GetOSInstalledFontNames()
{
    std::vector<std::string> names;
    Font::GetOSFontNames(names);
    return StringsToScripting(names);
}

void Font_CUSTOM_Internal_CreateFont(ScriptingObjectOfType<Font> font, ICallString name)
{
    Font* created = static_cast<Font*>(Object::Produce(Font::GetClassIDStatic(), 0, kMemFont, kObjectCreateRegisterLocked));
    created->Reset();
    // The managed font exists before its native side. The two are joined after Reset and ahead of
    // AwakeFromLoad, so the native object already has its wrapper when it awakes.
    Scripting::ConnectScriptingWrapperToObject(font.GetScriptingObject(), created);
    created->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    created->SetName(name.AsUTF8().c_str());
}

void Font_CUSTOM_Internal_CreateDynamicFont(ScriptingObjectOfType<Font> font, MonoArray* names, int size)
{
    Font* created = Font::CreateDynamicFont(ReadStrings(names), size);
    // A failed creation leaves the managed object without a native font, since there is nothing to
    // connect it to.
    if (created != nullptr)
        Scripting::ConnectScriptingWrapperToObject(font.GetScriptingObject(), created);
}

MonoObject* Font_Get_Custom_PropMaterial(FontArg self)
{
    ORLIM_SELF_OR_RETURN(font, self, nullptr);
    return WrapperOf(font->GetMaterial().GetInstanceID());
}

void Font_Set_Custom_PropMaterial(FontArg self, ReadOnlyScriptingObjectOfType<Material> value)
{
    ORLIM_SELF_OR_RETURN(font, self);
    font->SetMaterial(PPtr<Material>(InstanceIDOf(value.GetScriptingObject())));
}

// The argument is one 16-bit unit, so a character above 0xFFFF cannot be asked for. Size and style
// are passed as 0 because the caller gives neither.
ScriptingBool Font_CUSTOM_HasCharacter(FontArg self, unsigned short c)
{
    ORLIM_SELF_OR_RETURN(font, self, 0);
    return font->HasCharacter(c, 0, 0) ? 1 : 0;
}

MonoArray* Font_Get_Custom_PropFontNames(FontArg self)
{
    ORLIM_SELF_OR_RETURN(font, self, nullptr);
    return StringsToScripting(font->GetFontNames());
}

void Font_Set_Custom_PropFontNames(FontArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(font, self);
    font->SetFontNames(ReadStrings(value));
}

MonoArray* Font_Get_Custom_PropCharacterInfo(FontArg self)
{
    ORLIM_SELF_OR_RETURN(font, self, nullptr);
    const std::vector<Font::CharacterInfo>& rects = font->GetCharacterRects();
    // Converted once ahead of the loop, because the same value goes into each record.
    const int ascent = Truncated(font->GetAscent());
    std::vector<ScriptingCharacterInfo> records;
    records.reserve(rects.size());
    for (const Font::CharacterInfo& info : rects)
        records.push_back(ToScripting(info, ascent));
    return RecordArray(CommonClasses().characterInfo, records.data(), records.size());
}

// Replaces the font's whole glyph table with the given records; an empty array leaves the table
// empty. The ascent a script put into a record is ignored, as it belongs to the font.
void Font_Set_Custom_PropCharacterInfo(FontArg self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(font, self);
    const uintptr_t count = mono_array_length_safe(value);
    std::vector<Font::CharacterInfo> rects(count);
    for (uintptr_t i = 0; i < count; ++i)
    {
        const ScriptingCharacterInfo& in =
            *static_cast<const ScriptingCharacterInfo*>(scripting_array_element_ptr(value, int(i), sizeof(ScriptingCharacterInfo)));
        Font::CharacterInfo& out = rects[i];
        out = Font::CharacterInfo();
        out.index = uint32_t(in.index);
        out.uv = in.uv;
        out.vert = in.vert;
        out.width = in.width;
        out.size = in.size;
        out.style = uint32_t(in.style);
        // The managed flag arrives as a byte, so each non-zero value counts as true.
        out.flipped = in.flipped != 0;
    }
    font->GetCharacterRects() = rects;
    // Has to follow the assignment, since it works from the table just stored.
    font->CacheRects();
}

void Font_CUSTOM_RequestCharactersInTexture(FontArg self, ICallString characters, int size, int style)
{
    ORLIM_SELF_OR_RETURN(font, self);
    const UTF16String text(characters.AsUTF8().c_str());
    // The format changes are passed empty, so one size and one style apply to the whole string.
    font->CacheFontForText(text.text, text.length, size, unsigned(style), TextRenderingPrivate::TextFormatChanges(kMemTempAlloc));
}

ScriptingBool Font_CUSTOM_GetCharacterInfo(FontArg self, unsigned short ch, ScriptingCharacterInfo& info, int size, int style)
{
    ORLIM_SELF_OR_RETURN(font, self, 0);
    // This call only reads what the texture already holds. A glyph missing at this size and style
    // returns 0 and leaves info untouched, so a script requests it first through
    // Font_CUSTOM_RequestCharactersInTexture.
    if (!font->HasCharacterInTexture(ch, size, unsigned(style)))
        return 0;
    Rectf vert, uv;
    bool flipped = false;
    font->GetCharacterRenderInfo(ch, size, unsigned(style), vert, uv, flipped);
    // Index, size and style repeat the request, while the rectangles, the flip flag and the width
    // come from the font for exactly that combination.
    info.index = ch;
    info.size = size;
    info.style = style;
    info.vert = vert;
    info.uv = uv;
    info.flipped = flipped ? 1 : 0;
    info.width = font->GetCharacterWidth(ch, size, unsigned(style));
    info.ascent = Truncated(font->GetAscent());
    return 1;
}

ScriptingBool Font_Get_Custom_PropDynamic(FontArg self)
{
    ORLIM_SELF_OR_RETURN(font, self, 0);
    // Being dynamic is not a flag of its own but one particular value of the font's case
    // conversion setting.
    return font->GetConvertCase() == TextRenderingPrivate::kDynamicFont ? 1 : 0;
}

int Font_Get_Custom_PropAscent(FontArg self)
{
    ORLIM_SELF_OR_RETURN(font, self, 0);
    // Truncated and not rounded, as in the character records, so both report the same ascent: 11.9
    // reads as 11.
    return Truncated(font->GetAscent());
}

int Font_Get_Custom_PropLineHeight(FontArg self)
{
    ORLIM_SELF_OR_RETURN(font, self, 0);
    return Truncated(font->GetLineSpacing());
}

int Font_Get_Custom_PropFontSize(FontArg self)
{
    ORLIM_SELF_OR_RETURN(font, self, 0);
    return font->GetFontSize();
}

// ---------------------------------------------------------------------------
// TextGenerator

void TextGenerator_CUSTOM_Init(GeneratorArg self)
{
    // Checked before allocating, because the new pointer has to be stored in a field of this
    // managed object.
    if (self.GetScriptingObject() == nullptr)
    {
        Scripting::RaiseNullException("GetRef");
        return;
    }
    // The managed object's pointer field now holds this allocation, to be released by
    // TextGenerator_CUSTOM_Dispose_cpp under the same memory label.
    self.SetPtr(ORLIM_NEW(ScriptingTextGenerator, kMemUtility)());
}

void TextGenerator_CUSTOM_Dispose_cpp(GeneratorArg self)
{
    ScriptingTextGenerator* generator = self.GetPtr();
    if (generator == nullptr)
        return;
    ORLIM_DELETE(generator, kMemUtility);
    // Clearing the field makes a second dispose return at the check above instead of deleting the
    // same generator twice.
    self.SetPtr(nullptr);
}

// Fills the native generator in place; the getters below then read its vectors and counts until
// the next populate. The result tells the script whether the generator is valid afterwards.
ScriptingBool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    GeneratorArg self, ICallString str, FontArg font, const ColorRGBAf& color, int fontSize, float scaleFactor, float lineSpacing, int style,
    ScriptingBool richText, ScriptingBool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize, int verticalOverFlow,
    int horizontalOverflow, ScriptingBool updateBounds, int anchor, float extentsX, float extentsY, float pivotX, float pivotY,
    ScriptingBool generateOutOfBounds)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, 0);
    // The text whole: zero characters in it are laid out, not taken as its end.
    const std::string text = str.str != nullptr ? str.AsUTF8() : std::string();
    // Arguments go by position, and many neighbours share a type: vertical overflow comes before
    // horizontal, and swapping the two would still compile.
    ScriptingTextGenerator::GetStringRenderInfo(*generator, text, font.GetPtr(), ToColorBytes(color), fontSize, scaleFactor, lineSpacing,
                                                style, richText != 0, resizeTextForBestFit != 0, resizeTextMinSize, resizeTextMaxSize,
                                                verticalOverFlow, horizontalOverflow, updateBounds != 0, anchor, Vector2f(extentsX, extentsY),
                                                Vector2f(pivotX, pivotY), false, generateOutOfBounds != 0);
    return generator->valid ? 1 : 0;
}

Rectf TextGenerator_Get_Custom_PropRectExtents(GeneratorArg self)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, Rectf());
    // The generator keeps only a width and a height, so the rect starts at the origin.
    return Rectf(0, 0, generator->rectExtents.x, generator->rectExtents.y);
}

int TextGenerator_Get_Custom_PropVertexCount(GeneratorArg self)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, 0);
    // An invalid generator reports zero here, whatever count it still holds.
    return generator->valid ? generator->vertexCount : 0;
}

void TextGenerator_CUSTOM_GetVerticesInternal(GeneratorArg self, MonoObject* vertices)
{
    // The list is checked ahead of the generator, so a null list raises the exception whatever
    // state the generator is in.
    if (vertices == nullptr)
    {
        Scripting::RaiseArgumentException("The results list cannot be null");
        return;
    }
    ORLIM_HOLDER_OR_RETURN(generator, self);
    // The list receives the whole vertex vector, so its length is the vector's size; the array
    // form below is bounded by vertexCount.
    FillList(vertices, CommonClasses().uiVertex, generator->vertices.data(), generator->vertices.size());
}

MonoArray* TextGenerator_CUSTOM_GetVerticesArray(GeneratorArg self)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, nullptr);
    // A negative count would turn into a huge size_t, so it is raised to 0 first, and the vector's
    // size then caps it to keep the copy inside the buffer. With vertexCount 40 and 44 vertices
    // stored, 40 are returned.
    const size_t count = generator->valid ? std::min<size_t>(size_t(std::max(generator->vertexCount, 0)), generator->vertices.size()) : 0;
    return RecordArray(CommonClasses().uiVertex, generator->vertices.data(), count);
}

int TextGenerator_Get_Custom_PropCharacterCount(GeneratorArg self)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, 0);
    // The vector's own size serves as the count, so unlike the vertices there is no separate
    // number to keep in step.
    return generator->valid ? int(generator->characters.size()) : 0;
}

void TextGenerator_CUSTOM_GetCharactersInternal(GeneratorArg self, MonoObject* characters)
{
    if (characters == nullptr)
    {
        Scripting::RaiseArgumentException("The results list cannot be null");
        return;
    }
    ORLIM_HOLDER_OR_RETURN(generator, self);
    FillList(characters, CommonClasses().uiCharInfo, generator->characters.data(), generator->characters.size());
}

MonoArray* TextGenerator_CUSTOM_GetCharactersArray(GeneratorArg self)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, nullptr);
    // Needs no clamping, as the count is taken from the very vector being copied. An invalid
    // generator gives an empty array, not null.
    const size_t count = generator->valid ? generator->characters.size() : 0;
    return RecordArray(CommonClasses().uiCharInfo, generator->characters.data(), count);
}

int TextGenerator_Get_Custom_PropLineCount(GeneratorArg self)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, 0);
    return generator->valid ? int(generator->lines.size()) : 0;
}

void TextGenerator_CUSTOM_GetLinesInternal(GeneratorArg self, MonoObject* lines)
{
    if (lines == nullptr)
    {
        Scripting::RaiseArgumentException("The results list cannot be null");
        return;
    }
    ORLIM_HOLDER_OR_RETURN(generator, self);
    // The element class has to be the managed twin of the records in lines, because FillList uses
    // it for a new backing array and copies raw bytes into that.
    FillList(lines, CommonClasses().uiLineInfo, generator->lines.data(), generator->lines.size());
}

MonoArray* TextGenerator_CUSTOM_GetLinesArray(GeneratorArg self)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, nullptr);
    // Follows the same rule as TextGenerator_Get_Custom_PropLineCount, so the array's length
    // agrees with the count a script reads.
    const size_t count = generator->valid ? generator->lines.size() : 0;
    return RecordArray(CommonClasses().uiLineInfo, generator->lines.data(), count);
}

int TextGenerator_Get_Custom_PropFontSizeUsedForBestFit(GeneratorArg self)
{
    ORLIM_HOLDER_OR_RETURN(generator, self, 0);
    // Returned as stored, without the validity test that the count getters make.
    return generator->fontSizeUsedForBestFit;
}
