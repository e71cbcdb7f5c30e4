#pragma once

// Colour over lifetime and colour by speed: at draw preparation the colours handed in
// are modulated by a gradient indexed by the particle's age or by its speed mapped
// through a range. The stored particle colours stay as they are.

#include <cstddef>
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/ParticleSystemGradients.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct ParticleSystemParticles;

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}

    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Gradient, "gradient");
    }

    void Update(const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const;
    MinMaxGradient& GetGradient() { return m_Gradient; }

private:
    MinMaxGradient m_Gradient;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false), m_Range(0.0f, 1.0f) {}

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Gradient, "gradient");
        transfer.Transfer(m_Range, "range");
    }
    void CheckConsistency();

    void Update(const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const;
    MinMaxGradient& GetGradient() { return m_Gradient; }
    Vector2f& GetRange() { return m_Range; }

private:
    MinMaxGradient m_Gradient;
    Vector2f m_Range;
};
