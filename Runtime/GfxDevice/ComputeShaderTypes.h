#pragma once

// What a compute shader variant holds for the device: kernels with the resources each
// binds, and the constant buffers the kernels share with the layout of their values.
// The devices read and refill these when they resolve a compiled kernel.

#include <cstdint>
#include <vector>
#include "Runtime/Shaders/FastPropertyName.h"

// Limits of every per-kernel binding table and of a variant's constant buffers.
enum { kMaxComputeResources = 16 };

struct ComputeShaderResource
{
    Techne::FastPropertyName name;
    Techne::FastPropertyName generatedName;
    int bindPoint = 0;
    // The binding of a buffer's hidden counter; negative without one.
    int secondaryBindPoint = -1;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderBuiltinSampler
{
    int sampler = 0;
    int bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderParam
{
    enum { kFloat = 0, kInt = 1, kUInt = 2 };
    Techne::FastPropertyName name;
    int type = kFloat;
    int offset = 0;
    int arraySize = 0;
    int rowCount = 0;
    int colCount = 0;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderCB
{
    Techne::FastPropertyName name;
    int byteSize = 0;
    std::vector<ComputeShaderParam> params;

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    Techne::FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code;

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderVariant
{
    int targetRenderer = 0;
    int targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;

    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
