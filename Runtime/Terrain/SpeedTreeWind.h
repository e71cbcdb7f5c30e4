/*
 * Holds the state of one tree wind and gives out the result as a table of floats. The wind manager
 * sets a target with SetDirectionAndStrength, then calls Advance with the frame's time; renderers
 * afterwards read GetShaderTable and step their own clocks through ComputeOscillationTimes. A wind
 * that no tree asked for gets AdvanceWithoutUpdate instead, which moves nothing but the last time.
 * Parameters and options are settings, while the strength, direction, gust and clock members are
 * running state; plain assignment copies both.
 */
#pragma once

// The wind model of authored trees: parameters (stored with the wind asset), a wind
// direction and strength that move smoothly towards their targets, optional gusts, ten
// oscillation clocks and the 60-float table the tree shaders read. It knows nothing of
// scenes; the wind manager feeds it targets and times.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// The table is 15 vectors of four floats, 15 · 4 = 60, and the wind manager names and copies it
// that way. A change of these sizes has to be matched by its vector names and clock lanes.
enum { kSpeedTreeWindCurvePoints = 10, kSpeedTreeWindOscillations = 10, kSpeedTreeWindTableSize = 60 };

// A renderer's own clocks: the manager time of the last accumulation, then one clock
// per oscillation component.
struct SpeedTreeWindTimes
{
    // Eleven floats, zero from the start: index 0 is the stamp, 1 to 10 are the clocks. The
    // manager zeroes them all when no wind blows, so a renderer's clocks start over with its next
    // wind.
    float values[1 + kSpeedTreeWindOscillations] = {};
    float& Stamp() { return values[0]; }
    float* Clocks() { return values + 1; }
};

// The manager copies winds by assignment and returns local ones to a memory pool without a
// destructor call, so a member that owned memory would leak there.
class SpeedTreeWind
{
public:
    struct SBranchWindLevel
    {
        float m_afDistance[kSpeedTreeWindCurvePoints];
        float m_afDirectionAdherence[kSpeedTreeWindCurvePoints];
        float m_afWhip[kSpeedTreeWindCurvePoints];
        float m_fTurbulence;
        float m_fTwitch;
        float m_fTwitchFreqScale;

        SBranchWindLevel();
        static const char* GetTypeString() { return "SBranchWindLevel"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct SWindGroup
    {
        float m_afRippleDistance[kSpeedTreeWindCurvePoints];
        float m_afTumbleFlip[kSpeedTreeWindCurvePoints];
        float m_afTumbleTwist[kSpeedTreeWindCurvePoints];
        float m_afTumbleDirectionAdherence[kSpeedTreeWindCurvePoints];
        float m_afTwitchThrow[kSpeedTreeWindCurvePoints];
        float m_fTwitchSharpness;
        float m_fRollMaxScale;
        float m_fRollMinScale;
        float m_fRollSpeed;
        float m_fRollSeparation;
        float m_fLeewardScalar;

        SWindGroup();
        static const char* GetTypeString() { return "SWindGroup"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct SParams
    {
        float m_fStrengthResponse;
        float m_fDirectionResponse;
        float m_fAnchorOffset;
        float m_fAnchorDistanceScale;
        // Row: oscillation component; column: curve point.
        float m_afOscillation[kSpeedTreeWindOscillations][kSpeedTreeWindCurvePoints];
        float m_fGlobalHeight;
        float m_fGlobalHeightExponent;
        float m_afGlobalDistance[kSpeedTreeWindCurvePoints];
        float m_afGlobalDirectionAdherence[kSpeedTreeWindCurvePoints];
        SBranchWindLevel m_asBranch[2];
        SWindGroup m_asLeaf[2];
        float m_afFrondRippleDistance[kSpeedTreeWindCurvePoints];
        float m_fFrondRippleTile;
        float m_fFrondRippleLightingScalar;
        float m_fRollingNoiseSize;
        float m_fRollingNoiseTwist;
        float m_fRollingNoiseTurbulence;
        float m_fRollingNoisePeriod;
        float m_fRollingNoiseSpeed;
        float m_fRollingBranchFieldMin;
        float m_fRollingBranchLightingAdjust;
        float m_fRollingBranchVerticalOffset;
        float m_fRollingLeafRippleMin;
        float m_fRollingLeafTumbleMin;
        float m_fGustFrequency;
        float m_fGustStrengthMin;
        float m_fGustStrengthMax;
        float m_fGustDurationMin;
        float m_fGustDurationMax;
        float m_fGustRiseScalar;
        float m_fGustFallScalar;

        SParams();
        static const char* GetTypeString() { return "SParams"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    // The values index m_abOptions and NUM_WIND_OPTIONS sizes it, so a new option goes before that
    // last entry, and SetOption and IsOptionEnabled must be given a value below it.
    enum EOptions
    {
        GLOBAL_WIND, GLOBAL_PRESERVE_SHAPE,
        BRANCH_SIMPLE_1, BRANCH_DIRECTIONAL_1, BRANCH_DIRECTIONAL_FROND_1, BRANCH_TURBULENCE_1, BRANCH_WHIP_1, BRANCH_OSC_COMPLEX_1,
        BRANCH_SIMPLE_2, BRANCH_DIRECTIONAL_2, BRANCH_DIRECTIONAL_FROND_2, BRANCH_TURBULENCE_2, BRANCH_WHIP_2, BRANCH_OSC_COMPLEX_2,
        LEAF_RIPPLE_VERTEX_NORMAL_1, LEAF_RIPPLE_COMPUTED_1, LEAF_TUMBLE_1, LEAF_TWITCH_1, LEAF_OCCLUSION_1,
        LEAF_RIPPLE_VERTEX_NORMAL_2, LEAF_RIPPLE_COMPUTED_2, LEAF_TUMBLE_2, LEAF_TWITCH_2, LEAF_OCCLUSION_2,
        FROND_RIPPLE_ONE_SIDED, FROND_RIPPLE_TWO_SIDED, FROND_RIPPLE_ADJUST_LIGHTING, ROLLING,
        NUM_WIND_OPTIONS
    };

    SpeedTreeWind();

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Replaces every parameter, including a frequency set earlier through SetGustFrequency.
    void SetParams(const SParams& params) { m_sParams = params; }
    const SParams& GetParams() const { return m_sParams; }
    SParams& GetParams() { return m_sParams; }
    void CopySettingsFrom(const SpeedTreeWind& other);
    void SetTreeValues(const Vector3f& branchAnchor, float maxBranchLength);
    Vector3f GetBranchAnchor() const { return Vector3f(m_afBranchWindAnchor[0], m_afBranchWindAnchor[1], m_afBranchWindAnchor[2]); }
    float GetMaxBranchLength() const { return m_fMaxBranchLevel1Length; }
    void SetOption(EOptions option, bool enabled) { m_abOptions[option] = enabled; }
    bool IsOptionEnabled(EOptions option) const { return m_abOptions[option]; }

    void EnableGusting(bool enabled) { m_bGustingEnabled = enabled; }
    void SetGustFrequency(float frequency) { m_sParams.m_fGustFrequency = frequency; }

    void SetInitialDirectionAndStrength(const Vector4f& directionAndStrength);
    // Direction in xyz, strength in w. In calm air the manager passes the previous target
    // direction with w = 0, so there is still a direction to work with.
    void SetDirectionAndStrength(const Vector4f& directionAndStrength);
    // While this is true the manager treats a wind as blowing even if its target strength is zero,
    // and does not drop a local one, so a change can run to its end.
    bool InTransition() const;
    Vector3f GetTargetDirection() const { return m_vTargetDirection; }
    float GetTargetStrength() const { return m_fTargetStrength; }
    float GetStrength() const { return m_fCurrentStrength; }
    Vector3f GetDirection() const { return m_vCurrentDirection; }

    void Advance(bool enabled, double time);
    // Clocks, transitions and table stay as they are. The recorded time still follows the
    // manager's, so the span in which nobody used the wind is not left between it and the next
    // Advance.
    void AdvanceWithoutUpdate(double time) { m_dLastTime = time; }
    void ComputeWindAnchor(float anchor[3]) const;
    void Scale(float factor);

    // Points into this object, 60 floats long, and must not outlive it: a local wind can be
    // dropped inside the manager's GetWind.
    const float* GetShaderTable() const { return m_afShaderTable; }
    // Works on the caller's ten clocks, so renderers that share a wind keep clocks of their own.
    // The manager's stamp check keeps it to one call per renderer and update.
    void ComputeOscillationTimes(float clocks[kSpeedTreeWindOscillations]) const;

    // The process-wide gust generator, in [a, b] by the unit draw r as a·r + b·(1 − r).
    static float RandomFloat(float a, float b);
    static void ResetRandomForTests();

private:
    void Gust(double time, double dt);
    void WriteCalmTable();
    void FillShaderTable(float strength);

    SParams m_sParams;
    float m_afBranchWindAnchor[3];
    float m_fMaxBranchLevel1Length;
    bool m_abOptions[NUM_WIND_OPTIONS];

    float m_fCurrentStrength;
    float m_fTargetStrength;
    float m_fStrengthStart;
    double m_dStrengthTransitionStart;
    double m_dStrengthTransitionEnd;
    Vector3f m_vCurrentDirection;
    Vector3f m_vTargetDirection;
    Vector3f m_vMidpointDirection;
    Vector3f m_vDirectionStart;
    double m_dDirectionTransitionStart;
    double m_dDirectionTransitionEnd;
    double m_dLastTime;

    bool m_bGustingEnabled;
    float m_fGustStrength;
    double m_dGustTarget;
    double m_dGustStart;
    double m_dGustRiseEnd;
    double m_dGustHoldEnd;
    double m_dGustEnd;
    double m_dGustStartStrength;

    float m_afDeltas[kSpeedTreeWindOscillations];
    float m_afClocks[kSpeedTreeWindOscillations];
    float m_afShaderTable[kSpeedTreeWindTableSize];
};
