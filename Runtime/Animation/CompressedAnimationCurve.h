#pragma once

// The lossy packed form of one rotation curve of a compressed clip: key times in
// hundredths of a second as bit-packed differences, rotations in 32 bits each,
// tangents at 6 bits per component over one shared range.

#include <string>
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Math/AnimationCurve.h"

class CompressedAnimationCurve
{
public:
    CompressedAnimationCurve() : m_PreInfinity(0), m_PostInfinity(0) {}

    void CompressQuatCurve(const std::string& path, const AnimationCurveQuat& source);
    void DecompressQuatCurve(std::string& path, AnimationCurveQuat& target) const;
    void CompressTimeKeys(const AnimationCurveQuat& source);
    // Sets the key count; values and slopes are left for the caller.
    void DecompressTimeKeys(AnimationCurveQuat& target) const;

    const PackedIntVector& GetTimes() const { return m_Times; }
    const PackedQuatVector& GetValues() const { return m_Values; }
    const PackedFloatVector& GetSlopes() const { return m_Slopes; }
    const std::string& GetPath() const { return m_Path; }

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    std::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int m_PreInfinity;
    int m_PostInfinity;
};
