#pragma once

// Scripts name depth buffers by bit count; the engine by format: 0 none, 1 16-bit, 2 24-bit.
inline int DepthBufferFormatFromBits(int bits)
{
    return bits <= 0 ? 0 : (bits <= 16 ? 1 : 2);
}

inline int DepthBufferBitsFromFormat(int format)
{
    static const int kDepthFormatBits[] = {0, 16, 24};
    return format >= 0 && format < 3 ? kDepthFormatBits[format] : 0;
}
