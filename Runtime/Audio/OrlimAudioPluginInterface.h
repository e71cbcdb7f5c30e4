#pragma once

/* The records a native audio plug-in shares with the player: effect definitions
   it publishes through OrlimGetAudioEffectDefinitions, the parameter definitions
   they point at, and the effect state every callback receives. Plain C, laid out
   for 64-bit platforms; callbacks return 0 for success and run on the kit's mixer
   thread. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OrlimAudioEffectState OrlimAudioEffectState;

typedef int (*OrlimAudioEffect_CreateCallback)(OrlimAudioEffectState* state);
typedef int (*OrlimAudioEffect_ReleaseCallback)(OrlimAudioEffectState* state);
typedef int (*OrlimAudioEffect_ResetCallback)(OrlimAudioEffectState* state);
typedef int (*OrlimAudioEffect_ProcessCallback)(OrlimAudioEffectState* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);
typedef int (*OrlimAudioEffect_SetPositionCallback)(OrlimAudioEffectState* state, unsigned int position);
typedef int (*OrlimAudioEffect_SetFloatParameterCallback)(OrlimAudioEffectState* state, int index, float value);
typedef int (*OrlimAudioEffect_GetFloatParameterCallback)(OrlimAudioEffectState* state, int index, float* value, char* valuestr);
typedef int (*OrlimAudioEffect_GetFloatBufferCallback)(OrlimAudioEffectState* state, const char* name, float* buffer, int numsamples);

enum
{
    kOrlimAudioEffectDefinitionSize = 136,
    kOrlimAudioParameterDefinitionSize = 64,
    kOrlimAudioEffectStateSize = 64,
    /* The effect is a side-chain target and is given a side-chain buffer. */
    kOrlimAudioEffectDefinitionFlags_IsSideChainTarget = 1,
    /* Copied from the master clock before create and process. */
    kOrlimAudioEffectStateFlags_IsPlaying = 1,
    kOrlimAudioEffectStateFlags_IsPaused = 2,
    /* Set at creation for a side-chain target. */
    kOrlimAudioEffectStateFlags_IsSideChainTarget = 8,
};

typedef struct OrlimAudioParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    float displayscale;
    float displayexponent;
} OrlimAudioParameterDefinition;

typedef struct OrlimAudioEffectDefinition
{
    uint32_t structsize;
    uint32_t paramstructsize;
    uint32_t apiversion;
    uint32_t pluginversion;
    uint32_t channels;
    uint32_t numparameters;
    uint64_t flags;
    char name[32];
    OrlimAudioEffect_CreateCallback create;
    OrlimAudioEffect_ReleaseCallback release;
    OrlimAudioEffect_ResetCallback reset;
    OrlimAudioEffect_ProcessCallback process;
    OrlimAudioEffect_SetPositionCallback setposition;
    OrlimAudioParameterDefinition* paramdefs;
    OrlimAudioEffect_SetFloatParameterCallback setfloatparameter;
    OrlimAudioEffect_GetFloatParameterCallback getfloatparameter;
    OrlimAudioEffect_GetFloatBufferCallback getfloatbuffer;
} OrlimAudioEffectDefinition;

struct OrlimAudioEffectState
{
    uint32_t structsize;
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;
    void* internal;
    void* spare;
};

#ifdef __cplusplus
}
static_assert(sizeof(OrlimAudioEffectDefinition) == 136, "an effect definition is 136 bytes");
static_assert(sizeof(OrlimAudioParameterDefinition) == 64, "a parameter definition is 64 bytes");
static_assert(sizeof(OrlimAudioEffectState) == 64, "the plug-in's part of the effect state is 64 bytes");
#endif
