/*
 * Holds the list of common names as a macro that applies its argument X to every entry, and
 * declares the buffer and one pointer per name from it. The source file expands the same list into
 * the bytes and offsets. As an example of the stored form, "AnimationClip" starts at offset 5,
 * after "AABB" and its NUL, and is written as 0x80000005. An inserted name would shift every later
 * offset, and existing files would then resolve to the wrong strings.
 */
#pragma once

// The built-in buffer of common names. Serialized type trees refer to these strings
// by their offset in the buffer (offset | 0x80000000), so the content and the order
// of the list below are part of the file format: never reorder, insert or remove.

#define ORLIM_COMMON_STRINGS(X) \
    X(AABB, "AABB") \
    X(AnimationClip, "AnimationClip") \
    X(AnimationCurve, "AnimationCurve") \
    X(AnimationState, "AnimationState") \
    X(Array, "Array") \
    X(Base, "Base") \
    X(BitField, "BitField") \
    X(bitset, "bitset") \
    X(bool, "bool") \
    X(char, "char") \
    X(ColorRGBA, "ColorRGBA") \
    X(Component, "Component") \
    X(data, "data") \
    X(deque, "deque") \
    X(double, "double") \
    X(dynamic_array, "dynamic_array") \
    X(FastPropertyName, "FastPropertyName") \
    X(first, "first") \
    X(float, "float") \
    X(Font, "Font") \
    X(GameObject, "GameObject") \
    X(Generic_Mono, "Generic Mono") \
    X(GradientNEW, "GradientNEW") \
    X(GUID, "GUID") \
    X(GUIStyle, "GUIStyle") \
    X(int, "int") \
    X(list, "list") \
    X(long_long, "long long") \
    X(map, "map") \
    X(Matrix4x4f, "Matrix4x4f") \
    X(MdFour, "MdFour") \
    X(VezeVezozazuv, "VezeVezozazuv") \
    X(MonoScript, "MonoScript") \
    X(m_ByteSize, "m_ByteSize") \
    X(m_Curve, "m_Curve") \
    X(m_EditorClassIdentifier, "m_EditorClassIdentifier") \
    X(m_EditorHideFlags, "m_EditorHideFlags") \
    X(m_Enabled, "m_Enabled") \
    X(m_ExtensionPtr, "m_ExtensionPtr") \
    X(m_GameObject, "m_GameObject") \
    X(m_Index, "m_Index") \
    X(m_IsArray, "m_IsArray") \
    X(m_IsStatic, "m_IsStatic") \
    X(m_MetaFlag, "m_MetaFlag") \
    X(m_Name, "m_Name") \
    X(m_ObjectHideFlags, "m_ObjectHideFlags") \
    X(m_PrefabInternal, "m_PrefabInternal") \
    X(m_PrefabParentObject, "m_PrefabParentObject") \
    X(m_Script, "m_Script") \
    X(m_StaticEditorFlags, "m_StaticEditorFlags") \
    X(m_Type, "m_Type") \
    X(m_Version, "m_Version") \
    X(Object, "Object") \
    X(pair, "pair") \
    X(PPtr_Component, "PPtr<Component>") \
    X(PPtr_GameObject, "PPtr<GameObject>") \
    X(PPtr_Material, "PPtr<Material>") \
    X(PPtr_VezeVezozazuv, "PPtr<VezeVezozazuv>") \
    X(PPtr_MonoScript, "PPtr<MonoScript>") \
    X(PPtr_Object, "PPtr<Object>") \
    X(PPtr_Prefab, "PPtr<Prefab>") \
    X(PPtr_Sprite, "PPtr<Sprite>") \
    X(PPtr_TextAsset, "PPtr<TextAsset>") \
    X(PPtr_Texture, "PPtr<Texture>") \
    X(PPtr_Texture2D, "PPtr<Texture2D>") \
    X(PPtr_Transform, "PPtr<Transform>") \
    X(Prefab, "Prefab") \
    X(Quaternionf, "Quaternionf") \
    X(Rectf, "Rectf") \
    X(RectInt, "RectInt") \
    X(RectOffset, "RectOffset") \
    X(second, "second") \
    X(set, "set") \
    X(short, "short") \
    X(size, "size") \
    X(SInt16, "SInt16") \
    X(SInt32, "SInt32") \
    X(SInt64, "SInt64") \
    X(SInt8, "SInt8") \
    X(staticvector, "staticvector") \
    X(string, "string") \
    X(TextAsset, "TextAsset") \
    X(TextMesh, "TextMesh") \
    X(Texture, "Texture") \
    X(Texture2D, "Texture2D") \
    X(Transform, "Transform") \
    X(TypelessData, "TypelessData") \
    X(UInt16, "UInt16") \
    X(UInt32, "UInt32") \
    X(UInt64, "UInt64") \
    X(UInt8, "UInt8") \
    X(unsigned_int, "unsigned int") \
    X(unsigned_long_long, "unsigned long long") \
    X(unsigned_short, "unsigned short") \
    X(vector, "vector") \
    X(Vector2f, "Vector2f") \
    X(Vector3f, "Vector3f") \
    X(Vector4f, "Vector4f") \
    X(m_ScriptingClassIdentifier, "m_ScriptingClassIdentifier") \

namespace Orlim
{
namespace CommonString
{
    // 100 NUL-terminated strings back to back; the last one is the empty string.
    enum { kBufferSize = 1043 };
    // The extern declaration also matters to the definition: a const array at namespace scope
    // would otherwise be private to its source file.
    extern const char gStringBuffer[kBufferSize];

    // BufferBegin is the first byte and BufferEnd is one past the last NUL, so the pair forms a
    // half-open range that can be walked string by string.
    extern const char* const BufferBegin;
    extern const char* const BufferEnd;

// The prefix makes a valid identifier of entries such as int and bool, which are keywords. Where
// the text itself cannot be part of an identifier, as in "long long" or "PPtr<Object>", the first
// macro argument supplies a spelling that can.
#define ORLIM_DECLARE_COMMON_STRING(identifier, text) extern const char* const gLiteral_##identifier;
    ORLIM_COMMON_STRINGS(ORLIM_DECLARE_COMMON_STRING)
#undef ORLIM_DECLARE_COMMON_STRING
    extern const char* const gLiteralEmpty;

    // Tests the address and not the content. An equal text stored elsewhere gives false, while a
    // pointer into the middle of a name gives true.
    inline bool IsInBuffer(const char* text) { return text >= BufferBegin && text < BufferEnd; }
}
}
