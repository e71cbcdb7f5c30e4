#pragma once

// One vertex of a sprite's mesh, packed: batching reads arrays of them in place.

#include <type_traits>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    // Texture coordinates are derived after loading, so files hold the position only;
    // files of the first version held them too, and the type-tree reader takes them.
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        if (transfer.IsOldVersion(1))
            transfer.Transfer(uv, "uv");
    }
};

// A resource image holds vertices as these 20 bytes, written and read as one block.
static_assert(sizeof(SpriteVertex) == 20 && std::is_trivially_copyable_v<SpriteVertex>, "a sprite vertex is 20 plain bytes");
