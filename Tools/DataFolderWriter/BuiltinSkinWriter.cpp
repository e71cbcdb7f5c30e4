/*
 * Builds the default GUI skin as data: small flat background textures, then a managed GUISkin
 * object whose styles point at them. AddBuiltinSkin first turns each Look into a texture through
 * MakeLook, keeping name and texture pairs, and SetStyle later finds backgrounds in those pairs by
 * name, so the textures must exist before the styles. The managed half runs only when the GUISkin
 * class can be found. Objects are handed over through outMade as they are made, on failing paths
 * too.
 */
#include "Tools/DataFolderWriter/BuiltinSkinWriter.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandHandlers.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Scripting.h"
#include "Tools/DataFolderWriter/BuiltinResourcesWriter.h"
#include "Tools/DataFolderWriter/TextureWriter.h"

namespace
{
    // Both width and height. With an edge of 3 kept on each side, the middle 6 of the 12 pixels
    // are what stretches.
    const int kTextureSize = 12;
    // Edges of this many pixels keep their size when a background stretches.
    const int kEdge = 3;

    struct Look
    {
        // Serves as the texture's resource name and as the key that StyleLook::states refers to,
        // so a rename must be made in both tables.
        const char* name;
        uint8_t fill[4];
        uint8_t edge[4];
    };

    // Plain flat looks: a darker frame round a fill that brightens under the mouse,
    // darkens when pressed and turns blue when on.
    const Look kLooks[] = {
        {"box", {48, 48, 48, 204}, {24, 24, 24, 230}},
        {"button", {96, 96, 96, 255}, {32, 32, 32, 255}},
        {"button hover", {120, 120, 120, 255}, {32, 32, 32, 255}},
        {"button active", {64, 64, 64, 255}, {16, 16, 16, 255}},
        {"button on", {72, 96, 144, 255}, {24, 32, 64, 255}},
        {"button on hover", {88, 116, 168, 255}, {24, 32, 64, 255}},
        {"toggle", {96, 96, 96, 255}, {32, 32, 32, 255}},
        {"toggle hover", {120, 120, 120, 255}, {32, 32, 32, 255}},
        {"toggle active", {64, 64, 64, 255}, {16, 16, 16, 255}},
        {"toggle on", {72, 96, 144, 255}, {24, 32, 64, 255}},
        {"toggle on hover", {88, 116, 168, 255}, {24, 32, 64, 255}},
        {"toggle on active", {56, 76, 120, 255}, {16, 24, 48, 255}},
        {"window", {40, 40, 40, 235}, {20, 20, 20, 255}},
        {"window on", {48, 48, 56, 245}, {20, 20, 20, 255}},
    };

    // Paints a one pixel frame round the fill: of the 144 pixels 44 take the edge colour and 100
    // the fill. Returns null when the texture cannot be made or the resource table has no row for
    // its name.
    Texture2D* MakeLook(BuiltinResourcesWriter& writer, const Look& look, std::vector<Object*>& outMade)
    {
        TextureDescription description;
        description.name = look.name;
        description.width = description.height = kTextureSize;
        description.format = kTexFormatRGBA32;
        description.wrapMode = 1;
        description.pixels.resize(kTextureSize * kTextureSize * 4);
        for (int y = 0; y < kTextureSize; ++y)
            for (int x = 0; x < kTextureSize; ++x)
            {
                const bool edge = x == 0 || y == 0 || x == kTextureSize - 1 || y == kTextureSize - 1;
                const uint8_t* color = edge ? look.edge : look.fill;
                // Four bytes a pixel, row after row: pixel (1, 1) starts at byte (1 * 12 + 1) * 4
                // = 52 and is the first to take the fill.
                for (int c = 0; c < 4; ++c)
                    description.pixels[(y * kTextureSize + x) * 4 + c] = color[c];
            }
        Texture2D* texture = CreateTextureFromDescription(description);
        if (texture == nullptr)
            return nullptr;
        // Handed over before the table lookup, so a texture whose row is missing still reaches the
        // caller.
        outMade.push_back(texture);
        if (!writer.AddResource(*texture, std::string("GameSkin/") + look.name + ".png"))
        {
            fprintf(stderr, "the built-in resource table has no texture GameSkin/%s.png\n", look.name);
            return nullptr;
        }
        return texture;
    }

    // Gives null for a name that no look has, which SetStyle passes on as a state without a
    // background.
    Texture2D* Find(const std::vector<std::pair<std::string, Texture2D*> >& made, const char* name)
    {
        for (const auto& entry : made)
            if (entry.first == name)
                return entry.second;
        return nullptr;
    }

    // One GUIStyle field of the skin and the values SetStyle puts in it.
    struct StyleLook
    {
        const char* field;
        const char* name;
        // Look names by state index: 0 plain, 1 hover, 2 active, 4 to 6 the same three when on.
        // Entries left out of an initializer are null, so the label has no background in any
        // state.
        const char* states[8];
        int border;
        RectOffset padding;
        int alignment;
    };

    const ColorRGBAf kText(0.9f, 0.9f, 0.9f, 1.0f);
    const ColorRGBAf kBrightText(1.0f, 1.0f, 1.0f, 1.0f);

    // The button has no look of its own for on and active, so index 6 reuses "button active".
    // Every name here must match one in kLooks exactly, as a mismatch gives no error, just a
    // missing background.
    const StyleLook kStyles[] = {
        {"m_box", "box", {"box"}, kEdge, {4, 4, 4, 4}, 1},
        {"m_button", "button", {"button", "button hover", "button active", nullptr, "button on", "button on hover", "button active"}, kEdge, {6, 6, 3, 3}, 4},
        {"m_toggle", "toggle", {"toggle", "toggle hover", "toggle active", nullptr, "toggle on", "toggle on hover", "toggle on active"}, kEdge, {6, 6, 3, 3}, 3},
        {"m_label", "label", {}, 0, {3, 3, 3, 3}, 0},
        {"m_window", "window", {"window", nullptr, nullptr, nullptr, "window on"}, kEdge, {8, 8, 18, 8}, 1},
    };

    // Makes a managed style of the field's own type, stores it in the skin and fills the native
    // GUIStyle behind it. Fails when the class lacks the field or the new object has no native
    // style; in both cases the field is left untouched.
    bool SetStyle(MonoObject* skin, const StyleLook& look, const std::vector<std::pair<std::string, Texture2D*> >& textures)
    {
        MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(skin), look.field);
        if (field == nullptr)
        {
            fprintf(stderr, "the engine's GUISkin has no field %s\n", look.field);
            return false;
        }
        MonoObject* wrapper = CreateScriptingObjectWithConstructor(FieldTypeOf(field));
        GUIStyle* style = Converter_SimpleNativeClass<GUIStyle>::NativeOf(wrapper);
        if (style == nullptr)
            return false;
        // Mono counts a field's offset from the start of the object, header included, so the skin
        // pointer itself is the base.
        StoreObjectReference(reinterpret_cast<char*>(skin) + mono_field_get_offset(field), wrapper);
        style->m_Name = look.name;
        // All eight states are set, with or without a background. Indexes 0 and 4, the plain
        // states off and on, get the dimmer text and the other six the bright one.
        for (int i = 0; i < 8; ++i)
            style->SetStyleState(i, i == 0 || i == 4 ? kText : kBrightText, look.states[i] != nullptr ? Find(textures, look.states[i]) : nullptr);
        // The same width on all four sides: 3 for the styles with a background, 0 for the label.
        style->m_Border = {look.border, look.border, look.border, look.border};
        style->m_Padding = look.padding;
        style->m_Margin = {4, 4, 4, 4};
        style->m_Alignment = look.alignment;
        return true;
    }
}

// Returns true without a skin when the runtime is absent and the skin is not required; a caller
// that needs the skin itself must pass required.
bool AddBuiltinSkin(BuiltinResourcesWriter& writer, std::vector<Object*>& outMade, bool required)
{
    std::vector<std::pair<std::string, Texture2D*> > textures;
    for (const Look& look : kLooks)
    {
        Texture2D* texture = MakeLook(writer, look, outMade);
        if (texture == nullptr)
            return false;
        textures.emplace_back(look.name, texture);
    }

    // A missing manager and a missing class end alike in a null klass, so one test below covers
    // both.
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager != nullptr ? manager->GetMonoClassWithAssemblyName("GUISkin", "OrlimEngine", "OrlimEngine.dll") : nullptr;
    if (klass == nullptr)
    {
        // Every GUI of a player reading these resources would draw without a skin.
        if (required)
            fprintf(stderr, "the built-in GUI skin cannot be written: no managed runtime with OrlimEngine.dll's GUISkin class is running\n");
        return !required;
    }
    MonoScript* script = CreateMonoScriptFromScriptingType(klass);
    if (script == nullptr)
        return false;
    VezeVezozazuv* skin = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The skin goes before its script.
    outMade.push_back(skin);
    outMade.push_back(script);
    skin->SetName("GameSkin");
    skin->SetClass(klass);
    // Asked for after SetClass, because the styles are stored in fields that the GUISkin class
    // declares.
    MonoObject* instance = skin->GetInstance();
    if (instance == nullptr)
        return false;
    for (const StyleLook& look : kStyles)
        if (!SetStyle(instance, look, textures))
            return false;
    // The script goes in first, and if its row is missing the skin is not added at all.
    return writer.AddResource(*script, "GUISkin") && writer.AddResource(*skin, "GameSkin/GameSkin.guiskin");
}
