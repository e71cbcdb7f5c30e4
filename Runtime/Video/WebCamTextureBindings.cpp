// The native side of the webcam texture calls of scripts that the call list does not forward.
#include "generated/common/modules/OrlimEngineWebCamTextureBindings.h"

#include <limits>
#include <vector>
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Video/WebCamTexture.h"

namespace
{
// Laid out as the managed WebCamDevice: the name, then the flags.
struct ScriptWebCamDevice
{
    // A managed reference, so it must be written through the collector's barrier.
    MonoString* name;
    int flags;
};

// Elements for a count scripts asked for: none for a negative or oversized one.
int ElementCount(int width, int height)
{
    // Multiplied in 64 bits: 65536 * 65536 gives 4294967296, which is over the int limit and
    // yields 0, where an int product would overflow.
    const long long count = (long long)width * (long long)height;
    return count > 0 && count <= std::numeric_limits<int>::max() ? int(count) : 0;
}

// The buffer is null while a webcam is stopped, so this guards direct reads that do not go through
// the texture's GetPixels.
bool HasPixels(const BaseWebCamTexture& texture)
{
    return texture.GetImageBuffer() != nullptr && texture.GetBufferWidth() > 0 && texture.GetBufferHeight() > 0;
}
}

void WebCamTexture_CUSTOM_Internal_CreateWebCamTexture(ScriptingObjectOfType<BaseWebCamTexture> self, ICallString device, int requestedWidth,
                                                        int requestedHeight, int requestedFPS)
{
    std::string name = device.AsUTF8();
    BaseWebCamTexture* texture = nullptr;
    // Registered names come before the system's cameras, so a registered device hides a camera of
    // the same name from scripts.
    if (IsWebCamDeviceRegistered(name.c_str()))
    {
        texture = CreateWebCamTexture(name.c_str());
        // A factory may hand over an object that has no instance ID yet; one that already has an
        // ID keeps it.
        if (texture != nullptr && texture->GetInstanceID() == 0)
            Object::AllocateAndAssignInstanceID(texture);
    }
    else
        texture = static_cast<BaseWebCamTexture*>(Object::Produce(WebCamTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // A registered device whose factory makes nothing leaves the script object without a texture.
    if (texture == nullptr)
        return;
    // The order matters: reset to defaults, tie to the script object, awake, and only then take
    // over the script's values, which an earlier assignment would lose to the reset.
    texture->Reset();
    Scripting::ConnectScriptingWrapperToObject(self.GetScriptingObject(), texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->m_RequestedWidth = requestedWidth;
    texture->m_RequestedHeight = requestedHeight;
    texture->m_RequestedFPS = float(requestedFPS);
    // Stores the name the empty request resolves to, so the texture stays with that camera even if
    // the device list changes later.
    if (name.empty())
        name = texture->GetDevice();
    texture->SetDevice(name);
}

MonoString* WebCamTexture_Get_Custom_PropDeviceName(ReadOnlyScriptingObjectOfType<BaseWebCamTexture> self)
{
    ORLIM_SELF_OR_RETURN(texture, self, nullptr)
    return scripting_string_new(texture->GetDevice());
}

void WebCamTexture_Set_Custom_PropDeviceName(ReadOnlyScriptingObjectOfType<BaseWebCamTexture> self, ICallString value)
{
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->SetDevice(value.AsUTF8());
}

// Lists the system's cameras first and then the registered devices whose names are not listed yet.
MonoArray* WebCamTexture_Get_Custom_PropDevices()
{
    std::vector<MonoWebCamDevice> devices;
    // Must come first, since it clears the vector, while the registry appends to it.
    WebCamTexture::GetDeviceNames(devices, false);
    GetRegisteredWebCamDevices(devices);
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().webCamDevice, sizeof(ScriptWebCamDevice), devices.size());
    for (size_t i = 0; i < devices.size(); ++i)
    {
        ScriptWebCamDevice* element = static_cast<ScriptWebCamDevice*>(scripting_array_element_ptr(array, int(i), sizeof(ScriptWebCamDevice)));
        // The array lives on the managed heap, so the collector has to be told of the reference; a
        // plain assignment could leave the string unseen by it. The flags below are a plain number
        // and need no barrier.
        mono_gc_wbarrier_generic_store(&element->name, reinterpret_cast<MonoObject*>(scripting_string_new(devices[i].name)));
        element->flags = devices[i].flags;
    }
    return array;
}

// Transparent black stands for a pixel that cannot be read. For coordinates outside the picture
// the texture's wrap mode is passed along.
ColorRGBAf WebCamTexture_CUSTOM_GetPixel(ReadOnlyScriptingObjectOfType<BaseWebCamTexture> self, int x, int y)
{
    ORLIM_SELF_OR_RETURN(texture, self, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f))
    if (!texture->CanReadPixels() || !HasPixels(*texture))
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    return GetImagePixel<ColorRGBAf>(reinterpret_cast<const uint8_t*>(texture->GetImageBuffer()), texture->GetBufferWidth(), texture->GetBufferHeight(),
                                     texture->GetBufferTextureFormat(), texture->GetWrapMode(), x, y);
}

MonoArray* WebCamTexture_CUSTOM_GetPixels(ReadOnlyScriptingObjectOfType<BaseWebCamTexture> self, int x, int y, int blockWidth, int blockHeight)
{
    // An empty, negative or oversized block gives an empty array, and does so before the texture
    // is even looked at.
    const int count = ElementCount(blockWidth, blockHeight);
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().color, sizeof(ColorRGBAf), size_t(count));
    if (count == 0)
        return array;
    // From here on a texture that cannot be read still returns an array of the requested length,
    // with its elements left as they were allocated.
    ORLIM_SELF_OR_RETURN(texture, self, nullptr)
    if (!texture->CanReadPixels() || !HasPixels(*texture))
        return array;
    // Element 0 exists, because a count of 0 has already returned.
    ColorRGBAf* colors = static_cast<ColorRGBAf*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf)));
    GetImagePixelBlock<ColorRGBAf>(reinterpret_cast<const uint8_t*>(texture->GetImageBuffer()), texture->GetBufferWidth(), texture->GetBufferHeight(),
                                   texture->GetBufferTextureFormat(), x, y, blockWidth, blockHeight, colors);
    return array;
}

// Fills the caller's array, or a new one if null is passed. The length follows the camera's
// picture and not the buffer: 641 x 3 needs 1923 elements, even though the buffer may be 642 wide.
MonoArray* WebCamTexture_CUSTOM_GetPixels32(ReadOnlyScriptingObjectOfType<BaseWebCamTexture> self, MonoArray* colors)
{
    ORLIM_SELF_OR_RETURN(texture, self, nullptr)
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    const long long expected = (long long)width * (long long)height;
    if (colors != nullptr)
    {
        const long long length = (long long)scripting_array_length_safe(colors);
        // Both shorter and longer arrays are refused with an error, and nothing is written to
        // them.
        if (length != expected)
        {
            ErrorString(Format("Input color array length needs to match width * height, but %lld != %d * %d", length, width, height));
            return nullptr;
        }
    }
    else
        colors = scripting_array_new(GetScriptingManager().GetCommonClasses().color32, sizeof(ColorRGBA32), size_t(ElementCount(width, height)));
    // Read back from the array, so the byte size given below fits whichever array is used.
    const size_t length = scripting_array_length_safe(colors);
    // An empty array has no element 0 to point at.
    void* pixels = length > 0 ? scripting_array_element_ptr(colors, 0, sizeof(ColorRGBA32)) : nullptr;
    // The result is not passed on: if the read fails, the array is returned all the same.
    texture->GetPixels(kTexFormatRGBA32, pixels, length * sizeof(ColorRGBA32));
    return colors;
}
