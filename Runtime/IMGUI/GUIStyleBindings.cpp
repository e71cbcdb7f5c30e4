// The script calls behind the managed GUI styles, their states and rect offsets. The
// managed classes hold native data in their first field; a holder without it raises
// "GetRef". The drawing and measuring calls take the native style pointer as given.
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferPPtrToMonoObject.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace
{
    // Argument wrappers for managed objects that hold a native pointer: GetPtr reads the pointer
    // and SetPtr replaces it. There is one for each script class served here, so a style holder
    // cannot be passed where a state holder is expected.
    typedef ScriptingObjectWithIntPtrField<GUIStyleState> StyleStateArg;
    typedef ScriptingObjectWithIntPtrField<RectOffset> RectOffsetArg;
    typedef ScriptingObjectWithIntPtrField<GUIStyle> StyleArg;
    typedef TextRenderingPrivate::Font Font;

    // Look-ups of loaded or loadable objects as scripts see them.
    const int kScriptTransferFlags = 0x800000;

    // Filled on the script side and received by pointer, so the order, size and type of the fields
    // must match the managed struct exactly. The flags are 32-bit integers; bools in their place
    // would shrink the struct and move the later flags to other offsets.
    struct MonoInternal_DrawArguments
    {
        GUIStyle* style;
        Rectf position;
        int32_t isHover;
        int32_t isActive;
        int32_t on;
        int32_t hasKeyboardFocus;
    };

    // Bound to its managed counterpart in the same way. Unlike the struct above, the positions and
    // colours come before the flags, and the composition flag stands last, so the two cannot share
    // a common front beyond style and position.
    struct MonoInternal_DrawWithTextSelectionArguments
    {
        GUIStyle* style;
        Rectf position;
        int32_t firstPos;
        int32_t lastPos;
        ColorRGBAf cursorColor;
        ColorRGBAf selectionColor;
        int32_t isHover;
        int32_t isActive;
        int32_t on;
        int32_t hasKeyboardFocus;
        int32_t drawSelectionAsComposition;
    };

    // Kept apart from the shared content: a prefix label is drawn while the field's own
    // content is still converted.
    GUIContent s_TempPrefixLabelGUIContent;

    // Gives a new managed object its native half, built with default values. The old pointer is
    // overwritten without being freed, so the holder must not own anything yet.
    template<class T>
    void InitHolder(ScriptingObjectWithIntPtrField<T> self)
    {
        self.SetPtr(ORLIM_NEW(T, kMemEditorGui)());
    }

    // Frees with the same memory label that InitHolder and GUIStyle_CUSTOM_InitCopy allocate with;
    // the two sides have to agree.
    template<class T>
    void CleanupHolder(ScriptingObjectWithIntPtrField<T> self)
    {
        // An empty holder is left alone, and the pointer is cleared after the delete, so a second
        // clean-up of the same holder finds nothing to free.
        if (T* native = self.GetPtr())
        {
            ORLIM_DELETE(native, kMemEditorGui);
            self.SetPtr(nullptr);
        }
    }

    // An ID of 0 stands for no object and becomes a managed null without a lookup. Any other ID is
    // handed on together with the script transfer flags.
    MonoObject* ObjectForInstanceID(int instanceID)
    {
        return instanceID != 0 ? TransferPPtrToMonoObjectUnChecked(instanceID, kScriptTransferFlags) : nullptr;
    }


    // ---- OrlimEngine.GUIStyleState

    void GUIStyleState_CUSTOM_Init(StyleStateArg self) { InitHolder(self); }
    // Meant for a holder that owns its state. A pointer from GetStyleStatePtr lies inside a
    // GUIStyle and was not allocated by itself, so deleting it here would corrupt the heap.
    void GUIStyleState_CUSTOM_Cleanup(StyleStateArg self) { CleanupHolder(self); }

    // Stores an instance ID, not a pointer. A script reference without a native texture behind it
    // is stored as 0, which clears the background; GetGUIStyleState then passes over this look
    // unless it is m_Normal.
    void GUIStyleState_CUSTOM_SetBackgroundInternal(StyleStateArg self, ReadOnlyScriptingObjectOfType<Texture2D> texture)
    {
        // Declares state as the native pointer of self, or raises the error and leaves. In
        // functions with a result, a third argument gives the value returned in that case.
        ORLIM_HOLDER_OR_RETURN(state, self)
        state->m_Background = PPtr<Texture2D>(texture.GetPtr() != nullptr ? texture.GetInstanceID() : 0);
    }

    // Goes by the stored ID, so the script gets null when no background was set.
    MonoObject* GUIStyleState_CUSTOM_GetBackgroundInternal(StyleStateArg self)
    {
        ORLIM_HOLDER_OR_RETURN(state, self, nullptr)
        return ObjectForInstanceID(state->m_Background.GetInstanceID());
    }

    // The colour goes back through a pointer instead of as a return value. With an empty holder
    // the function leaves before the write, and *out keeps what the caller had there.
    void GUIStyleState_CUSTOM_INTERNAL_get_textColor(StyleStateArg self, ColorRGBAf* out)
    {
        ORLIM_HOLDER_OR_RETURN(state, self)
        *out = state->m_TextColor;
    }

    // Stored as given: channels outside 0 to 1 are kept here and are clamped where
    // GUIColorToRGBA32 turns a colour into bytes.
    void GUIStyleState_CUSTOM_INTERNAL_set_textColor(StyleStateArg self, const ColorRGBAf* value)
    {
        ORLIM_HOLDER_OR_RETURN(state, self)
        state->m_TextColor = *value;
    }

    // ---- OrlimEngine.RectOffset

    void RectOffset_CUSTOM_Init(RectOffsetArg self) { InitHolder(self); }
    // Like the state's clean-up, this must not be given a pointer from GetRectOffsetPtr, which
    // belongs to the style around it.
    void RectOffset_CUSTOM_Cleanup(RectOffsetArg self) { CleanupHolder(self); }

// Writes a getter and a setter for one side. The name is pasted into the function names, so Left
// gives RectOffset_Get_Left and RectOffset_Set_Left, which the table at the end lists. The getter
// returns 0 for an empty holder; the setter takes any integer, negative ones included.
#define ORLIM_RECT_OFFSET_MEMBER(name, member)                                  \
    int RectOffset_Get_##name(RectOffsetArg self)                               \
    {                                                                           \
        ORLIM_HOLDER_OR_RETURN(offset, self, 0)                                 \
        return offset->member;                                                  \
    }                                                                           \
    void RectOffset_Set_##name(RectOffsetArg self, int value)                   \
    {                                                                           \
        ORLIM_HOLDER_OR_RETURN(offset, self)                                    \
        offset->member = value;                                                 \
    }
    ORLIM_RECT_OFFSET_MEMBER(Left, m_Left)
    ORLIM_RECT_OFFSET_MEMBER(Right, m_Right)
    ORLIM_RECT_OFFSET_MEMBER(Top, m_Top)
    ORLIM_RECT_OFFSET_MEMBER(Bottom, m_Bottom)
#undef ORLIM_RECT_OFFSET_MEMBER

    int RectOffset_Get_Horizontal(RectOffsetArg self)
    {
        // The sum is worked out on each call and has no setter: left 4 and right 6 give 10.
        ORLIM_HOLDER_OR_RETURN(offset, self, 0)
        return offset->m_Left + offset->m_Right;
    }

    int RectOffset_Get_Vertical(RectOffsetArg self)
    {
        ORLIM_HOLDER_OR_RETURN(offset, self, 0)
        return offset->m_Top + offset->m_Bottom;
    }

    // Grows the rectangle outwards. With left 4, right 6, top 3 and bottom 5, (10, 20, 100, 50)
    // becomes (6, 17, 110, 58): the origin moves by left and top, while the size takes both sides
    // of each axis.
    Rectf RectOffset_CUSTOM_INTERNAL_CALL_Add(RectOffsetArg self, const Rectf* rect)
    {
        // An empty holder yields a zero rectangle, not the one passed in.
        ORLIM_HOLDER_OR_RETURN(o, self, Rectf(0, 0, 0, 0))
        const float l = float(o->m_Left), r = float(o->m_Right), t = float(o->m_Top), b = float(o->m_Bottom);
        return Rectf(rect->x - l, rect->y - t, rect->width + l + r, rect->height + t + b);
    }

    // The reverse of Add: the same offsets turn (10, 20, 100, 50) into (14, 23, 90, 42). The size
    // is not held at zero, so a width of 8 less 4 and 6 comes out as -2.
    Rectf RectOffset_CUSTOM_INTERNAL_CALL_Remove(RectOffsetArg self, const Rectf* rect)
    {
        ORLIM_HOLDER_OR_RETURN(o, self, Rectf(0, 0, 0, 0))
        const float l = float(o->m_Left), r = float(o->m_Right), t = float(o->m_Top), b = float(o->m_Bottom);
        return Rectf(rect->x + l, rect->y + t, rect->width - l - r, rect->height - t - b);
    }

    // ---- OrlimEngine.GUIStyle

    void GUIStyle_CUSTOM_Init(StyleArg self) { InitHolder(self); }

    // Makes an independent style from another one. Later changes to either do not reach the other,
    // though both refer to the same textures and font.
    void GUIStyle_CUSTOM_InitCopy(StyleArg self, StyleArg other)
    {
        // The source is tested before anything is allocated, so an empty source leaves self as it
        // was.
        ORLIM_HOLDER_OR_RETURN(source, other)
        self.SetPtr(ORLIM_NEW(GUIStyle, kMemEditorGui)(*source));
    }

    // Deletes the whole style, and with it the memory behind pointers handed out by
    // GetStyleStatePtr and GetRectOffsetPtr. Script objects built on those pointers must not be
    // used after this.
    void GUIStyle_CUSTOM_Cleanup(StyleArg self) { CleanupHolder(self); }

    MonoString* GUIStyle_Get_Custom_PropName(StyleArg self)
    {
        // Builds a new managed string on each call; changing the name goes through the setter.
        ORLIM_HOLDER_OR_RETURN(style, self, nullptr)
        return scripting_string_new(style->m_Name);
    }

    // The managed text is converted to UTF-8, the encoding m_Name is kept in.
    void GUIStyle_Set_Custom_PropName(StyleArg self, ICallString name)
    {
        ORLIM_HOLDER_OR_RETURN(style, self)
        style->m_Name = name.AsUTF8();
    }

    // Hands out the address of a look inside the style, so writes through it change the style at
    // once. It stays valid just as long as the style does, and the index must be 0 to 7, in the
    // order of GetState.
    void* GUIStyle_CUSTOM_GetStyleStatePtr(StyleArg self, int index)
    {
        ORLIM_HOLDER_OR_RETURN(style, self, nullptr)
        return &style->GetState(index);
    }

    // Copies the look into the style by value, so the source may change or go away afterwards. It
    // takes the same 0 to 7 index as GetStyleStatePtr and reads through source, which must point
    // to a state.
    void GUIStyle_CUSTOM_AssignStyleState(StyleArg self, int index, GUIStyleState* source)
    {
        ORLIM_HOLDER_OR_RETURN(style, self)
        style->GetState(index) = *source;
    }

    // Counts from m_Border through the offsets in declaration order: 0 m_Border, 1 m_Margin, 2
    // m_Padding, 3 m_Overflow. Moving those members in GUIStyle would silently change what each
    // script property means.
    RectOffset* OffsetAt(GUIStyle& style, int index) { return &(&style.m_Border)[index]; }

    // The counterpart of GetStyleStatePtr for offsets: the pointer leads into the style and shares
    // its lifetime.
    void* GUIStyle_CUSTOM_GetRectOffsetPtr(StyleArg self, int index)
    {
        ORLIM_HOLDER_OR_RETURN(style, self, nullptr)
        return OffsetAt(*style, index);
    }

    // Copies four integers into the chosen offset; no link to the source remains.
    void GUIStyle_CUSTOM_AssignRectOffset(StyleArg self, int index, RectOffset* source)
    {
        ORLIM_HOLDER_OR_RETURN(style, self)
        *OffsetAt(*style, index) = *source;
    }

    // The plain accessors: one line each, the member read or written and nothing else.
#define ORLIM_GUISTYLE_PLAIN_MEMBERS(X)                      \
    X(ImagePosition, int, m_ImagePosition)                   \
    X(Alignment, int, m_Alignment)                           \
    X(WordWrap, ScriptingBool, m_WordWrap)                   \
    X(Clipping, int, m_TextClipping)                         \
    X(FixedWidth, float, m_FixedWidth)                       \
    X(FixedHeight, float, m_FixedHeight)                     \
    X(StretchWidth, ScriptingBool, m_StretchWidth)           \
    X(StretchHeight, ScriptingBool, m_StretchHeight)         \
    X(FontSize, int, m_FontSize)                             \
    X(FontStyle, int, m_FontStyle)                           \
    X(RichText, ScriptingBool, m_RichText)

// The fallback type() is zero for numbers and false for flags. The setter casts to the member's
// own type through decltype, so a ScriptingBool of 1 is stored as a bool true and an int as
// int32_t. Values are not range-checked, so an alignment or image position outside the known set
// is stored as well.
#define ORLIM_GUISTYLE_DEFINE_PLAIN(name, type, member)                         \
    type GUIStyle_Get_##name(StyleArg self)                                     \
    {                                                                           \
        ORLIM_HOLDER_OR_RETURN(style, self, type())                             \
        return type(style->member);                                             \
    }                                                                           \
    void GUIStyle_Set_##name(StyleArg self, type value)                         \
    {                                                                           \
        ORLIM_HOLDER_OR_RETURN(style, self)                                     \
        style->member = decltype(style->member)(value);                         \
    }
    // Expands the list into a get and set pair per line, such as GUIStyle_Get_WordWrap and
    // GUIStyle_Set_WordWrap. A member added to the list also needs its line in the table of calls
    // below, or scripts cannot reach it.
    ORLIM_GUISTYLE_PLAIN_MEMBERS(ORLIM_GUISTYLE_DEFINE_PLAIN)
#undef ORLIM_GUISTYLE_DEFINE_PLAIN

#define ORLIM_GUISTYLE_VECTOR_MEMBER(name, member)                                 \
    void GUIStyle_CUSTOM_INTERNAL_get_##name(StyleArg self, Vector2f* out)         \
    {                                                                              \
        ORLIM_HOLDER_OR_RETURN(style, self)                                        \
        *out = style->member;                                                      \
    }                                                                              \
    void GUIStyle_CUSTOM_INTERNAL_set_##name(StyleArg self, const Vector2f* value) \
    {                                                                              \
        ORLIM_HOLDER_OR_RETURN(style, self)                                        \
        style->member = *value;                                                    \
    }
    ORLIM_GUISTYLE_VECTOR_MEMBER(contentOffset, m_ContentOffset)
    ORLIM_GUISTYLE_VECTOR_MEMBER(Internal_clipOffset, m_ClipOffset)
#undef ORLIM_GUISTYLE_VECTOR_MEMBER

    float GUIStyle_CUSTOM_Internal_GetLineHeight(GUIStyle* style) { return style->GetLineHeight(); }

    // Keeps the font's instance ID, or 0 for null. With 0 the style has no font of its own, and
    // GetCurrentFont goes on to the default and the built-in font.
    void GUIStyle_CUSTOM_SetFontInternal(StyleArg self, ReadOnlyScriptingObjectOfType<Font> font)
    {
        ORLIM_HOLDER_OR_RETURN(style, self)
        style->m_Font = PPtr<Font>(font.GetPtr() != nullptr ? font.GetInstanceID() : 0);
    }

    // Returns the style's own font as set, not the one it is drawn with: a style that relies on
    // the fallback gives null here.
    MonoObject* GUIStyle_CUSTOM_GetFontInternal(StyleArg self)
    {
        ORLIM_HOLDER_OR_RETURN(style, self, nullptr)
        return ObjectForInstanceID(style->m_Font.GetInstanceID());
    }

    // The caller has already decided the four flags, so this picks the Draw overload that takes
    // them directly. The content is converted into one shared temporary, which the next conversion
    // overwrites, so its reference must not be kept beyond the call.
    void GUIStyle_CUSTOM_Internal_Draw(MonoObject* content, const MonoInternal_DrawArguments* arguments)
    {
        arguments->style->Draw(GetGUIState(), arguments->position, MonoGUIContentToTempNative(content), arguments->isHover != 0, arguments->isActive != 0,
                               arguments->on != 0, arguments->hasKeyboardFocus != 0);
    }

    // Takes a control ID where Internal_Draw takes hover, active and focus flags, and so reaches
    // the other Draw overload.
    void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(GUIStyle* style, const Rectf* rect, MonoObject* content, int controlID, ScriptingBool on)
    {
        style->Draw(GetGUIState(), *rect, MonoGUIContentToTempNative(content), controlID, on != 0);
    }

    void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(GUIStyle* style, const Rectf* rect, MonoObject* content, int controlID, ScriptingBool on)
    {
        // Fills the label's own object instead of calling MonoGUIContentToTempNative, which would
        // overwrite content that a surrounding field still needs. The object is static, so a
        // second prefix label replaces the first.
        MonoGUIContentToNative(content, s_TempPrefixLabelGUIContent);
        style->Draw(GetGUIState(), *rect, s_TempPrefixLabelGUIContent, controlID, on != 0);
    }

    // Without a GUI manager the offset is 0, so scripts can ask at any time without a test of
    // their own.
    float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset()
    {
        const GUIManager* manager = GetGUIManager();
        return manager != nullptr ? manager->GetCursorFlashTime() : 0.0f;
    }

    // Position is a place in the content's text, not a pixel. The colour comes by pointer and is
    // read before the native call starts.
    void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(GUIStyle* style, const Rectf* rect, MonoObject* content, int position, const ColorRGBAf* cursorColor)
    {
        style->DrawCursor(GetGUIState(), *rect, MonoGUIContentToTempNative(content), position, *cursorColor);
    }

    void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(MonoObject* content, const MonoInternal_DrawWithTextSelectionArguments* a)
    {
        // The native call takes its arguments in another order than the struct holds them: flags
        // first, then the composition flag, the two positions and the colours. Neighbours here
        // share a type, so a swapped pair would still compile.
        a->style->DrawWithTextSelection(GetGUIState(), a->position, MonoGUIContentToTempNative(content), a->isHover != 0, a->isActive != 0, a->on != 0,
                                        a->hasKeyboardFocus != 0, a->drawSelectionAsComposition != 0, a->firstPos, a->lastPos, a->cursorColor,
                                        a->selectionColor);
    }

    // Null clears the default: SetDefaultFont stores 0, and styles without a font of their own
    // fall to the built-in one.
    void GUIStyle_CUSTOM_SetDefaultFont(ReadOnlyScriptingObjectOfType<Font> font) { GUIStyle::SetDefaultFont(font.GetPtr()); }

    // From a text index to a point; GetCursorStringIndex below goes the other way. Both need the
    // same rectangle and content for their answers to fit together.
    void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(GUIStyle* style, const Rectf* rect, MonoObject* content, int index, Vector2f* out)
    {
        *out = style->GetCursorPixelPosition(*rect, MonoGUIContentToTempNative(content), index);
    }

    int GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(GUIStyle* style, const Rectf* rect, MonoObject* content, const Vector2f* point)
    {
        return style->GetCursorStringIndex(*rect, MonoGUIContentToTempNative(content), *point);
    }

    // Works on bare text, with no content object and so no image. The shared temporary content is
    // left untouched.
    int GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(GUIStyle* style, ICallString text, float width)
    {
        // The UTF-8 string is a temporary that dies at the end of this statement, so the converted
        // text must not refer to it later. Passing c_str() also means the text ends at its first
        // zero character.
        const UTF16String converted(text.AsUTF8().c_str());
        return style->GetNumCharactersThatFitWithinWidth(converted, width);
    }

    void GUIStyle_CUSTOM_Internal_CalcSize(GUIStyle* style, MonoObject* content, Vector2f* out) { *out = style->CalcSize(MonoGUIContentToTempNative(content)); }

    // The caller gives the width and gets the height for it, whereas CalcSize takes no limit and
    // returns both.
    float GUIStyle_CUSTOM_Internal_CalcHeight(GUIStyle* style, MonoObject* content, float width)
    {
        return style->CalcHeight(MonoGUIContentToTempNative(content), width);
    }

    // Both results go straight into the caller's variables, minimum first.
    void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(GUIStyle* style, MonoObject* content, float* minWidth, float* maxWidth)
    {
        style->CalcMinMaxWidth(MonoGUIContentToTempNative(content), minWidth, maxWidth);
    }
}

// Registers a property as two calls. Adjacent literals join, so "wordWrap" gives
// "OrlimEngine.GUIStyle::get_wordWrap", and the getter name is pasted to form
// GUIStyle_Get_WordWrap. The name must therefore be a string literal, and getter and setter bare
// words.
#define ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, name, getter, setter) \
    ICALL("OrlimEngine.GUIStyle::get_" name, GUIStyle_Get_##getter) \
    ICALL("OrlimEngine.GUIStyle::set_" name, GUIStyle_Set_##setter)

// Pairs each script method name with its native function; ICALL is a macro supplied by whoever
// expands the list. The names are plain strings, so a misspelt one still compiles and merely fails
// to match its script method. The functions sit in an unnamed namespace, so a new binding becomes
// reachable by adding its line here.
#define ORLIM_GUISTYLE_ICALLS(ICALL)                                                                                          \
    ICALL("OrlimEngine.GUIStyleState::Init", GUIStyleState_CUSTOM_Init)                                                       \
    ICALL("OrlimEngine.GUIStyleState::Cleanup", GUIStyleState_CUSTOM_Cleanup)                                                 \
    ICALL("OrlimEngine.GUIStyleState::SetBackgroundInternal", GUIStyleState_CUSTOM_SetBackgroundInternal)                     \
    ICALL("OrlimEngine.GUIStyleState::GetBackgroundInternal", GUIStyleState_CUSTOM_GetBackgroundInternal)                     \
    ICALL("OrlimEngine.GUIStyleState::INTERNAL_get_textColor", GUIStyleState_CUSTOM_INTERNAL_get_textColor)                   \
    ICALL("OrlimEngine.GUIStyleState::INTERNAL_set_textColor", GUIStyleState_CUSTOM_INTERNAL_set_textColor)                   \
    ICALL("OrlimEngine.RectOffset::Init", RectOffset_CUSTOM_Init)                                                             \
    ICALL("OrlimEngine.RectOffset::Cleanup", RectOffset_CUSTOM_Cleanup)                                                       \
    ICALL("OrlimEngine.RectOffset::get_left", RectOffset_Get_Left)                                                            \
    ICALL("OrlimEngine.RectOffset::set_left", RectOffset_Set_Left)                                                            \
    ICALL("OrlimEngine.RectOffset::get_right", RectOffset_Get_Right)                                                          \
    ICALL("OrlimEngine.RectOffset::set_right", RectOffset_Set_Right)                                                          \
    ICALL("OrlimEngine.RectOffset::get_top", RectOffset_Get_Top)                                                              \
    ICALL("OrlimEngine.RectOffset::set_top", RectOffset_Set_Top)                                                              \
    ICALL("OrlimEngine.RectOffset::get_bottom", RectOffset_Get_Bottom)                                                        \
    ICALL("OrlimEngine.RectOffset::set_bottom", RectOffset_Set_Bottom)                                                        \
    ICALL("OrlimEngine.RectOffset::get_horizontal", RectOffset_Get_Horizontal)                                                \
    ICALL("OrlimEngine.RectOffset::get_vertical", RectOffset_Get_Vertical)                                                    \
    ICALL("OrlimEngine.RectOffset::INTERNAL_CALL_Add", RectOffset_CUSTOM_INTERNAL_CALL_Add)                                   \
    ICALL("OrlimEngine.RectOffset::INTERNAL_CALL_Remove", RectOffset_CUSTOM_INTERNAL_CALL_Remove)                             \
    ICALL("OrlimEngine.GUIStyle::Init", GUIStyle_CUSTOM_Init)                                                                 \
    ICALL("OrlimEngine.GUIStyle::InitCopy", GUIStyle_CUSTOM_InitCopy)                                                         \
    ICALL("OrlimEngine.GUIStyle::Cleanup", GUIStyle_CUSTOM_Cleanup)                                                           \
    ICALL("OrlimEngine.GUIStyle::get_name", GUIStyle_Get_Custom_PropName)                                                     \
    ICALL("OrlimEngine.GUIStyle::set_name", GUIStyle_Set_Custom_PropName)                                                     \
    ICALL("OrlimEngine.GUIStyle::GetStyleStatePtr", GUIStyle_CUSTOM_GetStyleStatePtr)                                         \
    ICALL("OrlimEngine.GUIStyle::AssignStyleState", GUIStyle_CUSTOM_AssignStyleState)                                         \
    ICALL("OrlimEngine.GUIStyle::GetRectOffsetPtr", GUIStyle_CUSTOM_GetRectOffsetPtr)                                         \
    ICALL("OrlimEngine.GUIStyle::AssignRectOffset", GUIStyle_CUSTOM_AssignRectOffset)                                         \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "imagePosition", ImagePosition, ImagePosition)                                         \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "alignment", Alignment, Alignment)                                                     \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "wordWrap", WordWrap, WordWrap)                                                        \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "clipping", Clipping, Clipping)                                                        \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_get_contentOffset", GUIStyle_CUSTOM_INTERNAL_get_contentOffset)                     \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_set_contentOffset", GUIStyle_CUSTOM_INTERNAL_set_contentOffset)                     \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_get_Internal_clipOffset", GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset)         \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset)         \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "fixedWidth", FixedWidth, FixedWidth)                                                  \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "fixedHeight", FixedHeight, FixedHeight)                                               \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "stretchWidth", StretchWidth, StretchWidth)                                            \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "stretchHeight", StretchHeight, StretchHeight)                                         \
    ICALL("OrlimEngine.GUIStyle::Internal_GetLineHeight", GUIStyle_CUSTOM_Internal_GetLineHeight)                             \
    ICALL("OrlimEngine.GUIStyle::SetFontInternal", GUIStyle_CUSTOM_SetFontInternal)                                           \
    ICALL("OrlimEngine.GUIStyle::GetFontInternal", GUIStyle_CUSTOM_GetFontInternal)                                           \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "fontSize", FontSize, FontSize)                                                        \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "fontStyle", FontStyle, FontStyle)                                                     \
    ORLIM_GUISTYLE_PLAIN_ICALLS(ICALL, "richText", RichText, RichText)                                                        \
    ICALL("OrlimEngine.GUIStyle::Internal_Draw", GUIStyle_CUSTOM_Internal_Draw)                                               \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2)                 \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel) \
    ICALL("OrlimEngine.GUIStyle::Internal_GetCursorFlashOffset", GUIStyle_CUSTOM_Internal_GetCursorFlashOffset)               \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor)       \
    ICALL("OrlimEngine.GUIStyle::Internal_DrawWithTextSelection", GUIStyle_CUSTOM_Internal_DrawWithTextSelection)             \
    ICALL("OrlimEngine.GUIStyle::SetDefaultFont", GUIStyle_CUSTOM_SetDefaultFont)                                             \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition) \
    ICALL("OrlimEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex) \
    ICALL("OrlimEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth", GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth) \
    ICALL("OrlimEngine.GUIStyle::Internal_CalcSize", GUIStyle_CUSTOM_Internal_CalcSize)                                       \
    ICALL("OrlimEngine.GUIStyle::Internal_CalcHeight", GUIStyle_CUSTOM_Internal_CalcHeight)                                   \
    ICALL("OrlimEngine.GUIStyle::Internal_CalcMinMaxWidth", GUIStyle_CUSTOM_Internal_CalcMinMaxWidth)

// Hands the whole list to the registration macro under the group name GUIStyle. It stands at the
// end because the expansion names functions that must be declared before it.
ORLIM_DEFINE_BINDINGS_GROUP(GUIStyle, ORLIM_GUISTYLE_ICALLS)
