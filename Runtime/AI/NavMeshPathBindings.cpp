// The native side of the script's navigation path: a holder of a NavMeshPath.
#include "generated/common/modules/NavMeshPathBindings.h"

#include <cstdint>
#include <cstring>
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
typedef ScriptingObjectWithIntPtrField<NavMeshPath> PathArg;

// Corner buffers this small live on the stack.
const size_t kStackCornerBytes = 2000;

// A count of zero gives an empty array, not null, and then neither the source buffer nor element 0
// of the array is touched.
MonoArray* CornersToScripting(const Vector3f* corners, int count)
{
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().vector3, sizeof(Vector3f), size_t(count));
    if (count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), corners, size_t(count) * sizeof(Vector3f));
    return array;
}

// Without a manager the count is 0 and the buffer stays unwritten, so callers may read no more
// entries than the returned number.
int Corners(Vector3f* corners, int maxCorners, const NavMeshPath& path)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->CalculatePathCorners(corners, maxCorners, path) : 0;
}
}

void NavMeshPath_CUSTOM_NavMeshPath(PathArg self)
{
    self.SetPtr(ORLIM_NEW(NavMeshPath, kMemAI)());
}

void NavMeshPath_CUSTOM_DestroyNavMeshPath(PathArg self)
{
    // Clearing the holder after the delete sends a second destroy into the early return, so the
    // path is freed once.
    NavMeshPath* path = self.GetPtr();
    if (path == nullptr)
        return;
    ORLIM_DELETE(path, kMemAI);
    self.SetPtr(nullptr);
}

int NavMeshPath_CUSTOM_GetCornersNonAlloc(PathArg self, MonoArray* results)
{
    ORLIM_HOLDER_OR_RETURN(path, self, 0)
    if (results == nullptr)
    {
        Scripting::RaiseNullException("results");
        return 0;
    }
    // The script array's length caps how many corners are written, and element 0 is addressed only
    // once the array is known to hold something.
    const int room = int(scripting_array_length(results));
    if (room <= 0)
        return 0;
    return Corners(static_cast<Vector3f*>(scripting_array_element_ptr(results, 0, sizeof(Vector3f))), room, *path);
}

MonoArray* NavMeshPath_CUSTOM_CalculateCornersInternal(PathArg self)
{
    ORLIM_HOLDER_OR_RETURN(path, self, nullptr)
    const int room = path->GetPolygonCount() + 2;
    // The room is two more than the polygon count: 3 polygons give room for 5 corners, and an
    // empty path still gets 2.
    const size_t bytes = size_t(room) * sizeof(Vector3f);
    // With 12-byte corners the stack serves up to 165 of them: 1980 + 15 is below 2000, while 166
    // corners take 1992 bytes and go to the heap branch.
    if (bytes + 15 < kStackCornerBytes)
    {
        alignas(16) unsigned char stack[kStackCornerBytes];
        Vector3f* corners = reinterpret_cast<Vector3f*>(stack);
        return CornersToScripting(corners, Corners(corners, room, *path));
    }
    Vector3f* corners = static_cast<Vector3f*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    MonoArray* array = CornersToScripting(corners, Corners(corners, room, *path));
    // The script array holds its own copy by now, so the temporary buffer can go.
    ORLIM_FREE(kMemTempAlloc, corners);
    return array;
}

void NavMeshPath_CUSTOM_ClearCornersInternal(PathArg self)
{
    ORLIM_HOLDER_OR_RETURN(path, self)
    path->GetPolygons().resize_uninitialized(0);
}

int NavMeshPath_Get_Custom_PropStatus(PathArg self)
{
    // A holder without a path reports kPathInvalid.
    ORLIM_HOLDER_OR_RETURN(path, self, int(kPathInvalid))
    return int(path->GetStatus());
}
