// Stored forms of the clip records and the muscle clip constant. In streams every
// counted array carries its own length; the muscle constant is version 2, whose one
// conversion is the loop-time flag that version 1 kept in "m_LoopBlend".

#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/kinetra/generic/valuearray.h"

namespace kinetra
{
namespace animation
{
// Each Transfer names its record's fields in one fixed order, and the same template body serves
// whichever transfer class instantiates it. The records nest: ClipMuscleConstant passes on its
// m_Clip, and Clip passes on its streamed, dense and constant parts and its binding. Field order
// and names are therefore the stored layout, and changing either changes what old streams mean.
// ClipMuscleConstant alone sets a version and adjusts a value after reading it.
template<class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, dataSize, "dataSize", data, "data");
    // Separate from dataSize: this counts curves, not stored elements, and EvaluateMotion takes it
    // as the index at which the dense curves begin.
    transfer.Transfer(curveCount, "curveCount");
}
KINETRA_INSTANTIATE_TRANSFER(StreamedClip)

template<class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer)
{
    // Zero frames is a valid state: EvaluateMotion then takes no dense curve from its sampled
    // values, though m_CurveCount still shifts where the constants begin.
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    TransferBlobCountedArray(transfer, m_SampleArraySize, "m_SampleArraySize", m_SampleArray, "m_SampleArray");
}
KINETRA_INSTANTIATE_TRANSFER(DenseClip)

template<class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, dataSize, "dataSize", data, "data");
}
KINETRA_INSTANTIATE_TRANSFER(ConstantClip)

template<class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    transfer.Transfer(m_Binding, "m_Binding");
}
KINETRA_INSTANTIATE_TRANSFER(Clip)

template<class TransferFunction>
void ValueDelta::Transfer(TransferFunction& transfer)
{
    // Both values belong to one curve: InitClipMuscleDeltaValues samples them at the muscle
    // constant's start and stop times.
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Stop, "m_Stop");
}
KINETRA_INSTANTIATE_TRANSFER(ValueDelta)

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    transfer.Transfer(m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    // No count is stored, since the length is fixed by the type at kChannelCount. An entry is a
    // curve index, or -1 for a channel without a curve.
    TransferBlobStaticArray(transfer, m_IndexArray, "m_IndexArray");
    TransferBlobCountedArray(transfer, m_ValueArrayDeltaCount, "m_ValueArrayDeltaCount", m_ValueArrayDelta, "m_ValueArrayDelta");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Compiled for SafeBinaryRead alone. It has to follow both flags, because the conversion
    // copies m_LoopBlend and would otherwise use a value not yet read.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 had no loop-time flag of its own: looping was the blend flag.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_LoopTime = m_LoopBlend;
        // Works on the raw byte and keeps bit 0, so a stored 3 becomes 1 and a stored 2 becomes 0.
        uint8_t& loopTime = reinterpret_cast<uint8_t&>(m_LoopTime);
        loopTime &= 1;
    }
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    // The record ends in a run of ten flags, so the stream is realigned for whatever follows.
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(ClipMuscleConstant)
}
}
