#pragma once

// Fixed-function texture stages on the legacy device: the shader language's combiner
// words become GL_COMBINE texture environments, with the ATI or NV extensions for
// three-argument blends.

#include <cstdint>

namespace Techne { struct TextureBinding; class PropertySheet; struct ShaderPassContext; }
struct TexEnvData;
class Vector4f;
class ColorRGBAf;

// One stage as the device applies it: the colour and alpha combiner words and whether
// its texture coordinates are lightmap coordinates.
struct TextureCombinerStageGL
{
    uint32_t colorCombiner;
    uint32_t alphaCombiner;
    bool lightmapStage;
};

// The record a texture-combiners handle points at.
struct TextureCombinersGL
{
    enum { kMaxStages = 8 };
    int count;
    TextureCombinerStageGL stages[kMaxStages];
    // The pass's bindings, which outlive the record: each draw resolves their textures
    // and constant colours anew. Null for stages made without bindings.
    const Techne::TextureBinding* bindings;

    // Null when the stages cannot run here: more than the fixed-function units, or a
    // blend the GL cannot do.
    static TextureCombinersGL* Create(int count, const TextureCombinerStageGL* stages, const Techne::TextureBinding* bindings = nullptr);
    static bool IsCombineModeSupported(uint32_t combiner);
};

// Applies the words to the active unit; each word is sent only when it differs from
// the unit's cached one.
void ApplyCombinerGL(int& cachedColor, int& cachedAlpha, uint32_t color, uint32_t alpha);

// The textures, scale-offsets and constant colours of a pass's first four bindings,
// resolved against its sheet; stages past them keep neutral values. Both GL devices use it.
void ResolveTextureBindingsGL(const Techne::TextureBinding* bindings, int count, const Techne::PropertySheet* sheet,
                              const Techne::ShaderPassContext& context, TexEnvData (&data)[4], Vector4f (&scaleOffsets)[4], ColorRGBAf (&colors)[4]);

// GL error reporting: one glGetError, reported as an assertion at the given place.
void CheckErrorGL(const char* prefix, const char* file, int line);
// The text of a GL error code.
const char* GetGLErrorStringGL(unsigned error, char* buffer, int bufferSize);
void initDebugOutputGL();
