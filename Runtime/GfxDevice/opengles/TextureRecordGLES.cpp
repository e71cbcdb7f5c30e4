#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"

#include <unordered_map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // Every record made and not yet freed, so the device that made them frees what is left
    // when it goes: a texture still alive then (a pooled render texture) would leak it.
    std::unordered_map<int64_t, TextureRecordGLES*>& LiveRecords()
    {
        static std::unordered_map<int64_t, TextureRecordGLES*> records;
        return records;
    }
}

TextureRecordGLES* gles::FindTextureRecord(TextureID texture)
{
    return reinterpret_cast<TextureRecordGLES*>(TextureIdMap::QueryNativeTexture(texture));
}

TextureRecordGLES* gles::GetOrCreateTextureRecord(TextureID texture)
{
    if (TextureRecordGLES* record = FindTextureRecord(texture))
        return record;
    TextureRecordGLES* record = ORLIM_NEW(TextureRecordGLES, kMemGfxDevice)();
    *record = TextureRecordGLES{ 0, 0, 0 };
    TextureIdMap::UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    LiveRecords()[texture.m_ID] = record;
    return record;
}

void gles::FreeTextureRecord(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    TextureIdMap::RemoveTexture(texture);
    LiveRecords().erase(texture.m_ID);
    ORLIM_DELETE(record, kMemGfxDevice);
}

void gles::FreeAllTextureRecords()
{
    for (auto& entry : LiveRecords())
    {
        // The map may name another device's texture there by now: only our own record is taken out.
        if (TextureIdMap::IsInitialized() && TextureIdMap::QueryNativeTexture(TextureID(entry.first)) == reinterpret_cast<intptr_t>(entry.second))
            TextureIdMap::RemoveTexture(TextureID(entry.first));
        ORLIM_DELETE(entry.second, kMemGfxDevice);
    }
    LiveRecords().clear();
}
