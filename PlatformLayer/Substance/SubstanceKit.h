#pragma once

// The procedural-texture kit the procedural materials drive: a context with callbacks,
// handles that compute textures from linked data, and a linker that turns package data
// into linked data. Every call returns 0 on success.
//
// It is our own kit over a package format of ours (SubstancePackageFormat.h): a package
// holds graphs, each a list of typed inputs and of outputs made by one generator (fill,
// horizontal gradient, checker, seeded noise, image input) from colours that are either
// constants or inputs. Pixels are therefore predictable: a fill output of a colour input
// gives exactly that colour's bytes.
//
// - Output size: the graph's "$outputsize" input (two integers, log2 of width and height),
//   else the graph's default; "$randomseed" is added to a noise output's seed.
// - Linking: every pushed package adds all its graphs; a UID already taken is renamed and
//   reported through the collision callback. Outputs made with
//   substanceLinkerHandleCreateOutput take their four channels from base outputs through
//   a shuffle record (with optional levels) and are the handle's outputs. Selection mode 2
//   clears the selection, mode 1 selects a base output by UID (an unknown UID fails).
// - Output formats: 0 RGBA 8 bits, 1 DXT1, 17 DXT5; any other value gives RGBA 8 bits.
//   Mipmap count 0 asks for the full chain, levels largest first.
// - Memory: results are allocated through the context's allocation callback; a handle
//   whose memory budget is non-zero and below what one output needs calls the
//   out-of-memory callback once per start. The linker keeps its working data on the C heap.
// - Image inputs: at computation the kit asks the image-lock callback for the pixels it
//   wants (the requested record), then samples the record pushed as the input's value.

#include <cstddef>
#include <cstdint>

struct SubstanceContext;
struct SubstanceHandle;
struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;

// An output's pixels: the buffer, level-0 size, pixel format, channel order, mipmap count.
struct SubstanceTexture_
{
    void* buffer;
    uint16_t level0Width;
    uint16_t level0Height;
    uint8_t pixelFormat;
    uint8_t channelsOrder;
    uint8_t mipmapCount;
    uint8_t pad;
};
static_assert(sizeof(SubstanceTexture_) == 16, "the output record is 16 bytes");

// An image input's value: its pixels and what the kit asked for.
struct SubstanceTextureInput_
{
    SubstanceTexture_ mTexture;
    uint32_t level0Width;
    uint32_t level0Height;
    uint8_t pixelFormat;
    uint8_t mipmapCount;
};

enum SubstanceKitPixelFormat
{
    kSubstancePixelRGBA = 0,
    kSubstancePixelRGB = 8,
    kSubstancePixelLuminance = 12,
    kSubstancePixel16Bits = 16,
};

enum SubstanceKitOutputFormat
{
    kSubstanceOutputRaw = 0,
    kSubstanceOutputDXT1 = 1,
    kSubstanceOutputPVRTC4 = 7,
    kSubstanceOutputETC = 11,
    kSubstanceOutputDXT5 = 17,
};

// Bytes 4-35: one per core (9 use it, 1 keep off it); bytes 72-79: the memory budget.
struct SubstanceHardResources_
{
    uint8_t bytes[112];
};
const int kSubstanceHardCoresOffset = 4;
const int kSubstanceHardCoreCount = 32;
const int kSubstanceHardBudgetOffset = 72;

struct SubstanceShuffleChannel_
{
    uint32_t sourceUID;
    uint32_t sourceChannel;
    float levelMin;
    float levelMax;
};
struct SubstanceShuffle_
{
    SubstanceShuffleChannel_ channels[4];
    uint32_t useLevels;
};

struct SubstanceInputDesc_
{
    uint32_t inputId;
    int type;
};
struct SubstanceOutputDesc_
{
    uint32_t outputId;
    int format;
    int mipmapCount;
};

enum SubstanceCallbackKind
{
    kSubstanceCallbackOutputCompleted = 2,
    kSubstanceCallbackOutOfMemory = 3,
    kSubstanceCallbackMalloc = 5,
    kSubstanceCallbackFree = 6,
    kSubstanceCallbackInputImageLock = 9,
    kSubstanceCallbackInputImageUnlock = 10,
};

typedef void (*SubstanceOutputCompletedFn)(SubstanceHandle* handle, unsigned outputIndex, size_t jobUserData);
typedef void (*SubstanceOutOfMemoryFn)(SubstanceHandle* handle, int memoryType);
typedef void* (*SubstanceMallocFn)(size_t bytesCount, size_t alignment);
typedef void (*SubstanceFreeFn)(void* bufferPtr);
typedef void (*SubstanceInputImageLockFn)(SubstanceHandle* handle, size_t jobUserData, unsigned inputIndex,
                                          SubstanceTextureInput_** currentTextureInputDesc,
                                          const SubstanceTextureInput_* preferredTextureInputDesc);
typedef void (*SubstanceInputImageUnlockFn)(SubstanceHandle* handle, size_t jobUserData, unsigned inputIndex,
                                            SubstanceTextureInput_* textureInputDesc);
// Type 0: an output UID collided; type 1: an input UID.
typedef void (*SubstanceLinkerUIDCollisionFn)(SubstanceLinkerHandle* handle, int collisionType, unsigned previousId, unsigned newId);

enum
{
    kSubstancePushHint = 2048,
    kSubstanceOutputsByUID = 2,
    kSubstanceLinkerCallbackUIDCollision = 4,
    kSubstanceSelectNone = 2,
    kSubstanceSelectOutput = 1,
};

// Context.
int substanceContextInitImpl(SubstanceContext** context, void* device, unsigned apiVersion, int platformImpl);
int substanceContextSetCallback(SubstanceContext* context, int kind, void* function);
int substanceContextRelease(SubstanceContext* context);

// Handle over linked data; the data must outlive the handle.
int substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const unsigned char* data, size_t dataSize, void* reserved);
int substanceHandleGetInputDesc(SubstanceHandle* handle, unsigned index, SubstanceInputDesc_* description);
int substanceHandleGetOutputDesc(SubstanceHandle* handle, unsigned index, SubstanceOutputDesc_* description);
int substanceHandlePushSetInput(SubstanceHandle* handle, unsigned flags, unsigned inputIndex, int inputType, const void* value, size_t jobUserData);
int substanceHandlePushOutputs(SubstanceHandle* handle, unsigned flags, const uint32_t* uids, unsigned count, size_t jobUserData);
int substanceHandleStart(SubstanceHandle* handle, unsigned flags);
int substanceHandleFlush(SubstanceHandle* handle);
int substanceHandleGetOutputs(SubstanceHandle* handle, unsigned flags, unsigned outputIndex, unsigned count, SubstanceTexture_* result);
int substanceHandleSwitchHard(SubstanceHandle* handle, int timing, const SubstanceHardResources_* resources, void* reserved, size_t jobUserData);
int substanceHandleRelease(SubstanceHandle* handle);
// The device argument the context was made with.
void* substanceHandleGetDevice(SubstanceHandle* handle);

// Linker.
int substanceLinkerContextInit(SubstanceLinkerContext** context, unsigned apiVersion, int target);
int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, int kind, void* function);
int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const unsigned char* data, size_t size);
int substanceLinkerHandleCreateOutput(SubstanceLinkerHandle* handle, unsigned* newUID, int format, int mipmapCount, int flags,
                                      const SubstanceShuffle_* shuffle);
int substanceLinkerConstifyInput(SubstanceLinkerHandle* handle, unsigned inputUID, const int32_t values[4], int reserved, float reservedFloat);
int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, int mode, unsigned uid);
// The linked data stays owned by the handle until it is released.
int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const unsigned char** data, size_t* size);
int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
int substanceLinkerContextRelease(SubstanceLinkerContext* context);
