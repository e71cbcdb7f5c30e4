/*
 * Turns a wind direction and strength into the table of numbers that tree shaders read, and stores
 * the settings of each tree's wind. The setters only record a target and the time span in which to
 * reach it, counted from the last time given to Advance; the table stays as it was until Advance
 * runs. Advance then moves direction and strength along, adds the gust, clamps the sum to 0..1 and
 * uses it as the position on the ten-point curves. The curves give the rates of the oscillation
 * clocks and the amplitudes, which FillShaderTable writes out. Gust randomness comes from one
 * generator shared by all winds.
 */
#include "Runtime/Terrain/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// Twitch rates below this count as standing still in FillShaderTable, which divides by them.
const float kFloatEpsilon = 1.1920929e-7f;

// Stored names of the ten points of a curve and of the oscillation table.
#define ORLIM_WIND_CURVE(name) { name "_0", name "_1", name "_2", name "_3", name "_4", name "_5", name "_6", name "_7", name "_8", name "_9" }
// The row number is turned into text and joined to the literals around it: row 3 gives
// "Oscillation3_0" to "Oscillation3_9".
#define ORLIM_WIND_OSCILLATION_ROW(row) ORLIM_WIND_CURVE("Oscillation" #row)
const char* const kOscillationNames[kSpeedTreeWindOscillations][kSpeedTreeWindCurvePoints] = {
    ORLIM_WIND_OSCILLATION_ROW(0), ORLIM_WIND_OSCILLATION_ROW(1), ORLIM_WIND_OSCILLATION_ROW(2), ORLIM_WIND_OSCILLATION_ROW(3),
    ORLIM_WIND_OSCILLATION_ROW(4), ORLIM_WIND_OSCILLATION_ROW(5), ORLIM_WIND_OSCILLATION_ROW(6), ORLIM_WIND_OSCILLATION_ROW(7),
    ORLIM_WIND_OSCILLATION_ROW(8), ORLIM_WIND_OSCILLATION_ROW(9) };
const char* const kGlobalDistanceNames[] = ORLIM_WIND_CURVE("m_afGlobalDistance");
const char* const kGlobalAdherenceNames[] = ORLIM_WIND_CURVE("m_afGlobalDirectionAdherence");
const char* const kDistanceNames[] = ORLIM_WIND_CURVE("m_afDistance");
const char* const kDirectionAdherenceNames[] = ORLIM_WIND_CURVE("m_afDirectionAdherence");
const char* const kWhipNames[] = ORLIM_WIND_CURVE("m_afWhip");
const char* const kRippleDistanceNames[] = ORLIM_WIND_CURVE("m_afRippleDistance");
const char* const kTumbleFlipNames[] = ORLIM_WIND_CURVE("m_afTumbleFlip");
const char* const kTumbleTwistNames[] = ORLIM_WIND_CURVE("m_afTumbleTwist");
const char* const kTumbleAdherenceNames[] = ORLIM_WIND_CURVE("m_afTumbleDirectionAdherence");
const char* const kTwitchThrowNames[] = ORLIM_WIND_CURVE("m_afTwitchThrow");
const char* const kFrondRippleDistanceNames[] = ORLIM_WIND_CURVE("m_afFrondRippleDistance");
#undef ORLIM_WIND_OSCILLATION_ROW
#undef ORLIM_WIND_CURVE

// Indexed by the same option number as m_abOptions, so the order here must follow the option
// constants: a name out of place would load a stored flag into another option.
const char* const kOptionNames[SpeedTreeWind::NUM_WIND_OPTIONS] = {
    "GLOBAL_WIND", "GLOBAL_PRESERVE_SHAPE", "BRANCH_SIMPLE_1", "BRANCH_DIRECTIONAL_1", "BRANCH_DIRECTIONAL_FROND_1",
    "BRANCH_TURBULENCE_1", "BRANCH_WHIP_1", "BRANCH_OSC_COMPLEX_1", "BRANCH_SIMPLE_2", "BRANCH_DIRECTIONAL_2",
    "BRANCH_DIRECTIONAL_FROND_2", "BRANCH_TURBULENCE_2", "BRANCH_WHIP_2", "BRANCH_OSC_COMPLEX_2", "LEAF_RIPPLE_VERTEX_NORMAL_1",
    "LEAF_RIPPLE_COMPUTED_1", "LEAF_TUMBLE_1", "LEAF_TWITCH_1", "LEAF_OCCLUSION_1", "LEAF_RIPPLE_VERTEX_NORMAL_2",
    "LEAF_RIPPLE_COMPUTED_2", "LEAF_TUMBLE_2", "LEAF_TWITCH_2", "LEAF_OCCLUSION_2", "FROND_RIPPLE_ONE_SIDED",
    "FROND_RIPPLE_TWO_SIDED", "FROND_RIPPLE_ADJUST_LIGHTING", "ROLLING" };

// Stores a curve as separate named floats rather than as one array. The names arrive as a bare
// pointer, so the caller must pass a list with an entry for each curve point.
template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, float (&curve)[kSpeedTreeWindCurvePoints], const char* const* names)
{
    for (int i = 0; i < kSpeedTreeWindCurvePoints; ++i)
        transfer.Transfer(curve[i], names[i]);
}

void FillCurve(float (&curve)[kSpeedTreeWindCurvePoints], float value)
{
    std::fill(curve, curve + kSpeedTreeWindCurvePoints, value);
}

void ScaleCurve(float (&curve)[kSpeedTreeWindCurvePoints], float factor)
{
    for (float& value : curve)
        value *= factor;
}

// Strength S in [0, 1] to a curve index and fraction; the last point stands alone.
struct CurvePosition
{
    // Index of the curve point at or below the strength, 0 to 9.
    int index;
    // Weight of the following point; 0 when the index is 9.
    float fraction;

    // Ten points span nine intervals, hence the factor 9: strength 0.5 gives 4.5, so index 4 and
    // fraction 0.5. The strength is not clamped here; Advance does that first, because a value
    // outside 0..1 would give a wrong index or weight.
    explicit CurvePosition(float strength)
    {
        const float scaled = 9.0f * strength;
        index = int(scaled);
        fraction = scaled - float(index);
        if (index + 1 > 9)
        {
            index = 9;
            fraction = 0.0f;
        }
    }

    // Linear interpolation between two neighbouring points. With index 4 and fraction 0.5 the
    // result is the mean of points 4 and 5.
    float Sample(const float (&curve)[kSpeedTreeWindCurvePoints]) const
    {
        // Point 9 has no neighbour above it; reading index + 1 here would run past the array.
        if (index == 9)
            return curve[9];
        return curve[index] * (1.0f - fraction) + curve[index + 1] * fraction;
    }
};

// Scales a vector to length 1, or returns the zero vector when it has no length. The negated
// comparison also sends a NaN length to zero, so NaN components do not spread into the direction.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// NaN never equals anything, so a NaN component counts as a difference.
bool DirectionsDiffer(const Vector3f& a, const Vector3f& b)
{
    return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z);
}

// A NaN strength from a file or a script reads as calm: curve indices come from it.
float Clamp01(float value)
{
    return !(value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Used for the elapsed share of a transition. Once the end time has passed the share stays at 1,
// which keeps a finished transition resting on its target.
double Clamp01(double value)
{
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

// One generator for every wind of the process, seeded by the 1812433253 recurrence.
struct WindRandom
{
    // State of an xorshift generator. The four words must not all be zero, or it would return zero
    // forever.
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;

    float Unit()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        // The low 23 bits divided by 2^23 fit a float exactly, so the result can be 0 but never
        // reaches 1.
        return float(w & 0x7FFFFFu) * (1.0f / 8388608.0f);
    }
};

WindRandom& SharedWindRandom()
{
    static WindRandom random;
    return random;
}
}

// Zero curves mean that a new branch level has no sway distance, adherence or whip at any strength
// until settings are loaded.
SpeedTreeWind::SBranchWindLevel::SBranchWindLevel()
    : m_fTurbulence(0.3f), m_fTwitch(0.75f), m_fTwitchFreqScale(0.3f)
{
    FillCurve(m_afDistance, 0.0f);
    FillCurve(m_afDirectionAdherence, 0.0f);
    FillCurve(m_afWhip, 0.0f);
}

template<class TransferFunction>
void SpeedTreeWind::SBranchWindLevel::Transfer(TransferFunction& transfer)
{
    TransferCurve(transfer, m_afDistance, kDistanceNames);
    TransferCurve(transfer, m_afDirectionAdherence, kDirectionAdherenceNames);
    TransferCurve(transfer, m_afWhip, kWhipNames);
    transfer.Transfer(m_fTurbulence, "m_fTurbulence");
    transfer.Transfer(m_fTwitch, "m_fTwitch");
    transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
}

// As with the branch levels, zero curves keep the leaves still by default, whatever the scalar
// defaults are.
SpeedTreeWind::SWindGroup::SWindGroup()
    : m_fTwitchSharpness(20.0f), m_fRollMaxScale(1.0f), m_fRollMinScale(1.0f), m_fRollSpeed(0.3f), m_fRollSeparation(0.005f),
      m_fLeewardScalar(1.0f)
{
    FillCurve(m_afRippleDistance, 0.0f);
    FillCurve(m_afTumbleFlip, 0.0f);
    FillCurve(m_afTumbleTwist, 0.0f);
    FillCurve(m_afTumbleDirectionAdherence, 0.0f);
    FillCurve(m_afTwitchThrow, 0.0f);
}

template<class TransferFunction>
void SpeedTreeWind::SWindGroup::Transfer(TransferFunction& transfer)
{
    TransferCurve(transfer, m_afRippleDistance, kRippleDistanceNames);
    TransferCurve(transfer, m_afTumbleFlip, kTumbleFlipNames);
    TransferCurve(transfer, m_afTumbleTwist, kTumbleTwistNames);
    TransferCurve(transfer, m_afTumbleDirectionAdherence, kTumbleAdherenceNames);
    TransferCurve(transfer, m_afTwitchThrow, kTwitchThrowNames);
    transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
    transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
    transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
    transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
    transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
    transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
}

// With these defaults the wind moves nothing: zero oscillation curves keep the clocks from
// advancing, and a gust frequency of 0 never passes the random test in Gust.
SpeedTreeWind::SParams::SParams()
    : m_fStrengthResponse(5.0f), m_fDirectionResponse(2.5f), m_fAnchorOffset(0.0f), m_fAnchorDistanceScale(1.0f),
      m_fGlobalHeight(50.0f), m_fGlobalHeightExponent(2.0f), m_fFrondRippleTile(10.0f), m_fFrondRippleLightingScalar(1.0f),
      m_fRollingNoiseSize(0.005f), m_fRollingNoiseTwist(9.0f), m_fRollingNoiseTurbulence(32.0f), m_fRollingNoisePeriod(0.4f),
      m_fRollingNoiseSpeed(0.05f), m_fRollingBranchFieldMin(0.5f), m_fRollingBranchLightingAdjust(0.5f),
      m_fRollingBranchVerticalOffset(-0.5f), m_fRollingLeafRippleMin(0.5f), m_fRollingLeafTumbleMin(0.5f), m_fGustFrequency(0.0f),
      m_fGustStrengthMin(0.5f), m_fGustStrengthMax(1.0f), m_fGustDurationMin(1.0f), m_fGustDurationMax(4.0f), m_fGustRiseScalar(1.0f),
      m_fGustFallScalar(1.0f)
{
    for (float (&row)[kSpeedTreeWindCurvePoints] : m_afOscillation)
        FillCurve(row, 0.0f);
    FillCurve(m_afGlobalDistance, 0.0f);
    FillCurve(m_afGlobalDirectionAdherence, 0.0f);
    FillCurve(m_afFrondRippleDistance, 0.0f);
}

// Each branch level and leaf group is stored as a nested block, so both blocks of a pair can use
// the same field names inside. Renaming a key here would cut the field off from data already
// stored under the old one.
template<class TransferFunction>
void SpeedTreeWind::SParams::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
    transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
    transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
    transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
    for (int row = 0; row < kSpeedTreeWindOscillations; ++row)
        TransferCurve(transfer, m_afOscillation[row], kOscillationNames[row]);
    transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
    transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
    TransferCurve(transfer, m_afGlobalDistance, kGlobalDistanceNames);
    TransferCurve(transfer, m_afGlobalDirectionAdherence, kGlobalAdherenceNames);
    transfer.Transfer(m_asBranch[0], "BranchLevel1");
    transfer.Transfer(m_asBranch[1], "BranchLevel2");
    transfer.Transfer(m_asLeaf[0], "LeafGroup1");
    transfer.Transfer(m_asLeaf[1], "LeafGroup2");
    TransferCurve(transfer, m_afFrondRippleDistance, kFrondRippleDistanceNames);
    transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
    transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
    transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
    transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
    transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
    transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
    transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
    transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
    transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
    transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
    transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
    transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
    transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
    transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
    transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
    transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
    transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
    transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
}

// Starts with a calm wind along +x and no transition under way. A last time of -1 marks a wind
// that has not been advanced yet, which Advance uses to give its first step a length of 0.
SpeedTreeWind::SpeedTreeWind()
    : m_fMaxBranchLevel1Length(0.0f)
    , m_fCurrentStrength(0.0f)
    , m_fTargetStrength(0.0f)
    , m_fStrengthStart(0.0f)
    , m_dStrengthTransitionStart(0.0)
    , m_dStrengthTransitionEnd(0.0)
    , m_vCurrentDirection(1.0f, 0.0f, 0.0f)
    , m_vTargetDirection(1.0f, 0.0f, 0.0f)
    , m_vMidpointDirection(1.0f, 0.0f, 0.0f)
    , m_vDirectionStart(1.0f, 0.0f, 0.0f)
    , m_dDirectionTransitionStart(0.0)
    , m_dDirectionTransitionEnd(0.0)
    , m_dLastTime(-1.0)
    , m_bGustingEnabled(false)
    , m_fGustStrength(0.0f)
    , m_dGustTarget(0.0)
    , m_dGustStart(0.0)
    , m_dGustRiseEnd(0.0)
    , m_dGustHoldEnd(0.0)
    , m_dGustEnd(0.0)
    , m_dGustStartStrength(1.0)
{
    std::fill(m_afBranchWindAnchor, m_afBranchWindAnchor + 3, 0.0f);
    std::fill(m_abOptions, m_abOptions + NUM_WIND_OPTIONS, false);
    std::fill(m_afDeltas, m_afDeltas + kSpeedTreeWindOscillations, 0.0f);
    std::fill(m_afClocks, m_afClocks + kSpeedTreeWindOscillations, 0.0f);
    // Some lanes are never written by the model; shaders must still read zeros there.
    std::fill(m_afShaderTable, m_afShaderTable + kSpeedTreeWindTableSize, 0.0f);
}

// Stores the settings alone. Clocks, transitions, gust state and the shader table belong to the
// running simulation and are neither written nor read.
template<class TransferFunction>
void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_sParams, "m_sParams");
    transfer.Transfer(m_afBranchWindAnchor[0], "BranchWindAnchor0");
    transfer.Transfer(m_afBranchWindAnchor[1], "BranchWindAnchor1");
    transfer.Transfer(m_afBranchWindAnchor[2], "BranchWindAnchor2");
    transfer.Transfer(m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    for (int option = 0; option < NUM_WIND_OPTIONS; ++option)
        transfer.Transfer(m_abOptions[option], kOptionNames[option]);
}

// The Transfer templates are defined in this source file, so they have to be instantiated here for
// other files to link against them.
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SpeedTreeWind)

void SpeedTreeWind::CopySettingsFrom(const SpeedTreeWind& other)
{
    // Copies the same values that Transfer stores. Direction, strength, clocks and gust state of
    // this wind stay, so its motion goes on from where it was under the new settings.
    m_sParams = other.m_sParams;
    std::copy(other.m_afBranchWindAnchor, other.m_afBranchWindAnchor + 3, m_afBranchWindAnchor);
    m_fMaxBranchLevel1Length = other.m_fMaxBranchLevel1Length;
    std::copy(other.m_abOptions, other.m_abOptions + NUM_WIND_OPTIONS, m_abOptions);
}

// Both values feed ComputeWindAnchor, and the length also scales the directional branch lanes. The
// shader table shows them after the next enabled Advance.
void SpeedTreeWind::SetTreeValues(const Vector3f& branchAnchor, float maxBranchLength)
{
    m_afBranchWindAnchor[0] = branchAnchor.x;
    m_afBranchWindAnchor[1] = branchAnchor.y;
    m_afBranchWindAnchor[2] = branchAnchor.z;
    m_fMaxBranchLevel1Length = maxBranchLength;
}

float SpeedTreeWind::RandomFloat(float a, float b)
{
    const float r = SharedWindRandom().Unit();
    return a * r + b * (1.0f - r);
}

// Puts the shared generator back to its seed, which restarts the sequence for all winds, not just
// for one.
void SpeedTreeWind::ResetRandomForTests()
{
    SharedWindRandom() = WindRandom();
}

// Sets the wind at once, without a transition: start, midpoint, target and current values are all
// equal and the time spans have zero length, so the next Advance stays on these values. x, y and z
// hold the direction, w the strength.
void SpeedTreeWind::SetInitialDirectionAndStrength(const Vector4f& v)
{
    const Vector3f direction(v.x, v.y, v.z);
    m_vCurrentDirection = m_vTargetDirection = m_vDirectionStart = m_vMidpointDirection = direction;
    m_fCurrentStrength = m_fTargetStrength = m_fStrengthStart = v.w;
    m_dStrengthTransitionStart = m_dStrengthTransitionEnd = m_dLastTime;
}

// Starts a transition only for the part that differs from its present target, so repeating the
// same wind on each frame does not restart one under way. The direction should have length 1,
// since the dot product below is read as a cosine.
void SpeedTreeWind::SetDirectionAndStrength(const Vector4f& v)
{
    const Vector3f direction(v.x, v.y, v.z);
    if (DirectionsDiffer(direction, m_vTargetDirection))
    {
        m_vTargetDirection = direction;
        // Maps the cosine from -1..1 to 0..1: 1 for the same direction, 0.5 for a right angle, 0
        // for a reversal.
        const float same = (Dot(direction, m_vCurrentDirection) + 1.0f) * 0.5f;
        const float away = 1.0f - same;
        m_dDirectionTransitionStart = m_dLastTime;
        // The time runs from half the response for a tiny turn to all of it for a reversal. A
        // right angle with a response of 2.5 takes 2.5 * (0.25 + 0.5) = 1.875.
        m_dDirectionTransitionEnd = m_dLastTime + double(m_sParams.m_fDirectionResponse * (0.5f * (1.0f - away) + away));
        // Starting from the current direction, not the old target, avoids a jump when a new target
        // arrives in mid-turn.
        m_vDirectionStart = m_vCurrentDirection;
        // For an exact reversal the sum is zero and so is the midpoint. Advance normalizes the
        // blend, so the direction then holds its start through the first half and its target
        // through the second.
        m_vMidpointDirection = NormalizeOrZero((direction + m_vCurrentDirection) * 0.5f);
    }
    if (!(v.w == m_fTargetStrength))
    {
        const float change = std::fabs(v.w - m_fCurrentStrength);
        m_dStrengthTransitionStart = m_dLastTime;
        // Scaled like the direction time, by the size of the change: going from 0.2 to 0.6 with a
        // response of 5 takes 5 * (0.3 + 0.4) = 3.5.
        m_dStrengthTransitionEnd = m_dLastTime + double(m_sParams.m_fStrengthResponse * (0.5f * (1.0f - change) + change));
        m_fStrengthStart = m_fCurrentStrength;
        m_fTargetStrength = v.w;
    }
}

// Compares exactly and looks at the base wind only; a gust in progress does not count. After a
// setter has changed a target, this stays true until Advance has brought the current value to it.
bool SpeedTreeWind::InTransition() const
{
    if (DirectionsDiffer(m_vCurrentDirection, m_vTargetDirection))
        return true;
    return !(m_fCurrentStrength == m_fTargetStrength);
}

// The table for a disabled wind: direction (1, 0, 0), strength, clocks and distances 0. Lanes
// holding a scale or exponent, such as the reciprocal height in lane 6, get 1 instead. The lanes
// set to 1 are the same kind of neutral values for the leeward and lighting scalars.
void SpeedTreeWind::WriteCalmTable()
{
    static const int kZeroLanes[] = { 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 24, 25, 26, 28, 29, 32, 33, 36,
                                      37, 38, 39, 40, 41, 42, 44, 45, 48, 49, 50, 51, 52, 53, 54, 56, 57, 58 };
    static const int kOneLanes[] = { 0, 6, 7, 34, 46, 59 };
    for (int lane : kZeroLanes)
        m_afShaderTable[lane] = 0.0f;
    for (int lane : kOneLanes)
        m_afShaderTable[lane] = 1.0f;
}

// One simulation step; time is absolute and the step length is its difference from the previous
// call. Gust, direction, strength, clocks and table must run in this order, as each uses results
// of those before it.
void SpeedTreeWind::Advance(bool enabled, double time)
{
    const double dt = m_dLastTime == -1.0 ? 0.0 : time - m_dLastTime;
    // Updated even when the wind is disabled, so enabling it again does not produce one huge step
    // covering the whole pause.
    m_dLastTime = time;
    // Clocks, transitions and gust state are left alone here, and the clocks continue from their
    // old values once the wind is enabled.
    if (!enabled)
    {
        WriteCalmTable();
        return;
    }
    // Runs before the strength is updated, so a new gust is fitted to the strength of the previous
    // step.
    if (m_bGustingEnabled)
        Gust(time, dt);

    // Direction: the mean of smoothstep and linear, through the midpoint so a reversal
    // never sweeps through a side direction it was not asked for.
    double h = 1.0;
    // Equal times mean that no transition is under way, or one of zero length; h stays 1, which
    // selects the target and avoids dividing by zero.
    if (m_dDirectionTransitionStart != m_dDirectionTransitionEnd)
        h = Clamp01((time - m_dDirectionTransitionStart) / (m_dDirectionTransitionEnd - m_dDirectionTransitionStart));
    const float hf = float(h);
    // For h = 0.25 the smoothstep is 0.15625, so l is 0.078125 + 0.125 = 0.203125. That lies in
    // the first half, and the blend towards the midpoint is 0.40625.
    const float l = 0.5f * (3.0f - 2.0f * hf) * hf * hf + 0.5f * hf;
    Vector3f direction;
    if (l < 0.5f)
    {
        const float u = 2.0f * l;
        direction = m_vDirectionStart * (1.0f - u) + m_vMidpointDirection * u;
    }
    else
    {
        const float u = 2.0f * (l - 0.5f);
        direction = m_vMidpointDirection * (1.0f - u) + m_vTargetDirection * u;
    }
    // A straight blend of two unit vectors is shorter than 1 between its ends, so its length has
    // to be restored.
    m_vCurrentDirection = NormalizeOrZero(direction);

    // A zero-length strength transition is complete: the strength reaches its target at once.
    float a = 0.0f;
    if (m_dStrengthTransitionStart != m_dStrengthTransitionEnd)
        a = float(Clamp01((time - m_dStrengthTransitionStart) / (m_dStrengthTransitionEnd - m_dStrengthTransitionStart)));
    else if (!(m_fStrengthStart == m_fTargetStrength))
        a = 1.0f;
    // Smoothstep alone, without the linear part used for the direction: the strength leaves its
    // start and meets its target with zero slope.
    const float b = (3.0f - 2.0f * a) * a * a;
    m_fCurrentStrength = m_fStrengthStart * (1.0f - b) + m_fTargetStrength * b;

    // The gust is added to a local value only. m_fCurrentStrength keeps the base wind, from which
    // the next transition starts.
    const float strength = Clamp01(m_fCurrentStrength + m_fGustStrength);
    const CurvePosition at(strength);
    for (int c = 0; c < kSpeedTreeWindOscillations; ++c)
    {
        // The curve gives a rate, and the clock adds up rate times step. A change in strength
        // therefore alters the speed of the sway without making its phase jump, as multiplying the
        // rate by absolute time would. A rate of 2 over a step of 0.02 adds 0.04.
        m_afDeltas[c] = float(double(at.Sample(m_sParams.m_afOscillation[c])) * dt);
        m_afClocks[c] += m_afDeltas[c];
    }
    FillShaderTable(strength);
}

// Writes the lanes of an enabled wind at fixed positions that the shaders rely on. It reads the
// current direction and the clocks, so Advance calls it last.
void SpeedTreeWind::FillShaderTable(float strength)
{
    const CurvePosition at(strength);
    const SBranchWindLevel& branch1 = m_sParams.m_asBranch[0];
    const SBranchWindLevel& branch2 = m_sParams.m_asBranch[1];
    const SWindGroup& leaf1 = m_sParams.m_asLeaf[0];
    const SWindGroup& leaf2 = m_sParams.m_asLeaf[1];
    float* t = m_afShaderTable;

    t[0] = m_vCurrentDirection.x;
    t[1] = m_vCurrentDirection.y;
    t[2] = m_vCurrentDirection.z;
    // The clamped sum of base wind and gust, the same value that picks the curve position.
    t[3] = strength;
    t[4] = m_afClocks[0];
    t[5] = at.Sample(m_sParams.m_afGlobalDistance);
    // The reciprocal is stored; a height of 0 gives 1 instead of infinity.
    t[6] = m_sParams.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / m_sParams.m_fGlobalHeight;
    t[7] = m_sParams.m_fGlobalHeightExponent;
    t[8] = m_afClocks[1];
    t[9] = at.Sample(branch1.m_afDistance);
    t[10] = m_afClocks[2];
    t[11] = at.Sample(branch2.m_afDistance);
    t[12] = branch1.m_fTwitch;
    t[13] = branch1.m_fTwitchFreqScale;
    t[14] = branch2.m_fTwitch;
    t[15] = branch2.m_fTwitchFreqScale;
    t[16] = at.Sample(branch1.m_afWhip);
    t[17] = at.Sample(branch2.m_afWhip);
    t[24] = at.Sample(m_sParams.m_afGlobalDirectionAdherence);
    // With the directional option on, the adherence is a share of the longest branch and is turned
    // into a distance here; otherwise the curve value is used as it is. The second level uses the
    // same first-level length.
    t[25] = at.Sample(branch1.m_afDirectionAdherence) * (m_abOptions[BRANCH_DIRECTIONAL_1] ? m_fMaxBranchLevel1Length : 1.0f);
    t[26] = at.Sample(branch2.m_afDirectionAdherence) * (m_abOptions[BRANCH_DIRECTIONAL_2] ? m_fMaxBranchLevel1Length : 1.0f);
    t[28] = branch1.m_fTurbulence;
    t[29] = branch2.m_fTurbulence;

    // Rows 5 and 8 are also the rates of clocks 5 and 8, written to lanes 42 and 54, so each leaf
    // group's sharpness is matched to the speed of its own twitch clock.
    const float twitch1 = at.Sample(m_sParams.m_afOscillation[5]);
    const float twitch2 = at.Sample(m_sParams.m_afOscillation[8]);
    t[32] = m_afClocks[3];
    t[33] = at.Sample(leaf1.m_afRippleDistance);
    t[34] = leaf1.m_fLeewardScalar;
    t[36] = m_afClocks[4];
    t[37] = at.Sample(leaf1.m_afTumbleFlip);
    t[38] = at.Sample(leaf1.m_afTumbleTwist);
    t[39] = at.Sample(leaf1.m_afTumbleDirectionAdherence);
    t[40] = at.Sample(leaf1.m_afTwitchThrow);
    // A faster twitch gets a smaller value: sharpness 20 at rate 4 gives 10 * 20 / 4 = 50. A rate
    // near zero gives 0 rather than a huge number.
    t[41] = twitch1 < kFloatEpsilon ? 0.0f : 10.0f * leaf1.m_fTwitchSharpness / twitch1;
    t[42] = m_afClocks[5];
    t[44] = m_afClocks[6];
    t[45] = at.Sample(leaf2.m_afRippleDistance);
    t[46] = leaf2.m_fLeewardScalar;
    t[48] = m_afClocks[7];
    t[49] = at.Sample(leaf2.m_afTumbleFlip);
    t[50] = at.Sample(leaf2.m_afTumbleTwist);
    t[51] = at.Sample(leaf2.m_afTumbleDirectionAdherence);
    t[52] = at.Sample(leaf2.m_afTwitchThrow);
    t[53] = twitch2 < kFloatEpsilon ? 0.0f : 10.0f * leaf2.m_fTwitchSharpness / twitch2;
    t[54] = m_afClocks[8];
    t[56] = m_afClocks[9];
    t[57] = at.Sample(m_sParams.m_afFrondRippleDistance);
    t[58] = m_sParams.m_fFrondRippleTile;
    t[59] = m_sParams.m_fFrondRippleLightingScalar;

    float anchor[3];
    ComputeWindAnchor(anchor);
    const float length = std::sqrt(anchor[0] * anchor[0] + anchor[1] * anchor[1] + anchor[2] * anchor[2]);
    // An anchor at the origin has no direction; its four lanes are zeroed instead of dividing by
    // 0.
    if (length == 0.0f)
    {
        t[20] = t[21] = t[22] = t[23] = 0.0f;
        return;
    }
    // The anchor is passed as a unit direction in lanes 20 to 22 and its distance in lane 23;
    // their product gives the point back.
    t[20] = anchor[0] / length;
    t[21] = anchor[1] / length;
    t[22] = anchor[2] / length;
    t[23] = length;
}

// Moves from the tree's branch anchor along the wind, tilted by the vertical offset. Direction (1,
// 0, 0), offset 0, branch length 4, scale 1 and anchor (0, 5, 0) give (4, 5, 0). If the tilted
// direction is zero, the result is the branch anchor itself.
void SpeedTreeWind::ComputeWindAnchor(float anchor[3]) const
{
    const Vector3f a = NormalizeOrZero(Vector3f(m_vCurrentDirection.x, m_vCurrentDirection.y + m_sParams.m_fAnchorOffset, m_vCurrentDirection.z));
    const float reach = m_fMaxBranchLevel1Length * m_sParams.m_fAnchorDistanceScale;
    anchor[0] = a.x * reach + m_afBranchWindAnchor[0];
    anchor[1] = a.y * reach + m_afBranchWindAnchor[1];
    anchor[2] = a.z * reach + m_afBranchWindAnchor[2];
}

// Runs one gust through rise, hold and fall, with the result in m_fGustStrength. The phases are
// told apart by comparing time with the stored end times; during the hold no branch below applies,
// so the strength keeps its last value.
void SpeedTreeWind::Gust(double time, double dt)
{
    const SParams& p = m_sParams;
    // A gust may begin after the previous one has ended or replace it while it holds, but not
    // during a rise or a fall. All end times begin at 0, so any positive time allows the first
    // gust.
    const bool mayStart = time > m_dGustEnd || (time > m_dGustRiseEnd && time < m_dGustHoldEnd);
    if (mayStart)
    {
        const float draw = RandomFloat(0.0f, float(dt));
        // The step length is on both sides, so the chance per call does not depend on it: a
        // frequency of 5 gives about 5 in 100. A step of 0 never starts a gust, though it still
        // uses up a random number.
        if (p.m_fGustFrequency * float(dt) * 0.01f > draw)
        {
            m_dGustStart = time;
            // A gust that replaces a holding one rises or sinks from the strength already reached,
            // without a jump.
            m_dGustStartStrength = m_fGustStrength;
            float target = RandomFloat(p.m_fGustStrengthMin, p.m_fGustStrengthMax);
            // Limits the gust to the room left above the base wind: at a current strength of 0.3,
            // a drawn 0.9 becomes 0.7.
            target = std::min(target, 1.0f - m_fCurrentStrength);
            m_dGustTarget = target;
            const float u = std::fabs(target - m_fCurrentStrength);
            // The base time for the phases, scaled like a strength transition. Current strength
            // 0.3, target 0.7 and response 5 give 5 * (0.3 + 0.4) = 3.5, so the rise lasts 3.5 to
            // 7 and the fall 7 to 10.5 before their scalars.
            const float v = p.m_fStrengthResponse * (0.5f * (1.0f - u) + u);
            // A replacement gust can be weaker than the present one; its first phase is then a
            // drop and uses the fall scalar.
            const float rise = target > m_fGustStrength ? p.m_fGustRiseScalar : p.m_fGustFallScalar;
            m_dGustRiseEnd = time + double(rise * RandomFloat(v, 2.0f * v));
            m_dGustHoldEnd = m_dGustRiseEnd + double(RandomFloat(p.m_fGustDurationMin, p.m_fGustDurationMax));
            m_dGustEnd = m_dGustHoldEnd + double(p.m_fGustFallScalar * RandomFloat(2.0f * v, 3.0f * v));
        }
    }

    if (time < m_dGustRiseEnd)
    {
        const double span = m_dGustRiseEnd - m_dGustStart;
        const double h = span > 0.0 ? (time - m_dGustStart) / span : 1.0;
        // A logistic curve over the phase: about 0.0025 at h = 0, 0.5 at the middle and 0.9975 at
        // the end. The strength thus comes very close to the target, and the hold keeps that
        // value.
        const double s = 1.0 / (1.0 + std::exp(6.0 - 12.0 * h));
        m_fGustStrength = float(m_dGustStartStrength * (1.0 - s) + m_dGustTarget * s);
    }
    else if (time > m_dGustHoldEnd && m_dGustEnd > 0.0 && m_dGustEnd > m_dGustHoldEnd)
    {
        const double h = (time - m_dGustHoldEnd) / (m_dGustEnd - m_dGustHoldEnd);
        // Half logistic, half linear, so the fall starts sooner and more evenly than the rise.
        // After the gust's end h passes 1 and s soon does too, which makes the strength below
        // negative.
        const double s = 0.5 / (1.0 + std::exp(6.0 - 12.0 * h)) + 0.5 * h;
        m_fGustStrength = float(m_dGustTarget * (1.0 - s));
    }
    // Turns the negative values after a finished fall into 0, so the gust is fully gone until the
    // next one starts.
    m_fGustStrength = Clamp01(m_fGustStrength);
}

// Adapts the settings to a tree resized by k. Distances and lengths are multiplied, while
// oscillation rates, adherence and response times stay. The change is made in place, so calls add
// up: 2 and then 3 gives 6. The shader table follows at the next enabled Advance.
void SpeedTreeWind::Scale(float k)
{
    SParams& p = m_sParams;
    ScaleCurve(p.m_afGlobalDistance, k);
    ScaleCurve(p.m_afFrondRippleDistance, k);
    for (SBranchWindLevel& branch : p.m_asBranch)
        ScaleCurve(branch.m_afDistance, k);
    for (SWindGroup& leaf : p.m_asLeaf)
        ScaleCurve(leaf.m_afRippleDistance, k);
    p.m_fGlobalHeight *= k;
    m_fMaxBranchLevel1Length *= k;
    p.m_fAnchorOffset *= k;
    for (float& anchor : m_afBranchWindAnchor)
        anchor *= k;
    p.m_fRollingBranchLightingAdjust /= k;
    if (k != 0.0f)
        for (SWindGroup& leaf : p.m_asLeaf)
            leaf.m_fRollSeparation /= k;
}

// Adds the steps of the last enabled Advance to clocks owned by the caller, which must hold valid
// values beforehand. This wind's own clocks are neither read nor changed, so one wind can drive
// several sets of clocks, each with its own phase.
void SpeedTreeWind::ComputeOscillationTimes(float clocks[kSpeedTreeWindOscillations]) const
{
    for (int c = 0; c < kSpeedTreeWindOscillations; ++c)
        clocks[c] += m_afDeltas[c];
}
