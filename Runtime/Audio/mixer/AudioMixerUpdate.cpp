/*
 * Blends a mixer's live values from one snapshot to another, or to a weighted mix of several, and
 * pushes what changed to the FMOD channel groups and DSP units. UpdateAudioMixerMemory is the step
 * driven by elapsed time: it advances the transition, lays exposed overrides on top, sends the
 * differences, then decides whether the master may sleep. Transition and override calls just write
 * AudioMixerMemory, so their effect reaches the kit at the next update. The constant data
 * describes the layout and is read, not written; index 0 is the master group.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioEffectInternal.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerKitResult.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

namespace audio
{
namespace mixer
{
namespace
{
// Marks an exposed parameter that has no override. Any finite value compares greater, so one
// comparison tells set from unset.
const float kUnset = -std::numeric_limits<float>::infinity();

// A zero wet level, a group bypass or an effect bypass switches off units whose type is zero or
// above. Negative types keep running, except a send whose wet level is exactly zero. For a
// negative type with effect.bypass set and wet at 0.5, off is true but the result is false.
bool WantsBypass(const AudioMixerConstant& c, const EffectConstant& effect, float wet)
{
    const bool off = wet == 0.0f || c.groups[effect.groupConstantIndex].bypassEffects || effect.bypass;
    return off && (effect.type >= 0 || (wet == 0.0f && effect.type == kEffectTypeSend));
}

void ApplyBypass(const AudioMixerConstant& c, const EffectConstant& effect, EffectMemory& memory)
{
    // The wanted state comes from the stored wet level, so a caller with a new level must store it
    // before coming here. The unit's own state is read back and setBypass is called just on a
    // difference; if the read fails, nothing is set.
    const bool wanted = WantsBypass(c, effect, memory.wetLevel.load(std::memory_order_relaxed));
    bool current = false;
    if (MIXER_CHECK(memory.dsp->getBypass(&current)) && current != wanted)
        MIXER_CHECK(memory.dsp->setBypass(wanted));
}

// An effect whose previous one has a dry path of its own: the dry signal around this
// one has already passed that one's wet share.
float DryScale(const AudioMixerConstant& c, const AudioMixerMemory& m, const EffectConstant& effect)
{
    if (effect.prevEffectIndex == kNoIndex || effect.prevEffectIndex >= c.numEffects)
        return 1.0f;
    const EffectMemory& previous = m.effectMemory[effect.prevEffectIndex];
    // With the previous wet level at 0.25 and this effect's at 0.5, the update sets the dry mix to
    // (1 - 0.5) * 0.25 = 0.125.
    return previous.dryConnection != nullptr ? previous.wetLevel.load(std::memory_order_relaxed) : 1.0f;
}

// Null covers both a missing master group and a failed query, so callers need a single test. The
// channelGroups array itself must exist.
FMOD::DSP* MasterHead(const AudioMixerMemory& m)
{
    FMOD::DSP* head = nullptr;
    if (m.channelGroups[0] == nullptr || m.channelGroups[0]->getDSPHead(&head) != FMOD_OK)
        return nullptr;
    return head;
}

std::string PathOf(const AudioMixerConstant& c, uint32_t group)
{
    // Built from the group upward by putting each name in front: Hits under Music under Master
    // grows as /Hits, /Music/Hits, /Master/Music/Hits.
    std::string path;
    // The load check guarantees every chain ends at the master.
    for (int32_t at = int32_t(group); at >= 0; at = c.groups[at].parentConstantIndex)
    {
        const char* name = GetGroupName(c, uint32_t(at));
        path = "/" + std::string(name != nullptr ? name : "") + path;
    }
    return path;
}

// Depth-first walk in which index -1 stands for the level above the master and adds no GUID. The
// text is sought in the whole path, not just in the group's own name, so a match on a parent
// brings in its descendants too.
void VisitPaths(const AudioMixerConstant& c, int32_t index, const std::string& path, const char* text, std::vector<OrlimGUID>& guids)
{
    if (index >= 0 && path.find(text) != std::string::npos)
        guids.push_back(c.groupGUIDs[index]);
    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        // A group is not visited as its own child, which would recurse without end.
        if (c.groups[g].parentConstantIndex != index || int32_t(g) == index)
            continue;
        const char* name = GetGroupName(c, g);
        VisitPaths(c, int32_t(g), path + "/" + (name != nullptr ? name : ""), text, guids);
    }
}
}

// The update reads the suspend countdown and SetSuspended reloads it. Both must pick the same
// record, which is why the choice between the master's fader and VU data is made here.
ChannelGroupData& GetSuspendDetector(AudioMixerMemory& m)
{
    return m.vuFaderDSPs[0] == nullptr && (m.faderData[0].flags.load(std::memory_order_relaxed) & kChannelGroupApplyGain) != 0 ? m.faderData[0] : m.vuData[0];
}

// Approximates 10^x as 2^y with y = x * log2(10). The whole part of y becomes the float's exponent
// and a quadratic stands in for 2^f on the fraction. For x = 1, y is 3.323, so the result is 8 *
// 1.2535, about 10.03; for x = 0 it is exactly 1.
float FastPow10(float x)
{
    float y = 3.322996f * x;
    // At -127 the biased exponent is 0, the bits are all zero and the result is 0. A lower value
    // would make the exponent negative and wrap in the unsigned shift.
    if (y < -127.0f)
        y = -127.0f;
    const float whole = std::floor(y);
    const float f = y - whole;
    // Adds the IEEE single-precision bias and shifts past the 23 mantissa bits, which gives
    // 2^whole. This holds while whole stays below 128.
    const uint32_t bits = uint32_t(int32_t(whole) + 127) << 23;
    float power;
    std::memcpy(&power, &bits, sizeof(power));
    return power * (1.0f + 0.6822701f * f + 0.31772992f * f * f);
}

float DecibelsToGain(float decibels)
{
    // Anything at or below -80 dB becomes an exact 0, which WantsBypass relies on when it compares
    // the wet level with 0. A level of -6 dB gives about 0.501.
    return decibels <= -80.0f ? 0.0f : FastPow10(decibels / 20.0f);
}

float ApplyTransitionCurve(uint32_t curve, float s, float e, float t)
{
    // Equal ends need no curve, so a steady value stays bit-identical and is not flagged as
    // changed. This also holds for a curve number outside the switch.
    if (s == e)
        return e;
    // With s = 0, e = 10 and t = 0.25 the curves give: 0, linear, 2.5; 1, smoothstep, 1.5625; 2,
    // squared, 0.625; 3, square root, 5; 4, a jump at the start, 10; 5, a jump at the end, 0.
    switch (curve)
    {
        case 0: return s + (e - s) * t;
        case 1:
        {
            const float u = t > 0.0f ? t : 0.0f;
            return s + (e - s) * (3.0f * u * u - 2.0f * u * u * u);
        }
        case 2: return s + (e - s) * t * t;
        case 3: return s + (e - s) * std::sqrt(t);
        case 4: return t > 1e-9f ? e : s;
        case 5: return t < 1.0f ? s : e;
        default: return 0.0f;
    }
}

void UpdateAudioMixerMemory(const AudioMixerConstant& c, AudioMixerMemory& m, float deltaTime, FMOD::System*, float suspendThreshold)
{
    // Progress is a fraction of the duration: 0.5 s of a 2 s transition adds 0.25. A zero or
    // negative duration completes at once and avoids the division.
    m.transitionProgress = m.transitionDuration <= 0.0f ? 1.0f : m.transitionProgress + deltaTime / m.transitionDuration;
    if (m.transitionProgress > 1.0f)
        m.transitionProgress = 1.0f;
    const float t = m.transitionProgress;
    const uint32_t n = m.numValues;

    if (m.weightedMixActive)
    {
        // A weighted mix has no curves of its own, so every value moves linearly.
        for (uint32_t v = 0; v < n; ++v)
            m.liveValues[v] = ApplyTransitionCurve(0, m.transitionStartValues[v], m.weightedMixTarget[v], t);
    }
    else
    {
        const SnapshotConstant& target = c.snapshots[m.currentSnapshot];
        // First gives every value the linear blend; the loop below then overwrites those for which
        // the target snapshot lists a curve.
        for (uint32_t v = 0; v < n; ++v)
            m.liveValues[v] = ApplyTransitionCurve(0, m.transitionStartValues[v], target.values[v], t);
        for (uint32_t j = 0; j < target.numTransitionIndices; ++j)
        {
            const uint32_t v = target.transitionIndices[j];
            m.liveValues[v] = ApplyTransitionCurve(target.transitionTypes[j], m.transitionStartValues[v], target.values[v], t);
        }
    }
    // Overrides go in after the blend so that they win over any snapshot, and before the
    // comparison below so that a changed override is pushed in this same update.
    for (uint32_t x = 0; x < c.numExposedParameterNames; ++x)
        if (m.exposedOverrides[x] > kUnset)
            m.liveValues[c.exposedParameterIndices[x]] = m.exposedOverrides[x];
    // Compared with what was last pushed, not with the previous target, so a finished transition
    // causes no further kit calls.
    for (uint32_t v = 0; v < n; ++v)
        m.valueChanged[v] = m.liveValues[v] != m.appliedValues[v];

    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        const GroupConstant& group = c.groups[g];
        if (m.valueChanged[group.volumeIndex])
        {
            const float gain = DecibelsToGain(m.liveValues[group.volumeIndex]);
            ChannelGroupData* records[2] = { &m.vuData[g], &m.faderData[g] };
            // The gain goes to whichever of the two records has the apply-gain flag. A group with
            // neither flag set gets no gain and no audibility factor here.
            for (ChannelGroupData* record : records)
                if ((record->flags.load(std::memory_order_relaxed) & kChannelGroupApplyGain) != 0)
                {
                    record->targetGain.store(gain, std::memory_order_relaxed);
                    if (m.channelGroups[g] != nullptr)
                        MIXER_CHECK(m.channelGroups[g]->setAudibilityFactor(gain));
                }
        }
        if (m.valueChanged[group.pitchIndex] && m.channelGroups[g] != nullptr)
            MIXER_CHECK(m.channelGroups[g]->setPitch(m.liveValues[group.pitchIndex]));
    }

    for (uint32_t e = 0; e < c.numEffects; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        EffectMemory& memory = m.effectMemory[e];
        if (memory.dsp == nullptr)
            continue;
        if (effect.wetMixLevelIndex != kNoIndex && m.valueChanged[effect.wetMixLevelIndex])
        {
            const float wet = DecibelsToGain(m.liveValues[effect.wetMixLevelIndex]);
            // Stored before the connections and ApplyBypass are handled, because ApplyBypass reads
            // it back, as does DryScale for an effect that names this one as its previous.
            memory.wetLevel.store(wet, std::memory_order_relaxed);
            if (memory.wetConnection != nullptr)
            {
                MIXER_CHECK(memory.wetConnection->setMix(wet));
                if (memory.dryConnection != nullptr)
                    MIXER_CHECK(memory.dryConnection->setMix((1.0f - wet) * DryScale(c, m, effect)));
            }
            // A wet level that reaches or leaves zero can change the bypass decision even when no
            // bypass flag moved.
            ApplyBypass(c, effect, memory);
        }
        // The position in parameterIndices is the unit's own parameter number; the entry there is
        // the index into the mixer's values.
        for (uint32_t p = 0; p < effect.numParameters; ++p)
            if (m.valueChanged[effect.parameterIndices[p]])
                MIXER_CHECK(memory.dsp->setParameter(int(p), m.liveValues[effect.parameterIndices[p]]));
    }
    // Must follow all the pushes above, since it resets the baseline for valueChanged. It is
    // copied whatever the kit calls returned.
    if (n != 0)
        std::memcpy(m.appliedValues, m.liveValues, n * sizeof(float));

    // While something plays, the master is kept awake and its countdown reloaded, and the suspend
    // test below is not reached.
    if (IsAnyChannelPlaying(m.channelGroups[0]))
    {
        SetSuspended(m, false);
        return;
    }
    ChannelGroupData& detector = GetSuspendDetector(m);
    // Sleep needs three things: a detector that measures, a level under the threshold, and a
    // countdown that has run down to exactly 0.
    if ((detector.flags.load(std::memory_order_relaxed) & kChannelGroupMeasureSuspend) != 0 && suspendThreshold > detector.suspendLevel
        && detector.suspendCountdown.load(std::memory_order_relaxed) == 0)
    {
        // With -1 the test above fails on later updates, so the head is switched off once.
        // SetSuspended brings the countdown back when sound plays again.
        detector.suspendCountdown.store(-1, std::memory_order_relaxed);
        if (FMOD::DSP* head = MasterHead(m))
            MIXER_CHECK(head->setActive(false));
    }
}

// Asking again for the snapshot already being approached keeps the progress and changes just the
// duration: at progress 0.5, a new duration of 4 s leaves 2 s to go. The index is stored unchecked
// and the next update uses it to pick the snapshot, so it must be valid.
float TransitionToSnapshot(AudioMixerMemory& m, int32_t snapshot, float duration)
{
    if (snapshot != m.currentSnapshot || m.weightedMixActive)
    {
        // Starting from the live values, not from the old target, lets a transition be interrupted
        // halfway without a jump.
        if (m.numValues != 0)
            std::memcpy(m.transitionStartValues, m.liveValues, m.numValues * sizeof(float));
        m.transitionProgress = 0.0f;
        m.weightedMixActive = false;
        m.currentSnapshot = snapshot;
    }
    m.transitionDuration = duration;
    return duration;
}

// Weights are divided by the sum of the positive ones, so 1 and 3 count as 0.25 and 0.75; zero and
// negative weights add nothing. The target is worked out once here, and later updates move toward
// it.
void SetWeightedMix(const AudioMixerConstant& c, AudioMixerMemory& m, const int32_t* snapshots, const float* weights, uint32_t count, float duration)
{
    const uint32_t n = m.numValues;
    for (uint32_t v = 0; v < n; ++v)
        m.weightedMixTarget[v] = 0.0f;
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += weights[i] > 0.0f ? weights[i] : 0.0f;
    for (uint32_t i = 0; i < count && sum > 0.0f; ++i)
    {
        const float weight = weights[i] > 0.0f ? weights[i] : 0.0f;
        if (!ValidateSnapshotIndex(c, snapshots[i]))
            continue;
        const SnapshotConstant& snapshot = c.snapshots[snapshots[i]];
        for (uint32_t v = 0; v < n; ++v)
            m.weightedMixTarget[v] += snapshot.values[v] * weight / sum;
    }
    if (n != 0)
        std::memcpy(m.transitionStartValues, m.liveValues, n * sizeof(float));
    m.transitionProgress = 0.0f;
    // currentSnapshot keeps its old number, so TransitionToSnapshot also tests this flag;
    // otherwise going back to that snapshot would start no transition.
    m.weightedMixActive = true;
    m.transitionDuration = duration;
}

// The update re-evaluates bypass just for effects whose wet level changed. This covers a bypass
// flag that changed in the constants instead.
void UpdateBypass(const AudioMixerConstant& c, AudioMixerMemory& m)
{
    for (uint32_t e = 0; e < c.numEffects; ++e)
        if (m.effectMemory[e].dsp != nullptr)
            ApplyBypass(c, c.effects[e], m.effectMemory[e]);
}

void SetResultingMuteState(const AudioMixerConstant& c, AudioMixerMemory& m, uint32_t group, bool muted)
{
    if (group >= c.numGroups)
        return;
    // FindChannelGroup reads this to hand out the mute group in place of the group's own.
    m.groupMuted[group] = muted;
    for (uint32_t e = 0; e < c.numEffects; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        FMOD::DSP* dsp = m.effectMemory[e].dsp;
        // Only units made by the effect host carry an effect state as their user data;
        // the kit's own units (types 1 to 999) carry none of ours.
        if (effect.groupConstantIndex != group || effect.type < kEffectTypeFirstPlugin || dsp == nullptr)
            continue;
        void* userData = nullptr;
        if (!MIXER_CHECK(dsp->getUserData(&userData)) || userData == nullptr)
            continue;
        // The host's state record starts with the plug-in's part.
        OrlimAudioEffectState* state = static_cast<OrlimAudioEffectState*>(userData);
        // Touches the one bit with value 4 and keeps the others: flags of 5 become 1 when unmuted
        // and 5 again when muted.
        state->flags = muted ? (state->flags | 4u) : (state->flags & ~4u);
    }
}

void SetSuspended(AudioMixerMemory& m, bool suspended)
{
    FMOD::DSP* head = MasterHead(m);
    if (head == nullptr)
        return;
    bool active = false;
    // The countdown is reloaded just when the head is already active. The call that wakes a
    // sleeping head leaves it alone, and the next call finds the head active and loads it.
    if (!suspended && MIXER_CHECK(head->getActive(&active)) && active)
    {
        FMOD::System* system = nullptr;
        int rate = 0;
        if (MIXER_CHECK(head->getSystemObject(&system)) && system != nullptr)
            MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
        // The countdown starts at the output rate, the number of samples in one second. If the
        // rate can't be read it starts at 0.
        GetSuspendDetector(m).suspendCountdown.store(rate, std::memory_order_relaxed);
    }
    MIXER_CHECK(head->setActive(!suspended));
}

// A missing master or head counts as not suspended, while a head whose state can't be read counts
// as suspended.
bool IsSuspended(const AudioMixerMemory& m)
{
    if (m.channelGroups == nullptr || m.channelGroups[0] == nullptr)
        return false;
    FMOD::DSP* head = MasterHead(m);
    if (head == nullptr)
        return false;
    bool active = false;
    return head->getActive(&active) != FMOD_OK || !active;
}

// Searches the group's own channels first, then its subgroups recursively, and stops at the first
// one playing. A failed query counts as silence.
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group)
{
    if (group == nullptr)
        return false;
    int channels = 0;
    if (group->getNumChannels(&channels) == FMOD_OK)
        for (int i = 0; i < channels; ++i)
        {
            FMOD::Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == FMOD_OK && channel->isPlaying(&playing) == FMOD_OK && playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) == FMOD_OK)
        for (int i = 0; i < groups; ++i)
        {
            FMOD::ChannelGroup* child = nullptr;
            if (group->getGroup(i, &child) == FMOD_OK && IsAnyChannelPlaying(child))
                return true;
        }
    return false;
}

// Returns the speaker count, or 0 for an unknown GUID, in which case info is left untouched.
int GetGroupVUInfo(const AudioMixerConstant& c, const AudioMixerMemory& m, const OrlimGUID& guid, bool fader, VUInfo& info)
{
    const int32_t g = FindGroupIndex(c, guid);
    if (g < 0)
        return 0;
    const ChannelGroupData& record = fader && (m.faderData[g].flags.load(std::memory_order_relaxed) & kChannelGroupApplyGain) != 0 ? m.faderData[g] : m.vuData[g];
    bool active = false;
    FMOD::DSP* head = MasterHead(m);
    // A sleeping head means the records hold no current measurement, so everything is then
    // reported as -80 dB.
    const bool measuring = head != nullptr && head->getActive(&active) == FMOD_OK && active;
    // About 0.0001, the gain at -80 dB. Testing against it keeps zero away from log10; a level of
    // 0.5 reads as about -6 dB.
    static const float kFloor = FastPow10(-80.0f / 20.0f);
    // The bound is inclusive, so the arrays in info need kMeteredChannels + 1 entries.
    for (int k = 0; k <= kMeteredChannels; ++k)
    {
        const float level = record.GetMeasuredVULevel(k);
        const float peak = record.GetMeasuredPeakLevel(k);
        info.level[k] = measuring && level >= kFloor ? 20.0f * std::log10(level) : -80.0f;
        info.peak[k] = measuring && peak >= kFloor ? 20.0f * std::log10(peak) : -80.0f;
    }
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSpeakerCount() : 0;
}

// An index out of range is ignored. The value shows up in liveValues at the next update.
void SetExposedProperty(AudioMixerMemory& m, int32_t index, float value)
{
    if (index >= 0 && uint32_t(index) < m.constant->numExposedParameterNames)
        m.exposedOverrides[index] = value;
}

void ClearExposedProperty(AudioMixerMemory& m, int32_t index)
{
    SetExposedProperty(m, index, kUnset);
}

// Reads the live value, so an override set since the last update is not seen yet.
float GetExposedPropertyValue(const AudioMixerMemory& m, int32_t index)
{
    if (index < 0 || uint32_t(index) >= m.constant->numExposedParameterIndices)
        return 0.0f;
    return m.liveValues[m.constant->exposedParameterIndices[index]];
}

// Copies the overrides raw, unset markers included, so that SetExposedParameterValues can restore
// which parameters were unset. The count must match exactly or nothing is written.
bool CopyExposedParameterValues(const AudioMixerConstant& c, const AudioMixerMemory& m, float* destination, uint32_t count)
{
    if (count != c.numExposedParameterNames)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = m.exposedOverrides[i];
    return true;
}

bool SetExposedParameterValues(const AudioMixerConstant& c, const float* source, uint32_t count, AudioMixerMemory& m)
{
    if (count != c.numExposedParameterNames)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        m.exposedOverrides[i] = source[i];
    return true;
}

void ClearExposedParameterValues(const AudioMixerConstant& c, AudioMixerMemory& m)
{
    for (uint32_t i = 0; i < c.numExposedParameterNames; ++i)
        m.exposedOverrides[i] = kUnset;
}

float GetLiveValue(const AudioMixerMemory& m, uint32_t valueIndex)
{
    return valueIndex < m.numValues ? m.liveValues[valueIndex] : 0.0f;
}

std::string GetGroupNameFromGUID(const AudioMixerConstant& c, const OrlimGUID& guid)
{
    const int32_t g = FindGroupIndex(c, guid);
    const char* name = g >= 0 ? GetGroupName(c, uint32_t(g)) : nullptr;
    return name != nullptr ? name : "";
}

std::string GetGroupPathFromGUID(const AudioMixerConstant& c, const OrlimGUID& guid)
{
    const int32_t g = FindGroupIndex(c, guid);
    return g >= 0 ? PathOf(c, uint32_t(g)) : std::string();
}

// Replaces the previous contents of guids. Parents come before their children.
void GetGroupGUIDsContainingSubString(const AudioMixerConstant& c, const char* text, std::vector<OrlimGUID>& guids)
{
    guids.clear();
    VisitPaths(c, -1, std::string(), text != nullptr ? text : "", guids);
}

// A muted group yields the shared mute group, so a caller that routes sound by this result must
// ask again after the mute state changes.
FMOD::ChannelGroup* FindChannelGroup(const AudioMixerConstant& c, const AudioMixerMemory& m, const OrlimGUID& guid)
{
    const int32_t g = FindGroupIndex(c, guid);
    if (g < 0)
        return nullptr;
    return m.groupMuted[g] ? m.muteGroup : m.channelGroups[g];
}

// Hangs the mixer's master, and with it the whole group tree, under the given parent.
void AssignOutputGroup(const AudioMixerConstant&, AudioMixerMemory& m, FMOD::ChannelGroup* parent)
{
    if (parent != nullptr && m.channelGroups[0] != nullptr)
        MIXER_CHECK(parent->addGroup(m.channelGroups[0]));
}

bool GetFloatBuffer(const AudioMixerConstant& c, AudioMixerMemory& m, const OrlimGUID& guid, const char* name, float* buffer, int length)
{
    const int32_t e = FindEffectIndex(c, guid);
    if (e < 0 || m.effectMemory[e].dsp == nullptr)
        return false;
    // Only the effect host's units carry an effect state; the kit's own units do not.
    const int32_t type = c.effects[e].type;
    if (type < kEffectTypeFirstPlugin && (type < kEffectTypeDuckVolume || type > kEffectTypeEmbeddedFader))
        return false;
    return GetAudioEffectFloatBuffer(m.effectMemory[e].dsp, name, buffer, length);
}

float GetCPUUsage(const AudioMixerConstant& c, AudioMixerMemory& m, const OrlimGUID& guid)
{
    const int32_t e = FindEffectIndex(c, guid);
    float usage = 0.0f;
    if (e < 0 || m.effectMemory[e].dsp == nullptr || !MIXER_CHECK(m.effectMemory[e].dsp->getCPUUsage(&usage)))
        return 0.0f;
    return usage;
}
}
}
