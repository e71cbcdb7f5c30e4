/* A headset run-time plug-in of our own for the tests: it exports the entry points the
   headset device binds, answers from values a test sets through its fake_ functions,
   and records which calls arrived on which thread. Built once whole, and once without
   ovrp_RecenterPose (FAKE_WITHOUT_RECENTER). */
#include <pthread.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include "Runtime/VR/OVRPluginTypes.h"

#define EXPORT __attribute__((visibility("default")))

enum { kMaxCalls = 256, kNameLength = 32 };

/* Calls can arrive from the render thread while the test thread resets the log, so both writers
   take this lock. */
static pthread_mutex_t s_Lock = PTHREAD_MUTEX_INITIALIZER;
static char s_Calls[kMaxCalls][kNameLength];
/* Runs parallel to s_Calls: the same index gives a call's name and its thread. */
static pthread_t s_Threads[kMaxCalls];
static int s_CallCount = 0;
static unsigned s_Status = 0;
static unsigned s_Caps = 0;
static int s_Present = 1;
static int s_BufferCount = 3;
static int s_InitializeResult = 1;
static float s_Floats[16];
static ovrpPosef s_Poses[2];
static ovrpFrustumf s_Frustum = {{0.0f, 0.0f, 1.5f, 1.2f}};
static ovrpSizei s_TextureSize = {64, 32};

/* Appends the call and its thread to the log; once 256 entries are held, further calls are
   dropped. */
static void Record(const char* name)
{
    pthread_mutex_lock(&s_Lock);
    if (s_CallCount < kMaxCalls)
    {
        /* At most 31 characters are copied, so the last byte keeps the zero it has from static
           storage and the name stays terminated. */
        strncpy(s_Calls[s_CallCount], name, kNameLength - 1);
        s_Threads[s_CallCount] = pthread_self();
        ++s_CallCount;
    }
    pthread_mutex_unlock(&s_Lock);
}

/* Starts a test afresh: the log empties, status and caps clear, and both scales become 1. The
   frustum and texture size stay as they are, so each test sees 64 by 32 eyes. */
EXPORT void fake_Reset(int present, int bufferCount)
{
    pthread_mutex_lock(&s_Lock);
    s_CallCount = 0;
    s_Status = 0;
    s_Caps = 0;
    s_Present = present;
    s_BufferCount = bufferCount;
    s_InitializeResult = 1;
    memset(s_Floats, 0, sizeof(s_Floats));
    s_Floats[ovrpFloat_EyeTextureScale] = 1.0f;
    s_Floats[ovrpFloat_ViewportScale] = 1.0f;
    memset(s_Poses, 0, sizeof(s_Poses));
    /* An all-zero quaternion is no rotation; w = 1 makes both eyes start at the identity. */
    s_Poses[0].orientation.w = s_Poses[1].orientation.w = 1.0f;
    pthread_mutex_unlock(&s_Lock);
}

/* The eye indexes s_Poses directly, so it must be 0 or 1. */
EXPORT void fake_SetPose(int eye, float qx, float qy, float qz, float qw, float x, float y, float z)
{
    ovrpPosef pose = {{qx, qy, qz, qw}, {x, y, z}};
    s_Poses[eye] = pose;
}

EXPORT int fake_CallCount(void) { return s_CallCount; }
EXPORT const char* fake_CallName(int index) { return index < s_CallCount ? s_Calls[index] : ""; }
/* 1 when the index-th call ran on the calling thread. */
EXPORT int fake_CallOnThisThread(int index) { return index < s_CallCount && pthread_equal(s_Threads[index], pthread_self()); }
EXPORT float fake_GetFloat(int id) { return s_Floats[id]; }
EXPORT unsigned fake_Caps(void) { return s_Caps; }

EXPORT int ovrp_Initialize(int api, ovrpLogCallback log)
{
    (void)api;
    Record("ovrp_Initialize");
    if (log != 0)
        log(0, "fake headset run-time started");
    /* A present headset gives 0x20, an absent one 0x20 | 0x1 = 0x21: started in both cases, but
       with the not-present bit set. */
    if (s_InitializeResult)
        s_Status = ovrpStatus_Initialized | (s_Present ? 0u : (unsigned)ovrpStatus_NotPresent);
    return s_InitializeResult;
}
EXPORT void ovrp_Shutdown(void) { Record("ovrp_Shutdown"); s_Status = 0; }
EXPORT void ovrp_PreInitialize(void) { Record("ovrp_PreInitialize"); }
EXPORT int ovrp_SetupDistortionWindow(void) { Record("ovrp_SetupDistortionWindow"); return 1; }
EXPORT void ovrp_DestroyDistortionWindow(void) { Record("ovrp_DestroyDistortionWindow"); }
EXPORT int ovrp_RecreateEyeTexture(int eye, int stage, void* texture, int width, int height, int samples, bool sRGB, void* further)
{
    (void)texture; (void)samples; (void)sRGB; (void)further;
    char call[kNameLength];
    /* The arguments go into the recorded name so that a test can compare them, as in
       "RecreateEyeTexture 1 2 64x32". That is 28 characters; anything beyond 31 is cut. */
    snprintf(call, sizeof(call), "RecreateEyeTexture %d %d %dx%d", eye, stage, width, height);
    Record(call);
    /* The engine keeps its own texture: this run-time renders nothing itself. */
    return 0;
}
EXPORT int ovrp_ReleaseEyeTexture(int eye, int stage)
{
    char call[kNameLength];
    snprintf(call, sizeof(call), "ReleaseEyeTexture %d %d", eye, stage);
    Record(call);
    return 1;
}
/* Pose, frustum and size queries leave no log entry. The mask keeps the index within the two
   poses, so eye 2 reads pose 0. */
EXPORT ovrpPosef ovrp_GetEyePose(int eye) { return s_Poses[eye & 1]; }
EXPORT ovrpFrustumf ovrp_GetEyeFrustum(int eye) { (void)eye; return s_Frustum; }
EXPORT ovrpSizei ovrp_GetEyeTextureSize(int eye) { (void)eye; return s_TextureSize; }
/* The address of a static is never null, but no graphics object lies behind it. */
EXPORT void* ovrp_GetNativePointer(void) { return &s_Status; }
EXPORT int ovrp_GetBufferCount(void) { return s_BufferCount; }
EXPORT void ovrp_Update(int frame) { (void)frame; Record("ovrp_Update"); }
EXPORT void ovrp_BeginFrame(unsigned frame) { (void)frame; Record("ovrp_BeginFrame"); }
EXPORT void ovrp_EndEye(int eye) { (void)eye; Record("ovrp_EndEye"); }
EXPORT void ovrp_EndFrame(unsigned frame) { (void)frame; Record("ovrp_EndFrame"); }
EXPORT const char* ovrp_GetString(int id) { return id == ovrpString_ProductName ? "Fake Headset" : ""; }
/* Ids outside 0 to 15 read as 0 here and are ignored by ovrp_SetFloat. */
EXPORT float ovrp_GetFloat(int id) { return id >= 0 && id < 16 ? s_Floats[id] : 0.0f; }
EXPORT void ovrp_SetFloat(int id, float value) { if (id >= 0 && id < 16) s_Floats[id] = value; }
EXPORT int ovrp_SetCaps(unsigned caps) { s_Caps = caps; return 1; }
EXPORT unsigned ovrp_GetCaps(void) { return s_Caps; }
EXPORT unsigned ovrp_GetStatus(void) { return s_Status; }
#ifndef FAKE_WITHOUT_RECENTER
EXPORT void ovrp_RecenterPose(void) { Record("ovrp_RecenterPose"); }
#endif
