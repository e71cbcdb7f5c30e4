/*
 * Keeps the settings of a sprite sheet animation and turns particle ages into sheet positions for
 * drawing. ParticleSystem::Transfer moves the settings and calls CheckConsistency right after
 * them, so loaded values are checked before Update works with them. Update takes the particles as
 * const and hands its results back through the caller's float array, so playing the animation
 * leaves the simulation as it was. GetNumTiles gives the stored grid whether or not the module is
 * enabled; ParticleSystem::GetNumTiles adds that test.
 */
#pragma once

// Texture sheet animation: per particle a position in [0, 1) along the sheet's frames
// in reading order, over the whole sheet or within one row, from a frame curve over
// the particle's age repeated a whole number of cycles. Runs at draw preparation.

#include <cstddef>
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct ParticleSystemParticles;

enum ParticleSystemUVAnimationType
{
    kUVAnimationWholeSheet = 0,
    kUVAnimationSingleRow = 1,
};

class UVModule : public ParticleSystemModule
{
public:
    UVModule() : ParticleSystemModule(false) {}

    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    void Update(const ParticleSystemParticles& ps, float* sheetIndex, size_t fromIndex, size_t toIndex);
    void GetNumTiles(int& x, int& y) const { x = m_TilesX; y = m_TilesY; }

    MinMaxCurve& GetFrameOverTime() { return m_FrameOverTime; }
    int GetTilesX() const { return m_TilesX; }
    int GetTilesY() const { return m_TilesY; }
    void SetTiles(int x, int y) { m_TilesX = x; m_TilesY = y; }
    int GetAnimationType() const { return m_AnimationType; }
    void SetAnimationType(int type) { m_AnimationType = type; }
    int GetRowIndex() const { return m_RowIndex; }
    void SetRowIndex(int row) { m_RowIndex = row; }
    float GetCycles() const { return m_Cycles; }
    void SetCycles(float cycles) { m_Cycles = cycles; }
    bool GetRandomRow() const { return m_RandomRow; }
    void SetRandomRow(bool value) { m_RandomRow = value; }

private:
    MinMaxCurve m_FrameOverTime;
    int m_TilesX = 1;
    int m_TilesY = 1;
    // An int instead of the enum, so it goes through Transfer like the other integer settings.
    int m_AnimationType = kUVAnimationWholeSheet;
    int m_RowIndex = 0;
    float m_Cycles = 1.0f;
    bool m_RandomRow = true;
};

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_FrameOverTime, "frameOverTime");
    transfer.Transfer(m_TilesX, "tilesX");
    transfer.Transfer(m_TilesY, "tilesY");
    transfer.Transfer(m_AnimationType, "animationType");
    transfer.Transfer(m_RowIndex, "rowIndex");
    transfer.Transfer(m_Cycles, "cycles");
    transfer.Transfer(m_RandomRow, "randomRow");
    // The bool before it takes a single byte; the padding puts whatever is stored next on an
    // aligned offset.
    transfer.Align();
}
