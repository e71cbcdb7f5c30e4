// No occlusion-culling kit on this platform: no baked data is ever readable, so the
// engine takes its path for scenes without occlusion data everywhere.
#include "PlatformLayer/OcclusionKit/OcclusionKit.h"

namespace OcclusionKit
{
    const Umbra::Tome* LoadTomeFromBuffer(const unsigned char*, size_t) { return nullptr; }
    void FreeTome(const Umbra::Tome*) {}
    int GetTomeStatus(const Umbra::Tome*) { return 0; }
    size_t GetTomeSize(const Umbra::Tome*) { return 0; }
    int GetObjectCount(const Umbra::Tome*) { return 0; }
    int GetObjectUserID(const Umbra::Tome*, int) { return -1; }
    int GetGateCount(const Umbra::Tome*) { return 0; }
    Umbra::Visibility* CreateVisibility(const Umbra::Tome*, int*) { return nullptr; }
    void DestroyVisibility(Umbra::Visibility*) {}
    const Umbra::OcclusionBuffer* GetOcclusionBuffer(const Umbra::Visibility*) { return nullptr; }
    bool TestAABBVisibility(const Umbra::OcclusionBuffer*, const float*, const float*) { return true; }
}
