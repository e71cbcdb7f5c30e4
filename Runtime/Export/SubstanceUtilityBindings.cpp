// The native side of the procedural material and texture calls of scripts that the call
// list does not forward.
#include "generated/common/modules/SubstanceUtilityBindings.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // Procedural materials and textures are exposed to scripts here, mostly by copying native
    // state into new script objects and arrays. The property descriptions take the longest path:
    // each native input becomes one object through DescriptionOf, which fills its fields by name
    // with SetField and its string lists with StringArray. The remaining calls translate flags,
    // loading behaviors and formats into the simpler values that scripts see. Calls on an instance
    // resolve self first and return a fallback if that fails, while the processor usage, support
    // and stop calls act on the class as a whole.
    const int kTextureClassID = 27;

    MonoArray* StringArray(const std::vector<std::string>& texts)
    {
        MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(MonoString*), texts.size());
        // The array holds references, so elements are stored with mono_array_setref, which tells
        // the garbage collector about each store; a plain memory write would not.
        for (size_t i = 0; i < texts.size(); ++i)
            mono_array_setref(array, i, scripting_string_new(texts[i]));
        return array;
    }

    // Follows the convention of mono_field_set_value: for a reference field, value is the object
    // itself, and for a value field it is the address of the data to copy. A name the class does
    // not have is skipped silently, so renaming a script field leaves it at its default with no
    // error.
    void SetField(MonoObject* object, const char* name, void* value)
    {
        if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name))
            mono_field_set_value(object, field, value);
    }

    MonoObject* DescriptionOf(MonoClass* klass, const SubstanceInput& input)
    {
        MonoObject* description = scripting_object_new(klass);
        if (description == nullptr)
            return nullptr;
        SetField(description, "name", scripting_string_new(input.name));
        SetField(description, "label", scripting_string_new(input.label));
        SetField(description, "group", scripting_string_new(input.group));
        // Copied into a local int because SetField needs the address of a value as wide as the
        // script field.
        int type = input.type;
        SetField(description, "type", &type);
        // A range is reported only if the input carries the clamped flag. Minimum, maximum and
        // step are filled in either way, so hasRange is what says whether the limits apply.
        ScriptingBool hasRange = (input.flags & kSubstanceInputClamped) != 0 ? 1 : 0;
        SetField(description, "hasRange", &hasRange);
        float minimum = input.minimum, maximum = input.maximum, step = input.step;
        SetField(description, "minimum", &minimum);
        SetField(description, "maximum", &maximum);
        SetField(description, "step", &step);
        // Only the text of each enum item is passed on. An input without enum values gets an array
        // of length 0, not null.
        std::vector<std::string> options;
        for (const SubstanceEnumItem& item : input.enumValues)
            options.push_back(item.text);
        SetField(description, "enumOptions", StringArray(options));
        SetField(description, "componentLabels", StringArray(input.componentLabels));
        return description;
    }
}

// Descriptions come in the order of the material's inputs, one for each, so index i in the array
// matches input i.
MonoArray* ProceduralMaterial_CUSTOM_GetProceduralPropertyDescriptions(ReadOnlyScriptingObjectOfType<ProceduralMaterial> self)
{
    ORLIM_SELF_OR_RETURN(material, self, nullptr)
    MonoClass* klass = GetScriptingManager().GetCommonClasses().proceduralPropertyDescription;
    const std::vector<SubstanceInput>& inputs = material->GetSubstanceInputs();
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        mono_array_setref(array, i, DescriptionOf(klass, inputs[i]));
    return array;
}

void ProceduralMaterial_CUSTOM_StopRebuilds()
{
    ProceduralMaterial::StopProcessing(false);
}

ScriptingBool ProceduralMaterial_Get_Custom_PropIsLoadTimeGenerated(ReadOnlyScriptingObjectOfType<ProceduralMaterial> self)
{
    ORLIM_SELF_OR_RETURN(material, self, 0)
    const int behavior = material->GetLoadingBehavior();
    // An animated material counts as generated whatever its loading behavior. Otherwise any
    // behavior except the two do-nothing ones does, so the baking behaviors also read as true.
    const bool generated = material->IsFlagSet(kProceduralFlagAnimated) ||
                           (behavior != kProceduralLoadingDoNothing && behavior != kProceduralLoadingDoNothingAndCache);
    return generated ? 1 : 0;
}

// The flag is coarser than the behavior behind it: true always asks for plain generation and false
// for doing nothing, so a baking or caching behavior cannot be chosen through this call.
void ProceduralMaterial_Set_Custom_PropIsLoadTimeGenerated(ReadOnlyScriptingObjectOfType<ProceduralMaterial> self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetLoadingBehavior(value != 0 ? kProceduralLoadingGenerate : kProceduralLoadingDoNothing);
}

ScriptingBool ProceduralMaterial_Get_Custom_PropIsSupported()
{
    return ProceduralMaterial::IsSubstanceSupported() ? 1 : 0;
}

int ProceduralMaterial_Get_Custom_PropSubstanceProcessorUsage()
{
    return ProceduralMaterial::GetProceduralProcessorUsage();
}

void ProceduralMaterial_Set_Custom_PropSubstanceProcessorUsage(int value)
{
    ProceduralMaterial::SetProceduralProcessorUsage(value);
}

MonoArray* ProceduralMaterial_CUSTOM_GetGeneratedTextures(ReadOnlyScriptingObjectOfType<ProceduralMaterial> self)
{
    ORLIM_SELF_OR_RETURN(material, self, nullptr)
    const std::vector<PPtr<ProceduralTexture> >& textures = material->GetTextures();
    // The element class is looked up by class ID 27, while the elements stored are wrappers of
    // ProceduralTexture, so the class found must be one that can hold them.
    MonoClass* klass = GetScriptingManager().ClassIDToScriptingClass(kTextureClassID);
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), textures.size());
    for (size_t i = 0; i < textures.size(); ++i)
        mono_array_setref(array, i, Scripting::ScriptingWrapperFor(static_cast<ProceduralTexture*>(textures[i])));
    return array;
}

ScriptingBool ProceduralMaterial_Get_Custom_PropIsReadable(ReadOnlyScriptingObjectOfType<ProceduralMaterial> self)
{
    ORLIM_SELF_OR_RETURN(material, self, 0)
    return material->IsFlagSet(kProceduralFlagReadable) ? 1 : 0;
}

void ProceduralMaterial_Set_Custom_PropIsReadable(ReadOnlyScriptingObjectOfType<ProceduralMaterial> self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->EnableFlag(kProceduralFlagReadable, value != 0);
}

int ProceduralTexture_CUSTOM_GetProceduralOutputType(ReadOnlyScriptingObjectOfType<ProceduralTexture> self)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return texture->GetType();
}

MonoObject* ProceduralTexture_CUSTOM_GetProceduralMaterial(ReadOnlyScriptingObjectOfType<ProceduralTexture> self)
{
    ORLIM_SELF_OR_RETURN(texture, self, nullptr)
    return Scripting::ScriptingWrapperFor(texture->GetOwner());
}

ScriptingBool ProceduralTexture_Get_Custom_PropHasAlpha(ReadOnlyScriptingObjectOfType<ProceduralTexture> self)
{
    // Relies on the order of the format enumerators: those placed before
    // kProceduralCompressedNoAlpha have alpha, while that one and those after it do not. A new
    // format must be added on the correct side.
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return texture->GetFormat() < kProceduralCompressedNoAlpha ? 1 : 0;
}

int ProceduralTexture_Get_Custom_PropFormat(ReadOnlyScriptingObjectOfType<ProceduralTexture> self)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    const ProceduralMaterial* owner = texture->GetOwner();
    // With either baking behavior the baked format is reported. In the other cases, including a
    // texture without an owner, it is the upload format.
    if (owner != nullptr && (owner->GetLoadingBehavior() == kProceduralLoadingBakeAndKeep ||
                             owner->GetLoadingBehavior() == kProceduralLoadingBakeAndDiscard))
        return int(texture->GetBakedFormat());
    return int(texture->GetUploadFormat());
}

// The four integers are unnamed and unused: whatever block the script asks for, the whole texture
// is returned.
MonoArray* ProceduralTexture_CUSTOM_GetPixels32(ReadOnlyScriptingObjectOfType<ProceduralTexture> self, int, int, int, int)
{
    ORLIM_SELF_OR_RETURN(texture, self, nullptr)
    const int width = std::max(1, texture->GetDataWidth());
    const int height = std::max(1, texture->GetDataHeight());
    // Each side is widened before multiplying, so the product is not computed in int, where 65536
    // by 65536 would overflow.
    const size_t count = size_t(width) * size_t(height);
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().color32, sizeof(ColorRGBA32), count);
    // The whole texture goes into an array of exactly w x h texels; a baked copy of
    // another size is refused rather than written past the array.
    texture->GetPixels32(0, 0, width, height, static_cast<ColorRGBA32*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBA32))));
    return array;
}
