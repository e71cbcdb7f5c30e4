// The native side of the script's downloads and of its face of the bundle disk cache.
#include "generated/common/modules/UtilsBindings.h"

#include "Runtime/Export/WWW.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The script object together with its pointer to the native download. The pointer is null once
    // the download has been destroyed, so it has to be tested before use.
    typedef ScriptingObjectWithIntPtrField<WWW> DownloadArg;
    const char kCachedDownloadBytesMessage[] = "WWWCached data can only be accessed using the assetBundle property!";

// Declares var in the caller's own scope, so the macro cannot be wrapped in a block of its own. A
// null script object or a null native pointer raises the script's null exception and leaves the
// binding with the value given last. Void bindings give no value, and the line becomes a plain
// return.
#define ORLIM_DOWNLOAD_OR_RETURN(var, self, ...)                                      \
    WWW* var = (self).GetScriptingObject() != nullptr ? (self).GetPtr() : nullptr;    \
    if (var == nullptr)                                                               \
    {                                                                                 \
        Scripting::RaiseNullException("WWW class has already been disposed.");        \
        return __VA_ARGS__;                                                           \
    }

    // True tells the caller to give up. A cached download offers a bundle and no raw bytes, so a
    // request for them is answered with a logged error and not with an exception.
    bool RefusedAsCached(WWW& download)
    {
        if (download.GetType() != WWW::kCached)
            return false;
        ErrorString(kCachedDownloadBytesMessage);
        return true;
    }

    // No text becomes null and not an empty string, so a script can tell that there was no error
    // by comparing with null.
    MonoString* TextOrNull(const std::string& text)
    {
        return text.empty() ? nullptr : scripting_string_new(text.data(), text.size());
    }
}

// Gives up the script's reference. The download may live on after this, because each record made
// by CallWhenDone holds a reference of its own.
void WWW_CUSTOM_DestroyWWW(DownloadArg self, ScriptingBool cancel)
{
    if (self.GetScriptingObject() == nullptr)
        return;
    WWW* download = self.GetPtr();
    // Cleared before the reference goes: a second call finds null and returns, and later property
    // reads raise the disposed exception instead of reaching a deleted download.
    self.SetPtr(nullptr);
    if (download == nullptr)
        return;
    // Cancelling has to come before Release, after which the download may no longer exist.
    if (cancel != 0)
        download->Cancel();
    download->Release();
}

// Starts the request and returns without waiting for it. The script object then owns the one
// reference the new download is born with.
void WWW_CUSTOM_InitWWW(DownloadArg self, ICallString url, MonoArray* postData, MonoArray* iHeaders)
{
    WWW::HeaderMap headers;
    const int count = iHeaders != nullptr ? int(scripting_array_length(iHeaders)) : 0;
    // Key, value pairs from the start; an odd last key has no value and is left out.
    for (int i = 0; i + 1 < count; i += 2)
    {
        MonoString* key = *Scripting::GetScriptingArrayStringElementImpl(iHeaders, i);
        MonoString* value = *Scripting::GetScriptingArrayStringElementImpl(iHeaders, i + 1);
        // A key given twice keeps its later value.
        headers[ICallString(key).AsUTF8()] = ICallString(value).AsUTF8();
    }
    // A null array gives length -1, which the request reads as having no body. Length 0 with a
    // non-null pointer is different: the WWWCurl constructor refuses it with an error.
    const char* data = postData != nullptr ? static_cast<const char*>(scripting_array_element_ptr(postData, 0, 1)) : nullptr;
    const int length = postData != nullptr ? int(scripting_array_length(postData)) : -1;
    // The post bytes are copied while the request is constructed, so the managed array need not
    // stay alive or in place during the transfer.
    self.SetPtr(WWW::Create(url.AsUTF8().c_str(), data, length, headers, false, Hash128(), 0));
}

MonoString* Hash128_CUSTOM_ToString(const Hash128& self)
{
    return scripting_string_new(Hash128ToString(self));
}

Hash128 Hash128_CUSTOM_Parse(ICallString hashString)
{
    return StringToHash128(hashString.AsUTF8());
}

// Downloads here face no web security policy.
ScriptingBool WWW_CUSTOM_enforceWebSecurityRestrictions(ScriptingObjectWithIntPtrField<WWW>)
{
    return 0;
}

// Makes a new texture at each call. A download that failed or is not finished still yields a
// texture object, loaded from a null buffer of size 0; null is returned just for a disposed or
// cached download.
MonoObject* WWW_CUSTOM_GetTexture(DownloadArg self, ScriptingBool markNonReadable)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    if (RefusedAsCached(*download))
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (download->HasDownloadedOrMayBlock())
        LoadMemoryBufferIntoTexture(*texture, download->GetData(), download->GetData() != nullptr ? download->GetSize() : 0, kLoadImageUncompressed, markNonReadable != 0);
    else
        LoadMemoryBufferIntoTexture(*texture, nullptr, 0, kLoadImageUncompressed, markNonReadable != 0);
    return Scripting::ScriptingWrapperFor(texture);
}

// The first flag (legacy 3D) is not the download's to decide.
MonoObject* WWW_CUSTOM_GetAudioClipInternal(DownloadArg self, ScriptingBool, ScriptingBool stream, ScriptingBool compressed, int audioType)
{
    // Asked before the download is looked at: without an audio module the answer is null even for
    // a disposed download, and no exception is raised.
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    if (RefusedAsCached(*download))
        return nullptr;
    return Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(audio->CreateAudioClipFromWWW(*download, stream != 0, compressed != 0, audioType)));
}

// The download is tested before the audio module here, so a disposed one raises its exception
// whether or not there is audio.
MonoObject* WWW_Get_Custom_PropMovie(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    if (RefusedAsCached(*download))
        return nullptr;
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(audio->CreateMovieTextureFromWWW(*download)));
}

// Replaces the content of an existing texture. If the download has failed or is not ready the
// method returns before touching the texture, which keeps its old image.
void WWW_CUSTOM_LoadImageIntoTexture(DownloadArg self, ReadOnlyScriptingObjectOfType<Texture2D> tex)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self)
    if (RefusedAsCached(*download) || !download->HasDownloadedOrMayBlock())
        return;
    ORLIM_SELF_OR_RETURN(texture, tex)
    const TextureFormat format = texture->GetTextureFormat();
    // The texture's present format picks the compression: format 10, 11 or 12 is compressed again
    // with dithering, while format 5, for example, is loaded uncompressed.
    const LoadImageCompression compression = format == 10 || format == 11 || format == 12 ? kLoadImageDXTCompressDithered : kLoadImageUncompressed;
    const uint8_t* data = download->GetData();
    LoadMemoryBufferIntoTexture(*texture, data, data != nullptr ? download->GetSize() : 0, compression, false);
}

// The request lives for this call alone: it is created, read and released here, and a failure
// gives an empty string.
MonoString* WWW_CUSTOM_GetURL(ICallString url)
{
    WWW* download = WWW::Create(url.AsUTF8().c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
    if (download == nullptr)
        return scripting_string_new("");
    std::string text;
    if (download->HasDownloadedOrMayBlock())
    {
        // GetData waits for the transfer, so it has to come before GetSize is used for the length.
        const uint8_t* data = download->GetData();
        if (data != nullptr)
            text.assign(reinterpret_cast<const char*>(data), download->GetSize());
    }
    // The text was copied out above, because the buffer goes with the last reference.
    download->Release();
    return scripting_string_new(text.data(), text.size());
}

int WWW_Get_Custom_PropThreadPriority(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, 0)
    return int(download->GetThreadPriority());
}

void WWW_Set_Custom_PropThreadPriority(DownloadArg self, int value)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self)
    download->SetThreadPriority(ThreadPriority(value));
}

// Has to allocate with kMemCurl, since Release deletes downloads under that label. The constructor
// already begins the cache load or the download.
void WWW_CUSTOM_INTERNAL_CALL_WWW(DownloadArg self, ICallString url, Hash128& version, unsigned int crc)
{
    self.SetPtr(ORLIM_NEW(WWWCached, kMemCurl)(url.AsUTF8().c_str(), version, crc));
}

MonoString* WWW_Get_Custom_PropResponseHeadersString(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    return scripting_string_new(download->GetResponseHeaders());
}

// Copies the body into a new managed array, so the script's bytes outlive the download.
MonoArray* WWW_Get_Custom_PropBytes(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    if (RefusedAsCached(*download))
        return nullptr;
    MonoClass* byteClass = GetScriptingManager().GetCommonClasses().byte;
    // The error is asked first because HasDownloadedOrMayBlock is also false after a failure. An
    // unfinished download gives an empty array, but a failed one goes on and hands out what
    // arrived, such as the page sent with a 404.
    if (download->GetError().empty() && !download->HasDownloadedOrMayBlock())
        return scripting_array_new(byteClass, 1, 0);
    const uint8_t* data = download->GetData();
    const size_t size = data != nullptr ? download->GetSize() : 0;
    MonoArray* array = scripting_array_new(byteClass, 1, size);
    // With no bytes data may be null, and an empty array has no first element to copy to.
    if (size > 0)
        memcpy(scripting_array_element_ptr(array, 0, 1), data, size);
    return array;
}

int WWW_Get_Custom_PropSize(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, 0)
    return download->HasDownloadedOrMayBlock() ? int(download->GetSize()) : 0;
}

MonoString* WWW_Get_Custom_PropError(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    return TextOrNull(download->GetError());
}

ScriptingBool WWW_Get_Custom_PropIsDone(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, 0)
    return download->IsDone() ? 1 : 0;
}

float WWW_Get_Custom_PropProgress(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, 0.0f)
    return download->GetProgress();
}

float WWW_Get_Custom_PropUploadProgress(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, 0.0f)
    return download->GetUploadProgress();
}

int WWW_Get_Custom_PropBytesDownloaded(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, 0)
    return int(download->GetSize());
}

MonoString* WWW_Get_Custom_PropUrl(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    return scripting_string_new(download->GetUrl());
}

// The one content property that serves cached downloads as well as plain ones; the others refuse
// them.
MonoObject* WWW_Get_Custom_PropAssetBundle(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    return Scripting::ScriptingWrapperFor(ExtractAssetBundle(*download));
}

ScriptingBool Caching_Get_Custom_PropEnabled()
{
    return GetCachingManager().GetEnabled() ? 1 : 0;
}

void Caching_Set_Custom_PropEnabled(ScriptingBool value)
{
    GetCachingManager().SetEnabled(value != 0);
}

ScriptingBool Caching_Get_Custom_PropReady()
{
    return GetCachingManager().GetIsReady() ? 1 : 0;
}

int Caching_Get_Custom_PropExpirationDelay()
{
    return GetCachingManager().GetExpirationDelay();
}

void Caching_Set_Custom_PropExpirationDelay(int value)
{
    GetCachingManager().GetCurrentCache().SetExpirationDelay(value);
}

// Works on the cache with the given name, whichever cache is current.
ScriptingBool Caching_CUSTOM_CleanNamedCache(ICallString name)
{
    return CachingManager::CleanCache(name.AsUTF8()) ? 1 : 0;
}

// Entries are found by file name and version, not by URL alone: nothing to answer.
ScriptingBool Caching_CUSTOM_DeleteFromCache(ICallString)
{
    return 0;
}

// No lookup is made: the answer is -1 whatever the URL, for the same reason as in DeleteFromCache.
int Caching_CUSTOM_GetVersionFromCache(ICallString)
{
    return -1;
}

MonoArray* Caching_Get_Custom_PropIndex()
{
    // Laid out as the managed CacheIndex: the name, then the used bytes and the expiration.
    struct ScriptCacheIndex
    {
        // Order and sizes of these fields have to match the managed struct, because the array
        // elements are written through this layout and its size is the stride.
        MonoString* name;
        int bytesUsed;
        int expires;
    };
    MonoClass* indexClass = mono_class_from_name(GetMonoManager().GetEngineImage(), "OrlimEngine", "CacheIndex");
    if (indexClass == nullptr)
        return nullptr;
    const std::vector<Cache*>& caches = GetGlobalCachingManager().GetCacheIndices();
    MonoArray* array = scripting_array_new(indexClass, sizeof(ScriptCacheIndex), caches.size());
    for (size_t i = 0; i < caches.size(); ++i)
    {
        ScriptCacheIndex* element = static_cast<ScriptCacheIndex*>(scripting_array_element_ptr(array, int(i), sizeof(ScriptCacheIndex)));
        // A reference stored into the managed heap has to go through the write barrier, or the
        // collector may miss it and free the string. The plain integers below need none.
        mono_gc_wbarrier_generic_store(&element->name, reinterpret_cast<MonoObject*>(scripting_string_new(caches[i]->GetName())));
        element->bytesUsed = int(caches[i]->GetUsedBytes());
        element->expires = int(caches[i]->GetExpirationTime());
    }
    return array;
}

long long Caching_Get_Custom_PropSpaceFree()
{
    return GetCachingManager().GetCachingDiskSpaceFree();
}

long long Caching_Get_Custom_PropMaximumAvailableDiskSpace()
{
    return GetCachingManager().GetMaximumDiskSpaceAvailable();
}

void Caching_Set_Custom_PropMaximumAvailableDiskSpace(long long value)
{
    GetCachingManager().SetMaximumDiskSpaceAvailable(value);
}

// Gives the same figure as the free space property.
long long Caching_Get_Custom_PropSpaceAvailable()
{
    return GetCachingManager().GetCachingDiskSpaceFree();
}

long long Caching_Get_Custom_PropSpaceUsed()
{
    return GetCachingManager().GetCachingDiskSpaceUsed();
}

// Gives the same figure as the used space property.
long long Caching_Get_Custom_PropSpaceOccupied()
{
    return GetCachingManager().GetCachingDiskSpaceUsed();
}

// Empties the current cache; other caches are reached by name through CleanNamedCache.
ScriptingBool Caching_CUSTOM_CleanCache()
{
    return GetCachingManager().GetCurrentCache().CleanCache() ? 1 : 0;
}

// A hit needs both the URL and the version: the same URL under another hash is a different entry.
ScriptingBool Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(ICallString url, Hash128& version)
{
    return GetCachingManager().IsCached(url.AsUTF8(), version) ? 1 : 0;
}

ScriptingBool Caching_CUSTOM_INTERNAL_CALL_MarkAsUsed(ICallString url, Hash128& version)
{
    return GetCachingManager().MarkAsUsed(url.AsUTF8(), version) ? 1 : 0;
}

void OrlimLogWriter_CUSTOM_WriteStringToOrlimLog(ICallString s)
{
    if (s.IsNull())
        return;
    // The text is passed as an argument and not as the format, so a percent sign in a script's
    // string is printed as it stands.
    printf_console("%s", s.AsUTF8().c_str());
}

void* OrlimEventQueueSystem_CUSTOM_GetGlobalEventQueue()
{
    return nullptr;
}
