#pragma once

// The per-texel normals of a system's output, one 8-bit RGBA texel each. File: int32
// width, int32 height, width x height uint32 texels. In memory one aligned block: the
// header, then the texels.

#include <cstdint>

namespace Geo { class IGeoStream; }

struct RadiosityNormalTexture
{
    enum { kMaxSize = 4096 };

    int32_t m_Width;
    int32_t m_Height;
    uint32_t* m_Texels;
};

// Null when the header or texels end early or the size is out of range.
RadiosityNormalTexture* ReadRadiosityNormalTexture(Geo::IGeoStream& stream);
bool WriteRadiosityNormalTexture(const RadiosityNormalTexture& texture, Geo::IGeoStream& stream);
void DeleteRadiosityNormalTexture(RadiosityNormalTexture* texture);
