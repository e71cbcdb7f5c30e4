// The texture calls that check readability, create, convert or copy arrays; their
// declarations and table come from Texture.bindings.
#include "generated/common/modules/TextureBindings.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Export/DepthBufferBits.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Read-only handles for objects that managed code passes in. ReadableOrRaise deduces its
    // engine type from them, so each binding gets a typed pointer back without a cast. The
    // creation calls take ScriptingObjectOfType instead, because they attach an engine object to
    // the managed one.
    typedef ReadOnlyScriptingObjectOfType<Texture> TextureArg;
    typedef ReadOnlyScriptingObjectOfType<Texture2D> Texture2DArg;
    typedef ReadOnlyScriptingObjectOfType<Cubemap> CubemapArg;
    typedef ReadOnlyScriptingObjectOfType<Texture3D> Texture3DArg;
    typedef ReadOnlyScriptingObjectOfType<SparseTexture> SparseTextureArg;
    typedef ReadOnlyScriptingObjectOfType<RenderTexture> RenderTextureArg;

    // The receiver, when it is live and keeps its pixels; else the exception and null.
    template<class T>
    T* ReadableOrRaise(ReadOnlyScriptingObjectOfType<T> self)
    {
        // Whenever null comes back, an exception has already been raised, so a caller should just
        // return its neutral value and report nothing more. The two failures differ: a null
        // pointer raises a null exception for the managed object, while a live texture that is not
        // readable raises one carrying its name.
        T* texture = self.GetPtr();
        if (texture == nullptr)
        {
            Scripting::RaiseNullExceptionObject(self.GetScriptingObject());
            return nullptr;
        }
        if (!texture->GetIsReadable())
        {
            Scripting::RaiseMonoException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                                          "texture readable in the Texture Import Settings.",
                                          texture->GetName());
            return nullptr;
        }
        return texture;
    }

    // Takes a pointer to member, so one helper serves the color, byte and rect classes. The class
    // is looked up in the scripting manager on each call rather than cached here.
    MonoClass* CommonClass(MonoClass* CommonScriptingClasses::*member)
    {
        return GetScriptingManager().GetCommonClasses().*member;
    }

    // The element size given here must match the type later used with ArrayData: ColorRGBAf for
    // this array, ColorRGBA32 for the one below. A mismatch would make the engine write at the
    // wrong stride.
    MonoArray* NewColorArray(uintptr_t count)
    {
        return scripting_array_new(CommonClass(&CommonScriptingClasses::color), sizeof(ColorRGBAf), count);
    }

    MonoArray* NewColor32Array(uintptr_t count)
    {
        return scripting_array_new(CommonClass(&CommonScriptingClasses::color32), sizeof(ColorRGBA32), count);
    }

    MonoArray* NewByteArray(const void* data, size_t size)
    {
        MonoArray* array = scripting_array_new(CommonClass(&CommonScriptingClasses::byte), 1, size);
        // An empty array has no first element to point at, and data may be null then, as when
        // GetRawTextureData finds no images. memcpy must not be given a null pointer even for zero
        // bytes.
        if (size != 0)
            std::memcpy(scripting_array_element_ptr(array, 0, 1), data, size);
        return array;
    }

    // T is taken on trust and must have the size of the managed element. Null is passed through,
    // and ArrayLength gives 0 for the same array, so a null array reaches the engine as the pair
    // (null, 0).
    template<class T>
    T* ArrayData(MonoArray* array)
    {
        return array != nullptr ? static_cast<T*>(scripting_array_element_ptr(array, 0, sizeof(T))) : nullptr;
    }

    // The length is counted in elements, not bytes, and narrowed to int because the engine calls
    // used here take int counts. For byte arrays the two units coincide.
    int ArrayLength(MonoArray* array)
    {
        return array != nullptr ? int(scripting_array_length_safe(array)) : 0;
    }

    // A failed initialisation leaves the managed object without an engine texture.
    template<class T, class Init>
    void CreateFromScript(MonoObject* mono, const Init& init, const char* failure)
    {
        // The order matters: the object is produced and reset, then initialised, and only a
        // successfully initialised texture is connected to its managed wrapper and awakened. The
        // init callback therefore runs while no script object refers to the texture yet.
        T* texture = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        if (!init(*texture))
        {
            // The texture is destroyed before the exception is raised, so a failed creation leaves
            // no orphaned engine object. The message goes through "%s" so that a percent sign in
            // it could not be read as a format directive.
            DestroySingleObject(texture);
            Scripting::RaiseMonoException("%s", failure);
            return;
        }
        Scripting::ConnectScriptingWrapperToObject(mono, texture);
        texture->AwakeFromLoad(AwakeFromLoadMode(4));
    }

    const char kTextureCreateFailure[] = "Failed to create texture because of invalid parameters.";

    // Only ever turns readability off; a false argument leaves both flags as they were.
    // Cubemap_CUSTOM_Apply uses it, while the Texture2D version hands the flag to the texture's
    // own Apply.
    void ApplyReadability(Texture2D& texture, bool makeNoLongerReadable)
    {
        if (!makeNoLongerReadable)
            return;
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }

    // The mip checks of the whole-mip Color32 calls.
    bool IsValidDataMip(const Texture2D& texture, int miplevel, const char* call)
    {
        // Valid levels run from 0 to count - 1: with 5 data mips, level 4 passes and level 5 is
        // refused. A bad level is logged against the texture and not raised, so the script carries
        // on after the call.
        const int count = texture.CountDataMipmaps();
        if (miplevel >= 0 && miplevel < count)
            return true;
        ErrorStringWithInstanceID(Format("%s failed: invalid miplevel, must be between 0 and %d", call, count), texture.GetInstanceID());
        return false;
    }

    // Keeps failure apart from an empty result: a failed encode gives the script null, whereas a
    // successful one gives an array even if it holds no bytes. The bytes are copied, so the
    // caller's temporary buffer may go away afterwards.
    MonoArray* EncodedOrNull(bool encoded, const dynamic_array<uint8_t>& bytes)
    {
        return encoded ? NewByteArray(bytes.data(), bytes.size()) : nullptr;
    }
}

Vector2fIcall Texture_Get_Custom_PropTexelSize(TextureArg self)
{
    ORLIM_SELF_OR_RETURN(texture, self, Vector2fIcall{0.0f, 0.0f})
    return Vector2fIcall{texture->GetTexelSizeX(), texture->GetTexelSizeY()};
}

int Texture_CUSTOM_GetNativeTextureID(TextureArg self)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return int(texture->GetNativeTextureID());
}

// ---- Texture2D ----

void Texture2D_CUSTOM_Internal_Create(ScriptingObjectOfType<Texture2D> mono, int width, int height, int format, ScriptingBool mipmap,
                                      ScriptingBool linear, void* nativeTex)
{
    // The colour space is stored only once InitTexture has succeeded, and before CreateFromScript
    // awakens the texture. The image count is 1 here, where a cubemap passes 6, and a null
    // nativeTex arrives as 0.
    CreateFromScript<Texture2D>(
        mono.GetScriptingObject(),
        [&](Texture2D& texture) {
            if (!texture.InitTexture(width, height, TextureFormat(format), mipmap != 0 ? 1 : 0, 1, reinterpret_cast<intptr_t>(nativeTex)))
                return false;
            texture.SetStoredColorSpaceNoDirtyNoApply(linear != 0 ? kTexColorSpaceLinear : kTexColorSpaceSRGB);
            return true;
        },
        kTextureCreateFailure);
}

// Registers another native texture under the texture ID this object already has. The object itself
// is not touched here, so its recorded size and format stay what they were.
void Texture2D_CUSTOM_UpdateExternalTexture(Texture2DArg self, void* nativeTex)
{
    ORLIM_SELF_OR_RETURN(texture, self)
    GetGfxDevice().RegisterNativeTexture(texture->GetTextureID(), reinterpret_cast<intptr_t>(nativeTex));
}

int Texture2D_Get_Custom_PropFormat(Texture2DArg self)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return int(texture->GetTextureFormat());
}

MonoObject* Texture2D_Get_Custom_PropWhiteTexture()
{
    return Scripting::ScriptingWrapperFor(builtintex::GetWhiteTexture());
}

MonoObject* Texture2D_Get_Custom_PropBlackTexture()
{
    return Scripting::ScriptingWrapperFor(builtintex::GetBlackTexture());
}

void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(Texture2DArg self, int x, int y, const ColorRGBAf& color)
{
    if (Texture2D* texture = ReadableOrRaise(self))
        texture->SetPixel(0, x, y, color);
}

ColorRGBAf Texture2D_CUSTOM_GetPixel(Texture2DArg self, int x, int y)
{
    // The transparent black returned for a null texture is only a placeholder, since
    // ReadableOrRaise has raised by then. The same holds for the bilinear and cubemap getters.
    Texture2D* texture = ReadableOrRaise(self);
    return texture != nullptr ? texture->GetPixel(0, x, y) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

ColorRGBAf Texture2D_CUSTOM_GetPixelBilinear(Texture2DArg self, float u, float v)
{
    Texture2D* texture = ReadableOrRaise(self);
    return texture != nullptr ? texture->GetPixelBilinear(0, u, v) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

void Texture2D_CUSTOM_SetPixels(Texture2DArg self, int x, int y, int blockWidth, int blockHeight, MonoArray* colors, int miplevel)
{
    // No size check is made here: the array's length travels with its pointer so that the texture
    // can compare it with the block. A null array arrives as length 0.
    if (Texture2D* texture = ReadableOrRaise(self))
        texture->SetPixels(x, y, blockWidth, blockHeight, ArrayLength(colors), ArrayData<ColorRGBAf>(colors), miplevel, 0);
}

void Texture2D_CUSTOM_SetAllPixels32(Texture2DArg self, MonoArray* colors, int miplevel)
{
    Texture2D* texture = ReadableOrRaise(self);
    // The null test has to come first, because IsValidDataMip takes a reference and reads the
    // texture. The short circuit also keeps an unreadable texture from being reported twice.
    if (texture == nullptr || !IsValidDataMip(*texture, miplevel, "SetPixels32"))
        return;
    texture->SetPixels32(miplevel, ArrayData<ColorRGBA32>(colors), ArrayLength(colors));
}

void Texture2D_CUSTOM_SetBlockOfPixels32(Texture2DArg self, int x, int y, int blockWidth, int blockHeight, MonoArray* colors, int miplevel)
{
    Texture2D* texture = ReadableOrRaise(self);
    if (texture == nullptr || !IsValidDataMip(*texture, miplevel, "SetPixels32"))
        return;
    const int length = ArrayLength(colors);
    // Widened to 64 bits before multiplying, as 65536 x 65536 would overflow an int. The array may
    // be longer than the block but not shorter: a 4x4 block needs 16 colours, so 15 are refused
    // and 20 are accepted.
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    // A negative width times a negative height is positive: each side must be checked too.
    if (blockWidth < 0 || blockHeight < 0 || area >= (int64_t(1) << 31) || area > length)
    {
        ErrorStringWithInstanceID(Format("SetPixels32 failed: array of size %d cannot contain %dx%d area", length, blockWidth, blockHeight),
                                  texture->GetInstanceID());
        return;
    }
    texture->SetPixels32(x, y, blockWidth, blockHeight, ArrayData<ColorRGBA32>(colors), miplevel);
}

ScriptingBool Texture2D_CUSTOM_LoadImage(Texture2DArg self, MonoArray* data)
{
    // Does not ask for a readable texture, unlike the pixel setters. The format the texture has
    // before loading decides the outcome: DXT1, DXT3 and DXT5 textures ask for the image to be
    // compressed again with dithering, others for uncompressed pixels.
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    const TextureFormat format = texture->GetTextureFormat();
    const bool dxt = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    return LoadMemoryBufferIntoTexture(*texture, ArrayData<uint8_t>(data), size_t(ArrayLength(data)),
                                       dxt ? kLoadImageDXTCompressDithered : kLoadImageUncompressed, false)
               ? 1
               : 0;
}

void Texture2D_CUSTOM_LoadRawTextureData(Texture2DArg self, MonoArray* data)
{
    Texture2D* texture = ReadableOrRaise(self);
    if (texture == nullptr)
        return;
    const size_t length = size_t(ArrayLength(data));
    if (texture->LoadRawTextureData(ArrayData<uint8_t>(data), length))
        return;
    // Reached only after the load was refused. Too little data becomes an exception; a refusal for
    // another reason, or a texture without image data, ends quietly with nothing raised.
    const SharedTextureData* images = texture->GetSharedTextureData();
    if (images != nullptr && length < size_t(images->GetImageSize()))
        Scripting::RaiseMonoException("LoadRawTextureData: not enough data provided (will result in overread).");
}

MonoArray* Texture2D_CUSTOM_GetRawTextureData(Texture2DArg self)
{
    ORLIM_SELF_OR_RETURN(texture, self, nullptr)
    const SharedTextureData* images = texture->GetSharedTextureData();
    // A texture without image data gives an empty array, so a null result is left to mean that the
    // receiver was unusable. Otherwise the script receives a copy, and changing it does not alter
    // the texture.
    if (images == nullptr)
        return NewByteArray(nullptr, 0);
    return NewByteArray(images->GetData(), images->GetImagesSize());
}

MonoArray* Texture2D_CUSTOM_GetPixels(Texture2DArg self, int x, int y, int blockWidth, int blockHeight, int miplevel)
{
    Texture2D* texture = ReadableOrRaise(self);
    if (texture == nullptr)
        return nullptr;
    // The array has the 32-bit product's length; a block whose true area differs from it
    // (sides of opposite signs, or more than 2^31 pixels) lies outside every texture and
    // must not be written into it.
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    // Multiplied as unsigned because signed overflow is undefined in C++. For 65537 x 65537 the
    // true area is 4295098369, but the wrapped count is 131073; the two differ, so the array is
    // returned with that length and no pixels are read into it.
    const int count = int(uint32_t(blockWidth) * uint32_t(blockHeight));
    // A negative product is raised to 0, so a block of -2 x 3, whose count is -6, yields an empty
    // array instead of a huge unsigned length.
    MonoArray* colors = NewColorArray(uintptr_t(std::max(count, 0)));
    if (count > 0 && area == count)
        texture->GetPixels(x, y, blockWidth, blockHeight, miplevel, ArrayData<ColorRGBAf>(colors), 0);
    return colors;
}

MonoArray* Texture2D_CUSTOM_GetPixels32(Texture2DArg self, int miplevel)
{
    Texture2D* texture = ReadableOrRaise(self);
    if (texture == nullptr || !IsValidDataMip(*texture, miplevel, "GetPixels32"))
        return nullptr;
    // Small mips are not allowed below the format's minimum side. With a minimum of 4, an 8-pixel
    // side at level 2 would shift down to 2 and is taken as 4, and the array is sized to match.
    // The shifts rely on IsValidDataMip having refused negative levels.
    const int minimum = GetMinimumTextureMipSizeForFormat(texture->GetTextureFormat());
    const int width = std::max(texture->GetDataWidth() >> miplevel, minimum);
    const int height = std::max(texture->GetDataHeight() >> miplevel, minimum);
    MonoArray* colors = NewColor32Array(uintptr_t(width) * uintptr_t(height));
    texture->GetPixels32(miplevel, ArrayData<ColorRGBA32>(colors), width * height);
    return colors;
}

void Texture2D_CUSTOM_Apply(Texture2DArg self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    // Both flags are passed on, so the texture itself handles dropping readability. Once that has
    // happened, a second Apply stops in ReadableOrRaise.
    if (Texture2D* texture = ReadableOrRaise(self))
        texture->Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

ScriptingBool Texture2D_CUSTOM_Resize(Texture2DArg self, int width, int height, int format, ScriptingBool hasMipMap)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return texture->ResizeWithFormat(width, height, TextureFormat(format), hasMipMap != 0) ? 1 : 0;
}

ScriptingBool Texture2D_CUSTOM_Internal_ResizeWH(Texture2DArg self, int width, int height)
{
    // Resizing by width and height alone keeps the current format and mipmap setting, and requires
    // a readable texture. The full Resize above takes both from the script and checks only the
    // receiver.
    Texture2D* texture = ReadableOrRaise(self);
    if (texture == nullptr)
        return 0;
    return texture->ResizeWithFormat(width, height, texture->GetTextureFormat(), texture->HasMipMap()) ? 1 : 0;
}

void Texture2D_CUSTOM_INTERNAL_CALL_Compress(Texture2DArg self, ScriptingBool highQuality)
{
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->Compress(highQuality != 0);
}

MonoArray* Texture2D_CUSTOM_PackTextures(Texture2DArg self, MonoArray* textures, int padding, int maximumAtlasSize, ScriptingBool makeNoLongerReadable)
{
    // A null array counts as 0 entries, so the loop is skipped and the element getter is not
    // called on it.
    const int count = ArrayLength(textures);
    dynamic_array<Texture2D*> entries(kMemTempAlloc);
    entries.resize_initialized(size_t(count), nullptr);
    for (int i = 0; i < count; ++i)
    {
        // A null or destroyed element gives a null pointer. It is kept as an entry instead of
        // being dropped, so that entry i and rectangle i still belong to element i of the script's
        // array.
        Texture2D* texture = ReadOnlyScriptingObjectOfType<Texture2D>{Scripting::GetScriptingArrayObjectElementNoRefImpl(textures, i)}.GetPtr();
        if (texture != nullptr && !texture->GetIsReadable())
        {
            // An unreadable texture is logged and replaced by null, and packing goes on with the
            // others. One bad input therefore does not fail the whole atlas.
            ErrorStringWithInstanceID("Texture atlas needs textures to have Readable flag set!", texture->GetInstanceID());
            texture = nullptr;
        }
        entries[size_t(i)] = texture;
    }
    // One rectangle per input, including the null ones, and the packer writes straight into this
    // managed array. If packing fails the array is abandoned and the script gets null.
    MonoArray* rects = scripting_array_new(CommonClass(&CommonScriptingClasses::rect), sizeof(Rectf), uintptr_t(count));
    ORLIM_SELF_OR_RETURN(atlas, self, nullptr)
    const bool packed = PackTextureAtlasSimple(atlas, maximumAtlasSize, count, entries.data(), ArrayData<Rectf>(rects), padding, true,
                                               makeNoLongerReadable != 0);
    return packed ? rects : nullptr;
}

void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(Texture2DArg self, const Rectf& source, int destX, int destY, ScriptingBool recalculateMipMaps)
{
    Texture2D* texture = ReadableOrRaise(self);
    if (texture == nullptr)
        return;
    // This flag is static, so it applies to all textures at once. It is tested after readability,
    // which means an unreadable texture reports that problem first, and before any pixels are
    // read.
    if (!Texture2D::s_ScreenReadAllowed)
    {
        Scripting::RaiseSecurityException(
            "Reading from the screen is not allowed when you have used a downloaded texture without proper crossdomain.xml authorization");
        return;
    }
    // The source rectangle is truncated to whole pixels towards zero, so x = 10.9 reads from
    // column 10 and a width of 3.7 covers 3 columns. Whether the device inverts its projection is
    // passed along with it.
    texture->ReadPixels(0, int(source.x), int(source.y), int(source.width), int(source.height), destX, destY,
                        GetGfxDevice().IsInvertProjectionMatrix(), recalculateMipMaps != 0);
}

MonoArray* Texture2D_CUSTOM_EncodeToPNG(Texture2DArg self)
{
    Texture2D* texture = ReadableOrRaise(self);
    if (texture == nullptr)
        return nullptr;
    // The encoder fills a temporary native buffer, and EncodedOrNull copies it into a managed
    // array before the buffer is released at the end of the function.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const bool encoded = texture->EncodeToPNG(bytes);
    return EncodedOrNull(encoded, bytes);
}

MonoArray* Texture2D_CUSTOM_EncodeToJPG(Texture2DArg self, int quality)
{
    Texture2D* texture = ReadableOrRaise(self);
    if (texture == nullptr)
        return nullptr;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Quality outside the range is pulled in rather than refused: 150 encodes as 100 and -5 as 0.
    const bool encoded = texture->EncodeToJPG(bytes, std::clamp(quality, 0, 100));
    return EncodedOrNull(encoded, bytes);
}

// ---- Cubemap ----

void Cubemap_CUSTOM_INTERNAL_CALL_SetPixel(CubemapArg self, int face, int x, int y, const ColorRGBAf& color)
{
    if (Cubemap* cubemap = ReadableOrRaise(self))
        cubemap->SetPixel(face, x, y, color);
}

ColorRGBAf Cubemap_CUSTOM_GetPixel(CubemapArg self, int face, int x, int y)
{
    Cubemap* cubemap = ReadableOrRaise(self);
    return cubemap != nullptr ? cubemap->GetPixel(face, x, y) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

namespace
{
    int CubemapMipSize(const Cubemap& cubemap, int miplevel)
    {
        // Shifting a 32-bit int by a negative count or by 32 and more is undefined, so the level
        // is limited first. A 64-pixel face at level 3 gives 8; at level 10 the shift gives 0,
        // which is raised to 1. A negative level is sized like level 0.
        const int shift = std::clamp(miplevel, 0, 31);
        return std::max(cubemap.GetDataWidth() >> shift, 1);
    }
}

MonoArray* Cubemap_CUSTOM_GetPixels(CubemapArg self, int face, int miplevel)
{
    Cubemap* cubemap = ReadableOrRaise(self);
    if (cubemap == nullptr)
        return nullptr;
    // One side is enough because cubemap faces are square. GetPixels is given no array length, so
    // the array must hold size x size colours for the same level that is read.
    const int size = CubemapMipSize(*cubemap, miplevel);
    MonoArray* colors = NewColorArray(uintptr_t(size) * uintptr_t(size));
    cubemap->GetPixels(0, 0, size, size, miplevel, ArrayData<ColorRGBAf>(colors), face);
    return colors;
}

void Cubemap_CUSTOM_SetPixels(CubemapArg self, MonoArray* colors, int face, int miplevel)
{
    Cubemap* cubemap = ReadableOrRaise(self);
    if (cubemap == nullptr)
        return;
    // The block covers the whole face at this level, and the array's real length is passed so it
    // can be compared with size x size. The script cannot write part of a face through this call.
    const int size = CubemapMipSize(*cubemap, miplevel);
    cubemap->SetPixels(0, 0, size, size, ArrayLength(colors), ArrayData<ColorRGBAf>(colors), miplevel, face);
}

void Cubemap_CUSTOM_Apply(CubemapArg self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    Cubemap* cubemap = ReadableOrRaise(self);
    if (cubemap == nullptr)
        return;
    // The flags change before the upload, so either update below already runs on a texture marked
    // unreadable and unreloadable. Without mipmap updating, the second variant uploads and leaves
    // the lower levels alone.
    ApplyReadability(*cubemap, makeNoLongerReadable != 0);
    if (updateMipmaps != 0)
        cubemap->UpdateImageData();
    else
        cubemap->UpdateImageDataDontTouchMipmap();
}

int Cubemap_Get_Custom_PropFormat(CubemapArg self)
{
    ORLIM_SELF_OR_RETURN(cubemap, self, 0)
    return int(cubemap->GetTextureFormat());
}

void Cubemap_CUSTOM_Internal_Create(ScriptingObjectOfType<Cubemap> mono, int size, int format, ScriptingBool mipmap)
{
    // The side is used for both width and height, which is what lets CubemapMipSize look at the
    // width alone. The 6 is the number of faces, and 0 stands where Texture2D passes its native
    // texture.
    CreateFromScript<Cubemap>(
        mono.GetScriptingObject(),
        [&](Cubemap& cubemap) { return cubemap.InitTexture(size, size, TextureFormat(format), mipmap != 0 ? 1 : 0, 6, 0); },
        kTextureCreateFailure);
}

void Cubemap_CUSTOM_SmoothEdges(CubemapArg self, int smoothRegionWidthInPixels)
{
    ORLIM_SELF_OR_RETURN(cubemap, self)
    cubemap->FixupEdges(smoothRegionWidthInPixels);
}

// ---- Texture3D ----

namespace
{
    // Each axis is halved on its own and held at 1 or more. A 64x32x4 volume at level 3 is 8 x 4 x
    // 1, or 32 pixels, the depth having shifted to 0. The factors are widened before multiplying,
    // since a large volume can exceed an int.
    uintptr_t VolumeMipPixelCount(const Texture3D& texture, int miplevel)
    {
        const int shift = std::clamp(miplevel, 0, 31);
        return uintptr_t(std::max(texture.GetDataWidth() >> shift, 1)) * uintptr_t(std::max(texture.GetDataHeight() >> shift, 1)) *
               uintptr_t(std::max(texture.GetDepth() >> shift, 1));
    }
}

MonoArray* Texture3D_CUSTOM_GetPixels(Texture3DArg self, int miplevel)
{
    ORLIM_SELF_OR_RETURN(texture, self, nullptr)
    MonoArray* colors = NewColorArray(VolumeMipPixelCount(*texture, miplevel));
    // Only the pointer is passed, with no length, so the size from VolumeMipPixelCount is what
    // keeps the write inside the array. It must follow the same mip rule as the texture;
    // GetPixels32 below depends on this too.
    texture->GetPixels(ArrayData<ColorRGBAf>(colors), miplevel);
    return colors;
}

MonoArray* Texture3D_CUSTOM_GetPixels32(Texture3DArg self, int miplevel)
{
    ORLIM_SELF_OR_RETURN(texture, self, nullptr)
    MonoArray* colors = NewColor32Array(VolumeMipPixelCount(*texture, miplevel));
    texture->GetPixels32(ArrayData<ColorRGBA32>(colors), miplevel);
    return colors;
}

void Texture3D_CUSTOM_SetPixels(Texture3DArg self, MonoArray* colors, int miplevel)
{
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->SetPixels(ArrayLength(colors), ArrayData<ColorRGBAf>(colors), miplevel);
}

void Texture3D_CUSTOM_SetPixels32(Texture3DArg self, MonoArray* colors, int miplevel)
{
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->SetPixels32(ArrayLength(colors), ArrayData<ColorRGBA32>(colors), miplevel);
}

void Texture3D_CUSTOM_Apply(Texture3DArg self, ScriptingBool updateMipmaps)
{
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->UpdateImageData(updateMipmaps != 0);
}

void Texture3D_CUSTOM_Internal_Create(ScriptingObjectOfType<Texture3D> mono, int width, int height, int depth, int format, ScriptingBool mipmap)
{
    CreateFromScript<Texture3D>(
        mono.GetScriptingObject(),
        [&](Texture3D& texture) { return texture.InitTexture(width, height, depth, TextureFormat(format), mipmap != 0); },
        kTextureCreateFailure);
}

// ---- SparseTexture ----

void SparseTexture_CUSTOM_Internal_Create(ScriptingObjectOfType<SparseTexture> mono, int width, int height, int format, int mipCount,
                                          ScriptingBool linear)
{
    // Unlike the other creation calls, this takes an explicit mip count instead of a yes or no,
    // and the colour space goes into InitTexture directly rather than being stored afterwards.
    CreateFromScript<SparseTexture>(
        mono.GetScriptingObject(),
        [&](SparseTexture& texture) { return texture.InitTexture(width, height, TextureFormat(format), mipCount, linear != 0); },
        "Failed to create sparse texture because of invalid parameters.");
}

void SparseTexture_CUSTOM_UpdateTile(SparseTextureArg self, int tileX, int tileY, int miplevel, MonoArray* data)
{
    // The length counts whole ColorRGBA32 pixels here, while the raw variant below passes a count
    // of bytes. The two must not be swapped, as four bytes make one pixel.
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->UploadTileColor32(tileX, tileY, miplevel, ArrayData<ColorRGBA32>(data), ArrayLength(data));
}

void SparseTexture_CUSTOM_UpdateTileRaw(SparseTextureArg self, int tileX, int tileY, int miplevel, MonoArray* data)
{
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->UploadTile(tileX, tileY, miplevel, ArrayData<uint8_t>(data), ArrayLength(data));
}

void SparseTexture_CUSTOM_UnloadTile(SparseTextureArg self, int tileX, int tileY, int miplevel)
{
    // Unloading is an upload without data. UpdateTileRaw with a null array ends in the same call
    // with the same arguments, because ArrayData and ArrayLength turn null into null and 0.
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->UploadTile(tileX, tileY, miplevel, nullptr, 0);
}

// ---- RenderTexture ----

void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObjectOfType<RenderTexture> rt)
{
    // Follows the steps of CreateFromScript but has no initialisation that can fail, so there is
    // no failure path. No size or format is set here, and the discardable mark is set before the
    // texture is connected and awakened.
    RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    // A script's texture: its surfaces are marked so when they are created.
    texture->SetDiscardableSurfaces(true);
    Scripting::ConnectScriptingWrapperToObject(rt.GetScriptingObject(), texture);
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
}

MonoObject* RenderTexture_CUSTOM_GetTemporary(int width, int height, int depthBuffer, int format, int readWrite, int antiAliasing)
{
    // Scripts give depth as a number of bits, which is converted to the engine's format first. If
    // no buffer can be had, the script gets null and no exception is raised here.
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(width, height, DepthBufferFormatFromBits(depthBuffer), format, 2,
                                                                    RenderTextureReadWrite(readWrite), antiAliasing);
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

void RenderTexture_CUSTOM_ReleaseTemporary(RenderTextureArg temp)
{
    // The pointer is handed over without a receiver check, so a null or destroyed argument reaches
    // the manager as null and raises nothing in this function.
    GetRenderBufferManager().ReleaseTempBuffer(temp.GetPtr());
}

int RenderTexture_Get_Custom_PropDepth(RenderTextureArg self)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return DepthBufferBitsFromFormat(texture->GetDepthFormat());
}

void RenderTexture_Set_Custom_PropDepth(RenderTextureArg self, int value)
{
    // The setter converts bits to a format and the getter converts the format back to bits, so
    // what a script reads is derived from the stored format and not a copy of the number it wrote.
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->SetDepthFormat(DepthBufferFormatFromBits(value));
}

namespace
{
    bool HasAtMostOneBit(int value)
    {
        // Subtracting 1 clears the lowest set bit and sets those below it. For 8, 8 & 7 is 0, so
        // it passes; for 6, 6 & 5 is 4, so it fails. Zero passes as well, hence "at most one".
        return (value & (value - 1)) == 0;
    }
}

ScriptingBool RenderTexture_Get_Custom_PropIsPowerOfTwo(RenderTextureArg self)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return HasAtMostOneBit(texture->GetWidth()) && HasAtMostOneBit(texture->GetHeight()) ? 1 : 0;
}

void RenderTexture_Set_Custom_PropIsPowerOfTwo(RenderTextureArg self, ScriptingBool)
{
    // Being a power of two follows from the width and height, so the given value is ignored. The
    // receiver is still checked, and the cast to void only silences the unused variable warning.
    ORLIM_SELF_OR_RETURN(texture, self)
    (void)texture;
}

ScriptingBool RenderTexture_Get_Custom_PropIsCubemap(RenderTextureArg self)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return texture->GetDimension() == kTexDimCUBE ? 1 : 0;
}

void RenderTexture_Set_Custom_PropIsCubemap(RenderTextureArg self, ScriptingBool value)
{
    // Cube and volume share a single dimension value. Setting one to true therefore ends the
    // other, and setting either to false makes the texture 2D, even if it was the other kind
    // before.
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->SetDimension(value != 0 ? kTexDimCUBE : kTexDim2D);
}

ScriptingBool RenderTexture_Get_Custom_PropIsVolume(RenderTextureArg self)
{
    ORLIM_SELF_OR_RETURN(texture, self, 0)
    return texture->GetDimension() == kTexDim3D ? 1 : 0;
}

void RenderTexture_Set_Custom_PropIsVolume(RenderTextureArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->SetDimension(value != 0 ? kTexDim3D : kTexDim2D);
}

namespace
{
    // A dead receiver raises nothing here: the buffer names no texture and no surface.
    void StoreRenderBuffer(RenderTextureArg self, ScriptingRenderBuffer& res, bool depth)
    {
        // The result is cleared before anything can return, so the caller does not see stale
        // contents when the receiver is dead.
        res = ScriptingRenderBuffer{0, 0, nullptr};
        RenderTexture* texture = self.GetPtr();
        if (texture == nullptr)
            return;
        res.instanceID = texture->GetInstanceID();
        // The surfaces must be created before their handles are read. Asking for a buffer can thus
        // allocate the texture's surfaces as a side effect.
        texture->Create();
        res.surface = (depth ? texture->GetDepthSurfaceHandle() : texture->GetColorSurfaceHandle()).object;
    }
}

void RenderTexture_CUSTOM_GetColorBuffer(RenderTextureArg self, ScriptingRenderBuffer& res)
{
    StoreRenderBuffer(self, res, false);
}

void RenderTexture_CUSTOM_GetDepthBuffer(RenderTextureArg self, ScriptingRenderBuffer& res)
{
    StoreRenderBuffer(self, res, true);
}

void RenderTexture_CUSTOM_SetGlobalShaderProperty(RenderTextureArg self, ICallString propertyName)
{
    // The UTF-8 string is a temporary that lives until the end of this statement, so its character
    // pointer is valid during the call and must not be kept beyond it.
    ORLIM_SELF_OR_RETURN(texture, self)
    texture->SetGlobalProperty(propertyName.AsUTF8().c_str());
}

MonoObject* RenderTexture_Get_Custom_PropActive()
{
    RenderTexture* active = RenderTexture::GetActive();
    return active != nullptr ? Scripting::ScriptingWrapperFor(active) : nullptr;
}

void RenderTexture_Set_Custom_PropActive(RenderTextureArg value)
{
    // Null is a legal value here and is passed on, unlike a null receiver elsewhere, so there is
    // no check. The getter above likewise reports no active texture as null.
    RenderTexture::SetActive(value.GetPtr(), 0, -1, 0);
}

void RenderTexture_CUSTOM_Internal_GetTexelOffset(RenderTextureArg self, Vector2fIcall* offset)
{
    *offset = Vector2fIcall{0.0f, 0.0f};
    // The offset was zeroed first, so it is defined on each way out, including this one and an
    // unusable receiver. Devices that need the shift get half a texel per axis: a texel size of
    // 0.25 gives 0.125. The pointer itself must not be null.
    if (!GetGfxDevice().UsesHalfTexelOffset())
        return;
    ORLIM_SELF_OR_RETURN(texture, self)
    *offset = Vector2fIcall{texture->GetTexelSizeX() * 0.5f, texture->GetTexelSizeY() * 0.5f};
}
