/*
 * Takes snapshots of a graphics device and checks that two sides agree after a call. Read copies
 * the shader values and getter results into a ReadableState. ExpectSameChanges takes four of
 * these, before and after for device and client, and compares the after values only where at least
 * one side changed. Differences that were there before and that the call left alone are therefore
 * not reported.
 */
#pragma once

// What a device answers without asking a render thread: its built-in shader values and the
// state its getters read. Tests compare a threaded client's copies with the device's.

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace DeviceStateTesting
{
// Everything a getter or a shader value answers without asking the render thread.
struct ReadableState
{
    std::vector<Vector4f> vectors;
    std::vector<Matrix4x4f> matrices;
    // One labelled text per getter in a fixed order, so the same index means the same getter in
    // each snapshot.
    std::vector<std::string> fields;
};

// Prints memory as 32-bit words, so floats compare by their bits: 1.0f reads 1065353216. The data
// must be aligned for uint32_t, and bytes past the last full word are left out.
inline std::string Words(const void* data, size_t size)
{
    std::string text;
    const uint32_t* words = static_cast<const uint32_t*>(data);
    for (size_t i = 0; i < size / 4; ++i)
        text += std::to_string(words[i]) + " ";
    return text;
}

// Everything is copied or turned into text, so the snapshot doesn't change when the device does
// later.
inline ReadableState Read(GfxDevice& device)
{
    ReadableState state;
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < kShaderVecCount; ++i)
        state.vectors.push_back(values.GetVectorParam(i));
    for (int i = 0; i < kShaderMatCount; ++i)
        state.matrices.push_back(values.GetMatrixParam(i));
    const RectT<int> viewport = device.GetViewport(), scissor = device.GetScissorRect();
    const GfxFogParams& fog = device.GetFogParams();
    state.fields = {
        "cull " + std::to_string(device.GetForceCullMode()),
        "user backface " + std::to_string(device.GetUserBackfaceMode()),
        "depth bias " + std::to_string(device.GetGlobalDepthBiasFactor()) + " " + std::to_string(device.GetGlobalDepthBiasUnits()),
        "stencil skipped " + std::to_string(device.GetStencilRefWhenStencilWasSkipped()),
        "fog " + Words(&fog, sizeof(fog)),
        "viewport " + Words(&viewport, sizeof(viewport)),
        "scissor " + std::to_string(device.IsScissorEnabled()) + " " + Words(&scissor, sizeof(scissor)),
        "wireframe " + std::to_string(device.GetWireframe()),
        "sRGB " + std::to_string(device.GetSRGBWrite()),
        "world " + Words(device.GetWorldMatrix().GetPtr(), sizeof(Matrix4x4f)),
        "view " + Words(device.GetViewMatrix().GetPtr(), sizeof(Matrix4x4f)),
        "projection " + Words(device.GetProjectionMatrix().GetPtr(), sizeof(Matrix4x4f)),
        "device projection " + Words(device.GetDeviceProjectionMatrix().GetPtr(), sizeof(Matrix4x4f)),
    };
    return state;
}

// Compares bytes, not numbers: 0.0 and -0.0 differ, while NaNs with the same bits are equal.
inline bool Same(const Vector4f& a, const Vector4f& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
inline bool Same(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(Matrix4x4f)) == 0; }

// Whatever a call changed on either side, the two agree on afterwards.
inline void ExpectSameChanges(const char* call, const ReadableState& deviceBefore, const ReadableState& deviceAfter, const ReadableState& clientBefore,
                              const ReadableState& clientAfter)
{
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        // If the device goes from 1 to 2 and the client stays at 1, the check fails. If they hold
        // 3 and 5 and neither moves, it is skipped.
        if (!Same(deviceBefore.vectors[i], deviceAfter.vectors[i]) || !Same(clientBefore.vectors[i], clientAfter.vectors[i]))
        {
            EXPECT_TRUE(Same(deviceAfter.vectors[i], clientAfter.vectors[i])) << call << ": built-in vector " << GetBuiltinVectorParamName(i) << " (" << i << ")";
        }
    }
    for (int i = 0; i < kShaderMatCount; ++i)
    {
        if (!Same(deviceBefore.matrices[i], deviceAfter.matrices[i]) || !Same(clientBefore.matrices[i], clientAfter.matrices[i]))
        {
            // EXPECT doesn't stop the test, so one call can report several mismatches.
            EXPECT_TRUE(Same(deviceAfter.matrices[i], clientAfter.matrices[i])) << call << ": built-in matrix " << i;
        }
    }
    // The four lists are indexed alike, so all the snapshots have to come from Read.
    for (size_t i = 0; i < deviceAfter.fields.size(); ++i)
    {
        if (deviceBefore.fields[i] != deviceAfter.fields[i] || clientBefore.fields[i] != clientAfter.fields[i])
        {
            // The texts begin with their label, so a failure names the getter as well as both
            // values.
            EXPECT_EQ(clientAfter.fields[i], deviceAfter.fields[i]) << call;
        }
    }
}
}
