/*
 * Connects the script-side gradient to a native GradientNEW whose address sits in an IntPtr field
 * of the managed object. Init fills that field and Cleanup frees the gradient and clears it, while
 * the calls in between read it and fall back to a default result when it is empty. Key arrays
 * coming in are checked and copied into temporary vectors before the gradient is touched, so a
 * refused array leaves the old keys in place. Key arrays going out are built from packed keys,
 * with bytes divided by 255 and times divided by 65535. The table at the end pairs each managed
 * name with its function.
 */
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    typedef ScriptingObjectWithIntPtrField<GradientNEW> GradientArg;

    // The managed key structs, laid out as the engine assembly declares them.
    struct MonoGradientColorKey
    {
        // The struct's size is handed to the array calls as the element size, so a field added or
        // reordered here alone would shift each element after the first.
        ColorRGBAf color;
        float time;
    };

    struct MonoGradientAlphaKey
    {
        // Two floats make 8 bytes, so element 3 starts 24 bytes into the array data.
        float alpha;
        float time;
    };

    // Appends to keys without clearing it, so callers pass a fresh vector. On false a line has
    // been logged and nothing was appended, because both checks come before the loop. An empty
    // array is accepted and leaves keys empty.
    bool ConvertColorKeys(MonoArray* array, std::vector<GradientNEW::ColorKey>& keys)
    {
        if (array == nullptr)
        {
            ErrorString("SetKeys: Invalid input ColorKey array");
            return false;
        }
        const int count = static_cast<int>(mono_array_length_safe(array));
        // Exactly kMaxNumKeys keys still pass; one more refuses the whole array instead of cutting
        // it.
        if (count > GradientNEW::kMaxNumKeys)
        {
            ErrorString(Format("Max number of color keys is %d (given %d)", static_cast<int>(GradientNEW::kMaxNumKeys), count));
            return false;
        }
        const MonoGradientColorKey* source = static_cast<const MonoGradientColorKey*>(scripting_array_element_ptr(array, 0, sizeof(MonoGradientColorKey)));
        for (int i = 0; i < count; ++i)
            keys.emplace_back(source[i].color, source[i].time);
        return true;
    }

    // Follows the same contract as ConvertColorKeys, with alpha keys and its own messages.
    bool ConvertAlphaKeys(MonoArray* array, std::vector<GradientNEW::AlphaKey>& keys)
    {
        if (array == nullptr)
        {
            ErrorString("SetKeys: Invalid input AlphaKey array");
            return false;
        }
        const int count = static_cast<int>(mono_array_length_safe(array));
        if (count > GradientNEW::kMaxNumKeys)
        {
            ErrorString(Format("Max number of alpha keys is %d (given %d)", static_cast<int>(GradientNEW::kMaxNumKeys), count));
            return false;
        }
        const MonoGradientAlphaKey* source = static_cast<const MonoGradientAlphaKey*>(scripting_array_element_ptr(array, 0, sizeof(MonoGradientAlphaKey)));
        for (int i = 0; i < count; ++i)
            keys.emplace_back(source[i].alpha, source[i].time);
        return true;
    }

    void Gradient_CUSTOM_Init(GradientArg self) { self.SetPtr(ORLIM_NEW(GradientNEW, kMemScriptingNativeRuntime)()); }

    // The label must match the one Init allocated with. Clearing the field afterwards makes a
    // second Cleanup find null and do nothing, and later calls see no gradient instead of a freed
    // one.
    void Gradient_CUSTOM_Cleanup(GradientArg self)
    {
        if (GradientNEW* gradient = self.GetPtr())
        {
            ORLIM_DELETE(gradient, kMemScriptingNativeRuntime);
            self.SetPtr(nullptr);
        }
    }

    ColorRGBAf Gradient_CUSTOM_Evaluate(GradientArg self, float time)
    {
        // Time is clamped first, so -0.5 evaluates as 0 and 1.7 as 1. The result comes back as
        // bytes, so a channel of 51 reaches the script as 51 / 255 = 0.2.
        ORLIM_HOLDER_OR_RETURN(gradient, self, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f))
        const ColorRGBA32 c = gradient->Evaluate(time < 0.0f ? 0.0f : (time > 1.0f ? 1.0f : time));
        return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }

    MonoArray* Gradient_Get_Custom_PropColorKeys(GradientArg self)
    {
        ORLIM_HOLDER_OR_RETURN(gradient, self, nullptr)
        const int count = gradient->GetNumColorKeys();
        MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().gradientColorKey, sizeof(MonoGradientColorKey), count);
        MonoGradientColorKey* keys = static_cast<MonoGradientColorKey*>(scripting_array_element_ptr(array, 0, sizeof(MonoGradientColorKey)));
        for (int i = 0; i < count; ++i)
        {
            const ColorRGBA32& c = gradient->GetKey(i);
            // The alpha of a colour key reads back as 255, not 1: the stored byte is the alpha key's.
            keys[i].color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 255.0f);
            // Times are held as whole steps of 1/65535: a stored 13107 reads back as 0.2.
            keys[i].time = gradient->GetColorTime(i) / 65535.0f;
        }
        return array;
    }

    MonoArray* Gradient_Get_Custom_PropAlphaKeys(GradientArg self)
    {
        ORLIM_HOLDER_OR_RETURN(gradient, self, nullptr)
        const int count = gradient->GetNumAlphaKeys();
        MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().gradientAlphaKey, sizeof(MonoGradientAlphaKey), count);
        MonoGradientAlphaKey* keys = static_cast<MonoGradientAlphaKey*>(scripting_array_element_ptr(array, 0, sizeof(MonoGradientAlphaKey)));
        for (int i = 0; i < count; ++i)
        {
            // Alpha key i shares its slot with colour key i: this reads the a byte of the same
            // GetKey(i) whose r, g and b the colour getter returns. The two lists have their own
            // counts and times.
            keys[i].alpha = gradient->GetKey(i).a / 255.0f;
            keys[i].time = gradient->GetAlphaTime(i) / 65535.0f;
        }
        return array;
    }

    void Gradient_Set_Custom_PropColorKeys(GradientArg self, MonoArray* array)
    {
        std::vector<GradientNEW::ColorKey> keys;
        // The array is converted before the gradient is looked up, so a bad array is reported even
        // when there is no gradient.
        if (!ConvertColorKeys(array, keys))
            return;
        ORLIM_HOLDER_OR_RETURN(gradient, self)
        gradient->SetColorKeys(keys.data(), static_cast<unsigned>(keys.size()));
    }

    void Gradient_Set_Custom_PropAlphaKeys(GradientArg self, MonoArray* array)
    {
        std::vector<GradientNEW::AlphaKey> keys;
        if (!ConvertAlphaKeys(array, keys))
            return;
        ORLIM_HOLDER_OR_RETURN(gradient, self)
        gradient->SetAlphaKeys(keys.data(), static_cast<unsigned>(keys.size()));
    }

    void Gradient_CUSTOM_SetKeys(GradientArg self, MonoArray* colorArray, MonoArray* alphaArray)
    {
        std::vector<GradientNEW::ColorKey> colorKeys;
        std::vector<GradientNEW::AlphaKey> alphaKeys;
        // Both arrays must pass before either is applied, so good colours with bad alphas change
        // nothing. If the colours fail, the alpha array is not looked at and only the colour
        // message is logged.
        if (!ConvertColorKeys(colorArray, colorKeys) || !ConvertAlphaKeys(alphaArray, alphaKeys))
            return;
        ORLIM_HOLDER_OR_RETURN(gradient, self)
        gradient->SetKeys(colorKeys.data(), static_cast<unsigned>(colorKeys.size()), alphaKeys.data(), static_cast<unsigned>(alphaKeys.size()));
    }
}

// The list takes the macro to apply to each entry, so the registration code decides what an entry
// expands to. The strings must match the managed declarations exactly.
#define ORLIM_GRADIENT_ICALLS(ICALL)                                                  \
    ICALL("OrlimEngine.Gradient::Init", Gradient_CUSTOM_Init)                          \
    ICALL("OrlimEngine.Gradient::Cleanup", Gradient_CUSTOM_Cleanup)                    \
    ICALL("OrlimEngine.Gradient::Evaluate", Gradient_CUSTOM_Evaluate)                  \
    ICALL("OrlimEngine.Gradient::get_colorKeys", Gradient_Get_Custom_PropColorKeys)    \
    ICALL("OrlimEngine.Gradient::set_colorKeys", Gradient_Set_Custom_PropColorKeys)    \
    ICALL("OrlimEngine.Gradient::get_alphaKeys", Gradient_Get_Custom_PropAlphaKeys)    \
    ICALL("OrlimEngine.Gradient::set_alphaKeys", Gradient_Set_Custom_PropAlphaKeys)    \
    ICALL("OrlimEngine.Gradient::SetKeys", Gradient_CUSTOM_SetKeys)

ORLIM_DEFINE_BINDINGS_GROUP(Gradient, ORLIM_GRADIENT_ICALLS)
