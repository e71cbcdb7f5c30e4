/* A native audio plug-in for the effect host tests: a gain effect, a second
   record with the same name, an effect without callbacks and a side-chain target
   that reports what its side-chain buffer held. The offer changes with the mode
   the tests set. */

#include <string.h>
#include "Runtime/Audio/OrlimAudioPluginInterface.h"

// The offer holds five records in normal mode, four without the bare one and seven when malformed.
enum { kModeNormal = 0, kModeWithoutBare = 1, kModeMalformed = 2 };

static int s_Mode;
// Never reset, so the releases of one test are the difference between two readings.
static int s_Releases;
// Stays at -1 until ProbeProcess runs, and returns to -1 when it runs without a side-chain buffer.
static float s_SideChainAtEntry = -1.0f;

void GainPluginSetMode(int mode) { s_Mode = mode; }
int GainPluginReleases(void) { return s_Releases; }
float GainPluginSideChainAtEntry(void) { return s_SideChainAtEntry; }

static int GainCreate(OrlimAudioEffectState* state)
{
    float* gain = (float*)state->effectdata;
    (void)gain;
    state->effectdata = 0;
    return 0;
}

enum { kGainSlots = 64 };
static float s_Gains[kGainSlots];
// Entry i tells whether s_Gains[i] belongs to a live instance.
static int s_GainInUse[kGainSlots];

// Takes the first free slot: with 0 and 1 in use, the next instance gets 2. The gain is set back
// to 1 because a reused slot still holds its last owner's value. With all 64 taken it returns 1
// and effectdata stays null.
static int GainCreateWithStorage(OrlimAudioEffectState* state)
{
    GainCreate(state);
    for (int i = 0; i < kGainSlots; ++i)
    {
        if (s_GainInUse[i])
            continue;
        s_GainInUse[i] = 1;
        s_Gains[i] = 1.0f;
        state->effectdata = &s_Gains[i];
        return 0;
    }
    return 1;
}

static int GainRelease(OrlimAudioEffectState* state)
{
    ++s_Releases;
    // A released instance gives its slot back so that repeated runs never run out.
    float* gain = (float*)state->effectdata;
    // Only a pointer into the table frees a slot, and its distance from the start is the index:
    // &s_Gains[5] frees entry 5. A null left by a failed create frees nothing.
    if (gain >= s_Gains && gain < s_Gains + kGainSlots)
        s_GainInUse[gain - s_Gains] = 0;
    state->effectdata = 0;
    return 0;
}

static int GainProcess(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inchannels, int outchannels)
{
    float gain = *(float*)state->effectdata;
    // Samples are interleaved, so 256 frames of 2 channels make 512 values. The output is written
    // with the input's channel count and must have room for that many.
    unsigned int n = length * (unsigned int)inchannels;
    (void)outchannels;
    for (unsigned int i = 0; i < n; ++i)
        out[i] = in[i] * gain;
    return 0;
}

static int GainSet(OrlimAudioEffectState* state, int index, float value)
{
    // Index 0 is the sole parameter; any other leaves the gain untouched and reports an error.
    if (index != 0)
        return 1;
    *(float*)state->effectdata = value;
    return 0;
}

static int GainGet(OrlimAudioEffectState* state, int index, float* value, char* text)
{
    if (index != 0)
        return 1;
    // Either output may be null, so a caller can ask for the value or the text alone. The text
    // needs room for five bytes, terminator included.
    if (value)
        *value = *(float*)state->effectdata;
    if (text)
        strcpy(text, "gain");
    return 0;
}

static int ProbeProcess(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inchannels, int outchannels)
{
    (void)outchannels;
    // The first sample is read before it is overwritten with 1. On the next call a reading of 1
    // means the buffer kept its content, while 0 means it was cleared in between.
    s_SideChainAtEntry = state->sidechainbuffer != 0 ? state->sidechainbuffer[0] : -1.0f;
    if (state->sidechainbuffer != 0)
        state->sidechainbuffer[0] = 1.0f;
    memcpy(out, in, sizeof(float) * length * (unsigned int)inchannels);
    return 0;
}

// Returns an error without touching the output, so whatever the buffer held before the call is
// still there afterwards.
static int FailingProcess(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inchannels, int outchannels)
{
    (void)state; (void)in; (void)out; (void)length; (void)inchannels; (void)outchannels;
    return 7;
}

static OrlimAudioParameterDefinition s_GainParameters[1] = {
    {"Gain", "", "Linear gain", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f},
};

static OrlimAudioEffectDefinition s_Gain;
static OrlimAudioEffectDefinition s_GainAgain;
static OrlimAudioEffectDefinition s_Bare;
static OrlimAudioEffectDefinition s_Probe;
static OrlimAudioEffectDefinition s_Failing;
static OrlimAudioEffectDefinition s_WrongSize;
static OrlimAudioEffectDefinition s_LongName;
// Must hold the longest offer, which is seven records in malformed mode.
static OrlimAudioEffectDefinition* s_Offer[8];

// Zeroing first leaves every callback null until the caller sets it, and drops what an earlier
// call stored in the same static record. Copying one byte less than the field keeps the name
// terminated.
static void Fill(OrlimAudioEffectDefinition* d, const char* name)
{
    memset(d, 0, sizeof(*d));
    d->structsize = sizeof(OrlimAudioEffectDefinition);
    d->paramstructsize = sizeof(OrlimAudioParameterDefinition);
    strncpy(d->name, name, sizeof(d->name) - 1);
}

int OrlimGetAudioEffectDefinitions(OrlimAudioEffectDefinition*** definitions)
{
    int count = 0;
    Fill(&s_Gain, "Test Gain");
    s_Gain.numparameters = 1;
    s_Gain.paramdefs = s_GainParameters;
    s_Gain.create = GainCreateWithStorage;
    s_Gain.release = GainRelease;
    s_Gain.process = GainProcess;
    s_Gain.setfloatparameter = GainSet;
    s_Gain.getfloatparameter = GainGet;
    Fill(&s_GainAgain, "Test Gain");
    // Shares its name with the gain record but fails with 7, so a host that picked this one would
    // show it by an error instead of scaled samples.
    s_GainAgain.process = FailingProcess;
    Fill(&s_Bare, "Test Bare");
    Fill(&s_Probe, "Test SideChain");
    s_Probe.flags = kOrlimAudioEffectDefinitionFlags_IsSideChainTarget;
    s_Probe.process = ProbeProcess;
    Fill(&s_Failing, "Test Failing");
    s_Failing.process = FailingProcess;
    s_Offer[count++] = &s_Gain;
    s_Offer[count++] = &s_GainAgain;
    if (s_Mode != kModeWithoutBare)
        s_Offer[count++] = &s_Bare;
    s_Offer[count++] = &s_Probe;
    s_Offer[count++] = &s_Failing;
    if (s_Mode == kModeMalformed)
    {
        Fill(&s_WrongSize, "Test Wrong Size");
        // Set after Fill, which had stored the true size, so the size is the field that makes this
        // record malformed.
        s_WrongSize.structsize = 128;
        Fill(&s_LongName, "");
        // Overwrites the terminator as well, so the name has no end within its field.
        memset(s_LongName.name, 'x', sizeof(s_LongName.name));
        s_Offer[count++] = &s_WrongSize;
        s_Offer[count++] = &s_LongName;
    }
    *definitions = s_Offer;
    return count;
}
