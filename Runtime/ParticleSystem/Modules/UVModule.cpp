#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/ParticleSystem/Modules/ModuleCurveLoops.h"

void UVModule::CheckConsistency()
{
    m_AnimationType = std::clamp(m_AnimationType, int(kUVAnimationWholeSheet), int(kUVAnimationSingleRow));
    m_TilesX = std::max(m_TilesX, 1);
    m_TilesY = std::max(m_TilesY, 1);
    const float whole = std::trunc(m_Cycles);
    m_Cycles = whole > 1.0f ? whole : 1.0f;
    m_RowIndex = std::clamp(m_RowIndex, 0, m_TilesY - 1);
    // SetScalar rebuilds the optimized forms for the clamped scalar.
    m_FrameOverTime.SetScalar(std::clamp(m_FrameOverTime.GetScalar(), 0.0f, 1.0f));
}

void UVModule::Update(const ParticleSystemParticles& ps, float* sheetIndex, size_t fromIndex, size_t toIndex)
{
    if (m_AnimationType != kUVAnimationWholeSheet && m_AnimationType != kUVAnimationSingleRow)
        return;
    // One row of the sheet: a tile's share times the columns, in float as stored sheets
    // expect. The tile product of stored counts may not fit an int.
    const float rowHeight = (1.0f / float(int64_t(m_TilesX) * int64_t(m_TilesY))) * float(m_TilesX);
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = NormalizedAge(ps.startLifetime[i], ps.lifetime[i]);
        const float frame = Evaluate(m_FrameOverTime, t, GenerateRandom(ps.randomSeed[i], kParticleSystemUVCurveRandomOffset)) * m_Cycles;
        const float u = frame - std::floor(frame);
        if (m_AnimationType == kUVAnimationWholeSheet)
        {
            sheetIndex[i] = u;
            continue;
        }
        int row = m_RowIndex;
        if (m_RandomRow)
            row = std::min(int(std::floor(GenerateRandom(ps.randomSeed[i], kParticleSystemUVRowRandomOffset) * float(m_TilesY))), m_TilesY - 1);
        const float start = float(row) * rowHeight;
        sheetIndex[i] = (start + rowHeight) * u + (1.0f - u) * start;
    }
}
