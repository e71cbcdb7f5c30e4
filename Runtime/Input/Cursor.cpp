/*
 * Chooses which mouse cursor is shown and remembers the native cursors made for textures, so that
 * switching back to one doesn't create it again. A request is answered from the default record or
 * the cache, or by a new record, and each of these ends in MakeCurrent, which applies the native
 * cursor and updates the software one. The state lives in a manager created on first use and freed
 * by CleanupCursors. Native work goes through a replaceable table of calls, checked for null
 * before each use.
 */
#include "Runtime/Input/Cursor.h"

#include <cmath>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/SoftwareCursor.h"

namespace
{
    // Records are copied by value, so the current one may share its native handle with the cache
    // or the default. Only those two are used to free handles.
    struct OrlimCursor
    {
        void* nativeCursor = nullptr;
        // Instance ID of the texture the engine draws; 0 for a hardware cursor.
        int softwareTexture = 0;
        Vector2f hotspot = Vector2f(0, 0);
        int width = 0;
        int height = 0;
    };

    struct CursorManager
    {
        OrlimCursor defaultCursor;
        // The system's arrow is not ours to free.
        bool defaultOwnsNative = false;
        OrlimCursor current;
        // By texture instance ID.
        std::map<int, OrlimCursor> cache;
    };

    CursorManager* s_Manager = nullptr;
    // Kept by pointer, not copied, so the table must outlive its use here.
    const Cursors::NativeCursorCalls* s_Calls = nullptr;
    // Held outside the manager, so CleanupCursors leaves it as it was.
    int gDefaultCursor = 0;

    CursorManager& Manager()
    {
        if (s_Manager == nullptr)
            s_Manager = ORLIM_NEW(CursorManager, kMemInput)();
        return *s_Manager;
    }

    void DestroyNative(void* cursor)
    {
        if (cursor != nullptr && s_Calls != nullptr && s_Calls->destroy != nullptr)
            s_Calls->destroy(cursor);
    }

    void* CreateFromTexture(Object& texture, const Vector2f& hotspot)
    {
        return s_Calls != nullptr && s_Calls->createFromTexture != nullptr ? s_Calls->createFromTexture(texture, hotspot) : nullptr;
    }

    // A record without a native cursor still becomes current, but nothing is applied. The software
    // cursor is set for hardware records too: their texture ID of 0 replaces an earlier software
    // texture.
    void MakeCurrent(CursorManager& manager, const OrlimCursor& cursor)
    {
        if (cursor.nativeCursor != nullptr && s_Calls != nullptr && s_Calls->apply != nullptr)
            s_Calls->apply(cursor.nativeCursor);
        manager.current = cursor;
        Cursors::SetSoftwareCursor(cursor.softwareTexture, cursor.width, cursor.height, cursor.hotspot);
    }

    bool SameHotspot(const Vector2f& a, const Vector2f& b)
    {
        // The tolerance is absolute and applies to each axis on its own.
        return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f;
    }

    // A record made for the other mode never qualifies: a software record's native cursor
    // is the invisible stand-in, which a hardware request must not show.
    bool CanReuse(const OrlimCursor& cursor, const Vector2f& hotspot, Cursors::CursorMode mode)
    {
        if (!SameHotspot(cursor.hotspot, hotspot))
            return false;
        // The texture must still resolve, because the engine draws from it every time; a hardware
        // cursor needs only its native handle.
        if (mode == Cursors::kForceSoftwareCursor)
            return cursor.softwareTexture != 0 && PPtrDereference(cursor.softwareTexture) != nullptr;
        return cursor.softwareTexture == 0 && cursor.nativeCursor != nullptr;
    }
}

namespace Cursors
{
    const NativeCursorCalls* SetNativeCursorCalls(const NativeCursorCalls* calls)
    {
        const NativeCursorCalls* previous = s_Calls;
        s_Calls = calls;
        return previous;
    }

    void InitializeCursors(Object* defaultCursor, const Vector2f& hotspot)
    {
        CursorManager& manager = Manager();
        // The old default must be freed before its record is overwritten below, when its handle
        // would be lost. The system's arrow is skipped.
        if (manager.defaultOwnsNative)
            DestroyNative(manager.defaultCursor.nativeCursor);
        gDefaultCursor = defaultCursor != nullptr ? defaultCursor->GetInstanceID() : 0;
        OrlimCursor cursor;
        if (defaultCursor != nullptr)
        {
            cursor.nativeCursor = CreateFromTexture(*defaultCursor, hotspot);
            cursor.hotspot = hotspot;
            // Set even when creation gave null, which DestroyNative ignores.
            manager.defaultOwnsNative = true;
        }
        else
        {
            cursor.nativeCursor = s_Calls != nullptr && s_Calls->arrow != nullptr ? s_Calls->arrow() : nullptr;
            // The arrow takes over the hotspot of the previous default, and the argument is not
            // used in this case.
            cursor.hotspot = manager.defaultCursor.hotspot;
            manager.defaultOwnsNative = false;
        }
        manager.defaultCursor = cursor;
        MakeCurrent(manager, cursor);
    }

    int GetDefaultCursorInstanceID()
    {
        return gDefaultCursor;
    }

    void SetCursor(Object* texture, const Vector2f& hotspot, CursorMode mode)
    {
        CursorManager& manager = Manager();
        if (texture == nullptr)
        {
            MakeCurrent(manager, manager.defaultCursor);
            return;
        }
        const int id = texture->GetInstanceID();
        std::map<int, OrlimCursor>::iterator cached = manager.cache.find(id);
        if (cached != manager.cache.end())
        {
            if (CanReuse(cached->second, hotspot, mode))
            {
                MakeCurrent(manager, cached->second);
                return;
            }
            // The cache holds one record per texture, so a new hotspot or mode replaces the old
            // cursor. Asking for one texture by turns with hotspots (0, 0) and (4, 4) makes a new
            // native cursor each time.
            DestroyNative(cached->second.nativeCursor);
            manager.cache.erase(cached);
        }
        OrlimCursor cursor;
        cursor.hotspot = hotspot;
        if (mode == kForceSoftwareCursor)
        {
            cursor.nativeCursor = s_Calls != nullptr && s_Calls->createFromBlackTexture != nullptr ? s_Calls->createFromBlackTexture() : nullptr;
            cursor.softwareTexture = id;
            // Without this call width and height stay 0.
            if (s_Calls != nullptr && s_Calls->textureSize != nullptr)
                s_Calls->textureSize(*texture, cursor.width, cursor.height);
        }
        else
            cursor.nativeCursor = CreateFromTexture(*texture, hotspot);
        manager.cache[id] = cursor;
        MakeCurrent(manager, cursor);
    }

    void ResetCursor()
    {
        // Only the native cursor is applied again; the software cursor and the current record stay
        // untouched.
        CursorManager& manager = Manager();
        if (manager.current.nativeCursor != nullptr && s_Calls != nullptr && s_Calls->apply != nullptr)
            s_Calls->apply(manager.current.nativeCursor);
    }

    Object* GetSoftwareCursor()
    {
        const int id = Manager().current.softwareTexture;
        return id != 0 ? PPtrDereference(id) : nullptr;
    }

    void* GetHardwareCursor()
    {
        return Manager().current.nativeCursor;
    }

    void CleanupCursors()
    {
        // Tested directly rather than through Manager(), which would create a manager just to
        // delete it.
        if (s_Manager == nullptr)
            return;
        // The current record is not freed on its own: its handle is a copy of one in the cache or
        // the default, and would be destroyed twice.
        for (std::map<int, OrlimCursor>::value_type& entry : s_Manager->cache)
            DestroyNative(entry.second.nativeCursor);
        if (s_Manager->defaultOwnsNative)
            DestroyNative(s_Manager->defaultCursor.nativeCursor);
        ORLIM_DELETE(s_Manager, kMemInput);
        // Null lets a later call start over with a fresh manager.
        s_Manager = nullptr;
        SetSoftwareCursor(0, 0, 0, Vector2f(0, 0));
    }
}
