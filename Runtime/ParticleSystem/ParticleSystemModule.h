#pragma once

// Base of every particle module: plain classes held by their system and called
// directly, in the system's fixed order, only while enabled.

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabled) : m_Enabled(enabled) {}
    virtual ~ParticleSystemModule() {}

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "enabled");
        transfer.Align();
    }

protected:
    bool m_Enabled;
};

// Module records that are stored and carried before their simulation is built: the
// record keeps its "enabled" flag and nothing reads it.
#define ORLIM_PARTICLE_MODULE_RECORD(klass)                                   \
    class klass : public ParticleSystemModule                                 \
    {                                                                         \
    public:                                                                   \
        klass() : ParticleSystemModule(false) {}                              \
        static const char* GetTypeString() { return #klass; }                 \
    };
