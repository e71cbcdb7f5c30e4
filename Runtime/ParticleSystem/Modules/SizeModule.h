#pragma once

// Size over lifetime and size by speed: at draw preparation the sizes handed in are
// multiplied by a curve over the particle's age or its speed mapped through a range;
// a negative curve value gives size 0.

#include <cstddef>
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct ParticleSystemParticles;

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}

    static const char* GetTypeString() { return "SizeModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Curve, "curve");
    }

    void Update(const ParticleSystemParticles& ps, float* sizes, size_t fromIndex, size_t toIndex);
    MinMaxCurve& GetCurve() { return m_Curve; }

private:
    MinMaxCurve m_Curve;
};

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() : ParticleSystemModule(false), m_Range(0.0f, 1.0f) {}

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Curve, "curve");
        transfer.Transfer(m_Range, "range");
    }
    void CheckConsistency();

    void Update(const ParticleSystemParticles& ps, float* sizes, size_t fromIndex, size_t toIndex);
    MinMaxCurve& GetCurve() { return m_Curve; }
    Vector2f& GetRange() { return m_Range; }

private:
    MinMaxCurve m_Curve;
    Vector2f m_Range;
};
