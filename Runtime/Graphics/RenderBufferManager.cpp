/*
 * Lends render textures by size, format and other properties, and takes them back for reuse. A
 * texture's ID is either in the sorted list of lent IDs or in a linked list of waiting entries,
 * which release order keeps oldest first. GetTempBuffer moves a matching ID from waiting to lent
 * or creates a new texture, ReleaseTempBuffer moves it back stamped with the current frame, and
 * GarbageCollect advances that frame and destroys what waited too long. The lists hold instance
 * IDs rather than pointers, so a texture destroyed elsewhere is noticed when its ID no longer
 * resolves.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include <algorithm>
#include <cstdio>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCamera.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    RenderBufferManager* gRenderBufferManager = nullptr;
    const int kTempBufferHideFlags = 61;

    bool IsPowerOfTwo(int n)
    {
        // Clearing the lowest set bit leaves zero for a power of two: 64 & 63 is 0, while 96 & 95
        // is 64.
        return n > 0 && (n & (n - 1)) == 0;
    }

    // Null for an ID whose object is gone as well as for one that belongs to another class.
    RenderTexture* FindRenderTexture(int instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr || object->GetClassID() != RenderTexture::GetClassIDStatic())
            return nullptr;
        return static_cast<RenderTexture*>(object);
    }
}

void InitRenderBufferManager()
{
    // A repeated call keeps the existing manager and the textures it tracks.
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = ORLIM_NEW(RenderBufferManager, kMemRenderer)();
}

void CleanupRenderBufferManager()
{
    if (gRenderBufferManager != nullptr)
        ORLIM_DELETE(gRenderBufferManager, kMemRenderer);
    gRenderBufferManager = nullptr;
}

// Needs InitRenderBufferManager to have run; GetRenderBufferManagerPtr is the form that can answer
// null before that and after cleanup.
RenderBufferManager& GetRenderBufferManager()
{
    return *gRenderBufferManager;
}

RenderBufferManager* GetRenderBufferManagerPtr()
{
    return gRenderBufferManager;
}

RenderBufferManager::RenderBufferManager()
    : m_EntryPool(false, "mempoolalloc", int(sizeof(FreeEntry)), 64 * int(sizeof(FreeEntry)), kMemRenderer)
    , m_FreeHead(nullptr)
    , m_FreeTail(nullptr)
    , m_Taken(kMemRenderer)
    , m_TempBufferCounter(0)
    , m_CurrentFrame(0)
{
}

RenderBufferManager::~RenderBufferManager()
{
    // Textures stay: the destruction of all objects deals with them.
    FreeAllEntries(false);
}

int RenderBufferManager::GetFreeCount() const
{
    int count = 0;
    for (FreeEntry* entry = m_FreeHead; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

// Also returns the entry to the pool, so callers read its next pointer and instance ID beforehand.
void RenderBufferManager::Unlink(FreeEntry* entry)
{
    if (entry->prev != nullptr)
        entry->prev->next = entry->next;
    else
        m_FreeHead = entry->next;
    if (entry->next != nullptr)
        entry->next->prev = entry->prev;
    else
        m_FreeTail = entry->prev;
    m_EntryPool.Deallocate(entry);
}

namespace
{
    // The pool destroys its textures at its own time, while an active target may still borrow
    // one's surfaces; that is no fault of the game's, so nothing of it may stay bound.
    void DestroyPooledTexture(RenderTexture* texture)
    {
        texture->UnbindFromAnotherTarget();
        DestroySingleObject(texture);
    }
}

void RenderBufferManager::FreeAllEntries(bool destroyTextures)
{
    while (m_FreeHead != nullptr)
    {
        FreeEntry* entry = m_FreeHead;
        if (destroyTextures)
            if (RenderTexture* texture = FindRenderTexture(entry->instanceID))
                DestroyPooledTexture(texture);
        Unlink(entry);
    }
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, unsigned flags,
                                                  RenderTextureReadWrite readWrite, int antiAliasing)
{
    GfxDevice& device = GetGfxDevice();
    // Resolved before the search, because pooled textures store the resolved format; an unresolved
    // request would not match them.
    if (colorFormat == 9)
        colorFormat = device.GetDefaultHDRRTFormat();
    else if (colorFormat == 7)
        colorFormat = device.GetDefaultRTFormat();

    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // The default mode follows the color space: sRGB in linear space, no conversion in gamma
    // space.
    const bool wantSRGB = readWrite == kRTReadWriteSRGB || (readWrite == kRTReadWriteDefault && linear);
    // A new texture stores sRGB only in linear space; the key asks the same, or in
    // gamma space no waiting texture would ever match it.
    const bool sRGB = wantSRGB && linear && colorFormat != device.GetDefaultHDRRTFormat();
    const int dimension = (flags & kRBCubemap) != 0 ? kTexDimCUBE : kTexDim2D;

    // Each side is resolved on its own. With a viewport of 1920 by 1080, -2 by -4 becomes 960 by
    // 270, and 256 by 0 becomes 256 by 1080.
    if (width <= 0 || height <= 0)
    {
        // Sizes of 0 or less are relative to the pixel viewport of the camera rendering now:
        // -n is a 1/n share, 0 the full size.
        if (dimension == kTexDimCUBE)
            return nullptr;
        RectInt viewport;
        if (!GetRenderingCamera().GetScreenViewport(viewport))
            return nullptr;
        width = width < 0 ? viewport.width / -width : viewport.width;
        height = height < 0 ? viewport.height / -height : viewport.height;
    }
    // Checked after the sizes are settled and before the search, so a refused request changes
    // neither the lists nor the counter.
    if (dimension == kTexDimCUBE && (!IsPowerOfTwo(width) || width != height))
        return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;

    const bool depthSurfaceFlag = (flags & kRBDepthSurfaceFlag) != 0;
    // Walks from the texture released longest ago. All properties have to match exactly; a larger
    // texture is not lent in place of a smaller one.
    for (FreeEntry* entry = m_FreeHead; entry != nullptr; entry = entry->next)
    {
        RenderTexture* texture = FindRenderTexture(entry->instanceID);
        // The entry of a destroyed texture is passed over here and dropped later by
        // GarbageCollect.
        if (texture == nullptr)
            continue;
        if (texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat || texture->GetDimension() != dimension ||
            texture->GetSRGBReadWrite() != sRGB || texture->GetAntiAliasing() != antiAliasing ||
            texture->GetDepthSurfaceFlag() != depthSurfaceFlag || texture->GetWidth() != width || texture->GetHeight() != height)
            continue;
        // Copied because Unlink gives the entry's memory back.
        const int id = entry->instanceID;
        // Inserted at its sorted place, as ReleaseTempBuffer finds IDs by binary search.
        m_Taken.insert(std::lower_bound(m_Taken.begin(), m_Taken.end(), id), id);
        Unlink(entry);
        // The previous borrower may have changed the sampling settings, which are not part of the
        // match.
        texture->GetSettings().Reset();
        texture->GetSettings().m_WrapMode = 1;
        texture->GetSettings().m_Aniso = 0;
        texture->ApplySettings();
        const bool discard = (flags & kRBDiscardContents) != 0;
        // Set in both cases, so the choice of the previous borrower does not carry over to this
        // one.
        texture->SetDiscardableSurfaces(discard);
        if (discard)
            texture->DiscardContents();
        return texture;
    }

    // Counts textures created, not requests: a reused texture leaves it alone. It also numbers the
    // name, as in "TempBuffer 3 960x540".
    ++m_TempBufferCounter;
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_TempBufferCounter, width, height);
    texture->SetName(name);
    // The properties are all in place before AwakeFromLoad, and they are the ones later requests
    // are compared with.
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthSurfaceFlag(depthSurfaceFlag);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    const int id = texture->GetInstanceID();
    m_Taken.insert(std::lower_bound(m_Taken.begin(), m_Taken.end(), id), id);
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture != nullptr)
        ReleaseTempBuffer(texture->GetInstanceID());
}

void RenderBufferManager::ReleaseTempBuffer(int id)
{
    int* found = std::lower_bound(m_Taken.begin(), m_Taken.end(), id);
    // Also catches a second release of the same texture, since the first one took its ID off the
    // list; no duplicate entry can enter the waiting list this way.
    if (found == m_Taken.end() || *found != id)
    {
        ErrorStringWithInstanceID("Attempting to release RenderTexture that were not gotten as a temp buffer", id);
        return;
    }
    m_Taken.erase(found);
    if (FindRenderTexture(id) == nullptr)
        return;
    FreeEntry* entry = static_cast<FreeEntry*>(m_EntryPool.Allocate());
    // Appended at the tail, which keeps the waiting list in release order.
    entry->prev = m_FreeTail;
    entry->next = nullptr;
    // GarbageCollect measures the waiting time from this frame; being lent again drops the entry
    // and with it the stamp.
    entry->frame = m_CurrentFrame;
    entry->instanceID = id;
    if (m_FreeTail != nullptr)
        m_FreeTail->next = entry;
    else
        m_FreeHead = entry;
    m_FreeTail = entry;
}

void RenderBufferManager::GarbageCollect(int framesToKeep)
{
    ++m_CurrentFrame;
    // A borrower may destroy a lent texture rather than give it back.
    m_Taken.erase(std::remove_if(m_Taken.begin(), m_Taken.end(), [](int id) { return FindRenderTexture(id) == nullptr; }), m_Taken.end());
    FreeEntry* entry = m_FreeHead;
    while (entry != nullptr)
    {
        // Read first, because Unlink below frees the entry.
        FreeEntry* next = entry->next;
        const int age = m_CurrentFrame - entry->frame;
        // With 15 frames to keep, a texture released in frame 10 still waits at frame 25 and goes
        // at frame 26. A negative age, a stamp ahead of the counter, counts as expired.
        if (age > framesToKeep || age < 0)
        {
            if (RenderTexture* texture = FindRenderTexture(entry->instanceID))
                DestroyPooledTexture(texture);
            Unlink(entry);
        }
        entry = next;
    }
}

void RenderBufferManager::Cleanup()
{
    dynamic_array<int> taken(kMemTempAlloc);
    // The lent list is emptied before the first texture is destroyed, and the loop runs over a
    // local array that nothing else can change. A borrower releasing one of these IDs afterwards
    // gets the error of ReleaseTempBuffer.
    taken.swap(m_Taken);
    for (int id : taken)
        if (RenderTexture* texture = FindRenderTexture(id))
            DestroyPooledTexture(texture);
    FreeAllEntries(true);
}
