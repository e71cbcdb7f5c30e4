#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Misc/AllocatorLabels.h"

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
    return record;
}

void gles::FreeTextureRecord(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    TextureIdMap::RemoveTexture(texture);
    ORLIM_DELETE(record, kMemGfxDevice);
}
