#pragma once

/* What passes across the headset run-time plug-in's C boundary: the records its
   entry points return and the bits and identifiers the engine reads. Plain C, so
   that a plug-in written in C shares it. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct { float x, y, z, w; } ovrpQuatf;
typedef struct { float x, y, z; } ovrpVector3f;
typedef struct { ovrpQuatf orientation; ovrpVector3f position; } ovrpPosef;
/* The third value is the horizontal and the fourth the vertical field of view, in radians. */
typedef struct { float values[4]; } ovrpFrustumf;
typedef struct { int w, h; } ovrpSizei;
typedef void (*ovrpLogCallback)(int level, const char* text);

enum
{
    ovrpStatus_NotPresent = 0x1,
    ovrpStatus_Initialized = 0x20,
    ovrpCaps_SRGB = 0x1,
    ovrpCaps_NativeAPIBit = 0x4,
    ovrpCaps_SharedEyeTexture = 0x200,
    ovrpFloat_EyeTextureScale = 12,
    ovrpFloat_ViewportScale = 13,
    ovrpString_ProductName = 1
};

#ifdef __cplusplus
}
#endif
