#pragma once

// The kit's objects behind the public classes. One recursive lock per system
// guards all of them: entry calls take it, the mixer thread holds it for one
// block at a time, so DSP and stream callbacks may call back into the kit.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "PlatformLayer/AudioKit/AudioKitDecoders.h"
#include "PlatformLayer/AudioKit/AudioKitMemory.h"

namespace AudioKit
{
// A value below lo gives lo, above hi gives hi, whatever the order of the bounds.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

struct SystemImpl;
struct ChannelGroupImpl;
struct DSPImpl;

// Checks an armed failure for the named entry and records the call when asked.
bool EntryFails(const char* call, FMOD_RESULT* result);
void SignalledDeviceChange(bool* signalled);
// Keeps the sound libraries' own complaints off the standard error stream (once per process).
void QuietLibraries();
FMOD_OUTPUTTYPE AutodetectOutput();

struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    SoundImpl* parent = nullptr;
    AudioKitArray<SoundImpl*> subSounds;
    FMOD_MODE mode = 0;
    FMOD_OPENSTATE openState = FMOD_OPENSTATE_READY;
    void* userData = nullptr;

    // The opened bytes; sub-sounds and streams point into the top sound's copy.
    uint8_t* bytes = nullptr;
    size_t byteCount = 0;
    FMOD_MEMORY_TYPE bytesType = FMOD_MEMORY_NORMAL;

    // A sample: decoded frames in memory. A stream: a decoder read by the mixer.
    float* samples = nullptr;
    AudioKitDecoder* decoder = nullptr;
    bool isStream = false;
    uint64_t frames = 0;
    int channels = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int bits = 0;
    int sourceChannels = 0;
    int musicChannels = 0;
    float defaultFrequency = 44100.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0; // last frame played before wrapping
    uint32_t decodeBufferFrames = 4096;
    size_t memoryUsed = 0;

    // A non-blocking open waiting for the system's update.
    char* pendingName = nullptr;
    FMOD_CREATESOUNDEXINFO pendingInfo;
    bool hasPendingInfo = false;

    // A user stream.
    FMOD_SOUND_PCMREADCALLBACK pcmRead = nullptr;

    // A locked range in the sound's own format, written back on unlock.
    uint8_t* lockBuffer = nullptr;
    uint32_t lockOffset = 0;
    uint32_t lockFirst = 0;
    uint32_t lockSecond = 0;
};

struct ChannelImpl : FMOD::Channel
{
    enum State { kFree, kPlaying, kEnded };

    SystemImpl* system = nullptr;
    int index = 0;
    State state = kFree;
    SoundImpl* sound = nullptr;
    // Set instead of the sound for a channel that plays a unit.
    DSPImpl* dsp = nullptr;
    ChannelGroupImpl* group = nullptr;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;

    bool paused = false;
    bool mute = false;
    bool loop = false;
    float volume = 1.0f;
    float frequency = 44100.0f;
    float pan = 0.0f;
    int priority = 128;
    double position = 0.0;
    uint64_t delay[FMOD_DELAYTYPE_MAX] = {};
    FMOD_REVERB_CHANNELPROPERTIES reverb = {};

    FMOD_VECTOR pos = {0, 0, 0};
    FMOD_VECTOR vel = {0, 0, 0};
    FMOD_VECTOR coneOrientation = {0, 0, 1};
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    float dopplerLevel = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;

    // What the mixer plays with, worked out on the calling thread.
    float gain[2] = {1.0f, 1.0f};
    float pitch = 1.0f;
    float audibility = 1.0f;
    bool isVirtual = false;

    // A stream's decoded window: frames [streamBase, streamBase + streamValid).
    float* streamBuffer = nullptr;
    uint32_t streamCapacity = 0;
    uint32_t streamValid = 0;
    uint64_t streamBase = 0;
    bool streamEnded = false;

    // The channel's own newest output frames, kept once wave data was asked for
    // (a ring of SystemImpl::kWaveHistoryFrames; the block stays with the slot).
    float* waveHistory = nullptr;
    unsigned int waveHistoryEnd = 0;
    bool waveArmed = false;
};

// Link objects are kept by the system until it closes and reused after a link goes,
// so a handle held past its link still points at a live object.
struct DSPConnectionImpl : FMOD::DSPConnection
{
    SystemImpl* system = nullptr;
    DSPImpl* input = nullptr; // both null while the object waits for reuse
    DSPImpl* output = nullptr;
    float mix = 1.0f;
};

struct DSPImpl : FMOD::DSP
{
    SystemImpl* system = nullptr;
    FMOD_DSP_DESCRIPTION description = {};
    FMOD_DSP_STATE state = {};
    bool bypass = false;
    bool active = true;
    void* userData = nullptr;
    AudioKitArray<DSPImpl*> inputs;
    AudioKitArray<DSPConnectionImpl*> inputLinks; // the link of each input, in the same order
    AudioKitArray<DSPImpl*> outputs;
    float cpuUsage = 0.0f;
    ChannelGroupImpl* group = nullptr; // the unit that mixes a group's channels
    float* buffer = nullptr;
    float* scratch = nullptr;
    uint64_t pulledAt = ~0ull; // the block it was last processed for
};

struct ChannelGroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    float volume = 1.0f;
    bool paused = false;
    bool mute = false;
    ChannelGroupImpl* parent = nullptr;
    AudioKitArray<ChannelGroupImpl*> children;
    DSPImpl* unit = nullptr; // mixes the group's channels and inputs
    DSPImpl* head = nullptr; // the topmost unit of the group's chain
    bool effectivePaused = false;
    float effectiveGain = 1.0f;
    float pitch = 1.0f;
    float audibilityFactor = 1.0f;
    // Products along the parents, worked out once per block.
    float effectivePitch = 1.0f;
    float effectiveAudibility = 1.0f;
};

struct ReverbImpl : FMOD::Reverb
{
    SystemImpl* system = nullptr;
    FMOD_REVERB_PROPERTIES properties = {};
    FMOD_VECTOR position = {0, 0, 0};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    bool active = true;
};

// The kit's own unit of a type; null for a type it does not have.
const FMOD_DSP_DESCRIPTION* BuiltInUnitDescription(FMOD_DSP_TYPE type);
// The properties reverb starts with: the room silent.
FMOD_REVERB_PROPERTIES ReverbPropertiesOff();

struct SystemImpl : FMOD::System
{
    std::recursive_mutex lock;
    // Set when a channel ends: an update without ended channels does not walk every slot.
    std::atomic<bool> channelsEnded{false};

    bool initialized = false;
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    FMOD_OUTPUTTYPE activeOutput = FMOD_OUTPUTTYPE_NOSOUND;
    int driver = 0;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    int outputChannels = 2;
    int sampleRate = 48000;
    FMOD_SOUND_FORMAT softwareFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    int maxInputChannels = 6;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    unsigned int bufferLength = 1024;
    int numBuffers = 4;
    int softwareChannels = 64;
    int maxChannels = 0;
    unsigned int streamBufferSize = 16384;
    void* userData = nullptr;

    FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
    FMOD_FILE_READCALLBACK fileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
    FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;

    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    FMOD_VECTOR listenerPos = {0, 0, 0};
    FMOD_VECTOR listenerVel = {0, 0, 0};
    FMOD_VECTOR listenerForward = {0, 0, 1};
    FMOD_VECTOR listenerUp = {0, 1, 0};

    std::atomic<uint64_t> dspClock{0};
    ChannelImpl* channels = nullptr;
    ChannelGroupImpl* master = nullptr;
    DSPImpl* root = nullptr;
    AudioKitArray<ChannelGroupImpl*> groups;
    AudioKitArray<SoundImpl*> sounds;
    AudioKitArray<DSPImpl*> dsps;
    AudioKitArray<DSPConnectionImpl*> connections; // every link object, in use or not
    AudioKitArray<DSPConnectionImpl*> freeConnections;
    AudioKitArray<ReverbImpl*> reverbs;
    // Fed by every channel's reverb send; exists once a 3D reverb was made.
    DSPImpl* globalReverb = nullptr;
    AudioKitArray<int> mixOrder;
    float* mixBuffer = nullptr;
    // One channel's mix of a block, for channels whose output is kept.
    float* channelScratch = nullptr;
    // The newest output frames, for wave data queries; a ring of kWaveHistoryFrames.
    static const unsigned int kWaveHistoryFrames = 16384;
    float* waveHistory = nullptr;
    unsigned int waveHistoryEnd = 0;

    // The mixer thread and its output.
    std::thread mixer;
    std::atomic<bool> quit{false};
    std::condition_variable_any wake;
    unsigned int loopbackRequest = 0;
    bool loopbackDone = false;
    struct OutputState* outputState = nullptr;
    std::atomic<float> cpuUsage{0.0f};
    // The recordings and their thread; made by the first recordStart.
    struct RecordState* recording = nullptr;

    // Mixes frames (at most bufferLength) into out; lock held.
    void MixBlock(float* out, unsigned int frames);
    void ComputeChannelMix(ChannelImpl& channel);
    // Every playing channel again, for what changed under them all (the listener, an update).
    void ComputePlayingChannelMixes();
    void EndChannel(ChannelImpl& channel);
    void DeliverEndedChannels();
    void ResetChannelSlot(ChannelImpl& channel);
    FMOD_RESULT CreateSoundInternal(SoundImpl* sound, const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo);
    void DestroySound(SoundImpl* sound);
    ChannelGroupImpl* CreateGroup(const char* name);
    DSPImpl* CreateUnit(const FMOD_DSP_DESCRIPTION* description);
    void DestroyUnit(DSPImpl* unit);
    // The global reverb takes the properties of the zone the listener stands in most.
    void UpdateGlobalReverb();
    FMOD_RESULT StartOutput();
    void StopOutput();
    bool RenderLoopback(float* out, unsigned int frames);
    void Shutdown();
};

// Ends every recording into sound (every recording when null); lock held.
void StopRecordingsInto(SystemImpl& system, SoundImpl* sound);
// Ends every recording and joins the record thread; lock not held.
void ShutdownRecording(SystemImpl& system);

// n magnitudes of the newest 2n frames of one speaker of a ring of kept output.
FMOD_RESULT ComputeSpectrum(const float* ring, unsigned int ringFrames, unsigned int end, int outChannels, int channel, int numvalues,
                            FMOD_DSP_FFT_WINDOW window, float* out);

bool ConnectUnits(DSPImpl* output, DSPImpl* input);
void DisconnectUnits(DSPImpl* output, DSPImpl* input);
// The link that feeds output from input, or null.
DSPConnectionImpl* FindLink(DSPImpl* output, DSPImpl* input);
// Moves a group's chain from feeding one unit to feeding another: its head's link and
// every other link from the chain into the old unit keep their objects and levels.
bool MoveGroupLinks(ChannelGroupImpl& group, DSPImpl* from, DSPImpl* to);
}
