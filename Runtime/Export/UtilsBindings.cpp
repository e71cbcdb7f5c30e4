// The native side of the script's downloads and of its face of the bundle disk cache.
#include "generated/common/modules/UtilsBindings.h"

#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    typedef ScriptingObjectWithIntPtrField<WWW> DownloadArg;
    const char kCachedDownloadBytesMessage[] = "WWWCached data can only be accessed using the assetBundle property!";

#define ORLIM_DOWNLOAD_OR_RETURN(var, self, ...)                                      \
    WWW* var = (self).GetScriptingObject() != nullptr ? (self).GetPtr() : nullptr;    \
    if (var == nullptr)                                                               \
    {                                                                                 \
        Scripting::RaiseNullException("WWW class has already been disposed.");        \
        return __VA_ARGS__;                                                           \
    }

    MonoString* TextOrNull(const std::string& text)
    {
        return text.empty() ? nullptr : scripting_string_new(text.data(), text.size());
    }
}

void WWW_CUSTOM_DestroyWWW(DownloadArg self, ScriptingBool cancel)
{
    if (self.GetScriptingObject() == nullptr)
        return;
    WWW* download = self.GetPtr();
    self.SetPtr(nullptr);
    if (download == nullptr)
        return;
    if (cancel != 0)
        download->Cancel();
    download->Release();
}

void WWW_CUSTOM_InitWWW(DownloadArg self, ICallString url, MonoArray* postData, MonoArray* iHeaders)
{
    WWW::HeaderMap headers;
    const int count = iHeaders != nullptr ? int(scripting_array_length(iHeaders)) : 0;
    // Key, value pairs from the start; an odd last key has no value and is left out.
    for (int i = 0; i + 1 < count; i += 2)
    {
        MonoString* key = *Scripting::GetScriptingArrayStringElementImpl(iHeaders, i);
        MonoString* value = *Scripting::GetScriptingArrayStringElementImpl(iHeaders, i + 1);
        headers[ICallString(key).AsUTF8()] = ICallString(value).AsUTF8();
    }
    const char* data = postData != nullptr ? static_cast<const char*>(scripting_array_element_ptr(postData, 0, 1)) : nullptr;
    const int length = postData != nullptr ? int(scripting_array_length(postData)) : -1;
    self.SetPtr(WWW::Create(url.AsUTF8().c_str(), data, length, headers, false, Hash128(), 0));
}

void WWW_CUSTOM_INTERNAL_CALL_WWW(DownloadArg self, ICallString url, Hash128& version, unsigned int crc)
{
    self.SetPtr(ORLIM_NEW(WWWCached, kMemCurl)(url.AsUTF8().c_str(), version, crc));
}

MonoString* WWW_Get_Custom_PropResponseHeadersString(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    return scripting_string_new(download->GetResponseHeaders());
}

MonoArray* WWW_Get_Custom_PropBytes(DownloadArg self)
{
    ORLIM_DOWNLOAD_OR_RETURN(download, self, nullptr)
    if (download->GetType() == WWW::kCached)
    {
        ErrorString(kCachedDownloadBytesMessage);
        return nullptr;
    }
    MonoClass* byteClass = GetScriptingManager().GetCommonClasses().byte;
    if (download->GetError().empty() && !download->HasDownloadedOrMayBlock())
        return scripting_array_new(byteClass, 1, 0);
    const uint8_t* data = download->GetData();
    const size_t size = data != nullptr ? download->GetSize() : 0;
    MonoArray* array = scripting_array_new(byteClass, 1, size);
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

long long Caching_Get_Custom_PropSpaceOccupied()
{
    return GetCachingManager().GetCachingDiskSpaceUsed();
}

ScriptingBool Caching_CUSTOM_CleanCache()
{
    return GetCachingManager().GetCurrentCache().CleanCache() ? 1 : 0;
}

ScriptingBool Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(ICallString url, Hash128& version)
{
    return GetCachingManager().IsCached(url.AsUTF8(), version) ? 1 : 0;
}

ScriptingBool Caching_CUSTOM_INTERNAL_CALL_MarkAsUsed(ICallString url, Hash128& version)
{
    return GetCachingManager().MarkAsUsed(url.AsUTF8(), version) ? 1 : 0;
}
