/*
 * Reflects a linked GL program into a GpuProgramParameters list and later sends values to the
 * uniforms it names. FillParamsBaseGLES builds the list; ApplyValuesBaseGLES and the property
 * block functions walk it or search it, and send vectors through a UniformCacheGLES that drops
 * writes of unchanged values. The glUniform calls act on the program in use, so that program must
 * be current, and the cache passed along must be the one that belongs to it. Uniform blocks take
 * another path: ConstantBuffersGLES keeps a CPU copy of each block, gathers writes there and
 * uploads the changed ones in UpdateBuffers. Everything goes through the global gGL, so it needs a
 * live context.
 */
#include "Runtime/GfxDevice/opengles/UniformsGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Size of the name buffers with the terminator. Element names get 8 bytes more, enough for the
    // longest suffix, "[98]".
    const int kNameSizeGLES = 1024;
    const int kMaxArraySizeGLES = 99;

    struct NameRemapGLES { const char* glsl; const char* engine; };
    // GLSL names on the left, the engine's property names on the right. Names are compared whole,
    // so a prefix such as gl_ModelViewMatrix does not catch the longer names and the row order is
    // free.
    const NameRemapGLES kglslesProperties[] = {
        { "gl_ProjectionMatrix", "glstate_matrix_projection" }, { "gl_NormalMatrix", "_glesNormalMatrix" },
        { "gl_ModelViewProjectionMatrix", "glstate_matrix_mvp" }, { "gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0" },
        { "gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0" }, { "gl_ModelViewMatrix", "glstate_matrix_modelview0" },
        { "_glesLightSource[0].diffuse", "orlim_LightColor0" }, { "_glesLightSource[1].diffuse", "orlim_LightColor1" },
        { "_glesLightSource[2].diffuse", "orlim_LightColor2" }, { "_glesLightSource[3].diffuse", "orlim_LightColor3" },
        { "_glesLightSource[0].position", "orlim_LightPosition0" }, { "_glesLightSource[1].position", "orlim_LightPosition1" },
        { "_glesLightSource[2].position", "orlim_LightPosition2" }, { "_glesLightSource[3].position", "orlim_LightPosition3" },
        { "_glesLightSource[0].spotDirection", "orlim_SpotDirection0" }, { "_glesLightSource[1].spotDirection", "orlim_SpotDirection1" },
        { "_glesLightSource[2].spotDirection", "orlim_SpotDirection2" }, { "_glesLightSource[3].spotDirection", "orlim_SpotDirection3" },
        { "_glesLightSource[0].atten", "orlim_LightAtten0" }, { "_glesLightSource[1].atten", "orlim_LightAtten1" },
        { "_glesLightSource[2].atten", "orlim_LightAtten2" }, { "_glesLightSource[3].atten", "orlim_LightAtten3" },
        { "_glesLightModel.ambient", "glstate_lightmodel_ambient" },
    };

    // Sends one vector of n components. The integer path reads all four values whatever n is, so
    // callers pass a padded array.
    void SendUniformGLES(ShaderParamType type, int location, int n, const float* values)
    {
        ApiGLES& api = *gGL;
        if (type == kShaderParamFloat)
        {
            switch (n)
            {
                case 1: api.fn.glUniform1fv(location, 1, values); break;
                case 2: api.fn.glUniform2fv(location, 1, values); break;
                case 3: api.fn.glUniform3fv(location, 1, values); break;
                default: api.fn.glUniform4fv(location, 1, values); break;
            }
            return;
        }
        // Int and bool parameters are stored as floats too. The cast cuts towards zero, so 2.9 is
        // sent as 2, and 0.5 for a bool is sent as 0, which is false.
        const GLint ints[4] = { static_cast<GLint>(values[0]), static_cast<GLint>(values[1]), static_cast<GLint>(values[2]), static_cast<GLint>(values[3]) };
        switch (n)
        {
            case 1: api.fn.glUniform1iv(location, 1, ints); break;
            case 2: api.fn.glUniform2iv(location, 1, ints); break;
            case 3: api.fn.glUniform3iv(location, 1, ints); break;
            default: api.fn.glUniform4iv(location, 1, ints); break;
        }
    }

    // Sends a vector only if its bytes differ from those last sent to this location. That holds
    // only while writes to the uniform go through this cache; one made around it would leave the
    // entry stale and a needed write could be dropped. n must be 1 to 4.
    void CachedUniformN(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values, int n)
    {
        // GL answers -1 for a uniform the program does not have; such parameters are passed over.
        if (location < 0)
            return;
        float padded[4] = { 0, 0, 0, 0 };
        std::memcpy(padded, values, sizeof(float) * n);
        // Locations past the cache's end are still sent, just without the comparison.
        if (static_cast<uint32_t>(location) < cache.count)
        {
            // Four floats per location whatever the vector's size: location 3 starts at float 12.
            float* entry = cache.values + 4 * static_cast<size_t>(location);
            if (std::memcmp(entry, padded, sizeof(float) * n) == 0)
                return;
            std::memcpy(entry, padded, sizeof(float) * n);
        }
        SendUniformGLES(type, location, n, padded);
    }

    // Matrices are sent on each call without a cache. The source is laid out as 4 x 4 even for a 3
    // x 3 uniform, so it must hold at least 11 floats for that case and 16 otherwise.
    void SetMatrixUniformGLES(int location, int rows, int columns, const float* m)
    {
        if (location < 0)
            return;
        if (rows == 3 && columns == 3)
        {
            // Takes the first three floats of each of the first three columns, leaving out m[3]
            // and m[7].
            const float m3[9] = { m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10] };
            gGL->fn.glUniformMatrix3fv(location, 1, GL_FALSE, m3);
        }
        else
            gGL->fn.glUniformMatrix4fv(location, 1, GL_FALSE, m);
    }
}

// Gives the engine's name for a GLSL name, or null if it keeps its own. For the hlslcc_zcmp prefix
// the result points into the argument, so it lives only as long as that string:
// "hlslcc_zcmpShadow" gives "Shadow".
const char* GetGLSLPropertyNameRemapGLES(const char* name)
{
    for (const NameRemapGLES& row : kglslesProperties)
        if (std::strcmp(row.glsl, name) == 0)
            return row.engine;
    if (std::strncmp(name, "hlslcc_zcmp", 11) == 0)
        return name + 11;
    return nullptr;
}

// Sizes the cache to the highest location among single vectors, and at least to minA and minB.
// With 3, -1 and a highest parameter index of 7, count is 8 and the block takes 8 * 16 = 128
// bytes.
void UniformCacheGLES::Create(const GpuProgramParameters& params, int minA, int minB)
{
    // Frees the earlier block, so Create can be called again on the same cache.
    Destroy();
    int largest = std::max(minA, minB);
    for (const GpuProgramParameters::ValueParameter& param : const_cast<GpuProgramParameters&>(params).GetValueParams())
        if (param.m_RowCount == 1 && param.m_ArraySize == 1)
            largest = std::max(largest, param.m_Index);
    count = static_cast<uint32_t>(largest + 1);
    values = static_cast<float*>(ORLIM_MALLOC(kMemShader, sizeof(float) * 4 * count));
    // All bits set is a NaN pattern that ordinary values do not match byte for byte, so the first
    // write to a location goes out. A zero fill would swallow a first write of zeros.
    std::memset(values, 0xFF, sizeof(float) * 4 * count);
}

void UniformCacheGLES::Destroy()
{
    if (values != nullptr)
        ORLIM_FREE(kMemShader, values);
    // With null and a count of 0 a second Destroy does nothing, and CachedUniformN sends every
    // value uncached.
    values = nullptr;
    count = 0;
}

void CachedUniform1(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values) { CachedUniformN(cache, type, location, values, 1); }
void CachedUniform2(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values) { CachedUniformN(cache, type, location, values, 2); }
void CachedUniform3(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values) { CachedUniformN(cache, type, location, values, 3); }
void CachedUniform4(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values) { CachedUniformN(cache, type, location, values, 4); }

// Registers a vector uniform, or one parameter per element for an array, named with a plain
// number: element 2 of "_Colors" becomes "_Colors2". The name buffer is cut at baseLength in place
// for arrays, so the caller must not need the full name afterwards.
void AddSizedVectorParamGLES(GpuProgramParameters& params, uint32_t program, ShaderParamType type, char* name, int baseLength,
                             int location, int arraySize, int columns, int blockIndex, PropertyNamesSet* outNames)
{
    if (arraySize <= 1)
    {
        params.AddVectorParam(location, type, columns, name, blockIndex, outNames);
        return;
    }
    name[baseLength] = '\0';
    const std::string base(name);
    // A location here means a uniform outside any block. Members of uniform blocks have none and
    // fall through to the offset arithmetic below.
    const int baseLocation = gGL->fn.glGetUniformLocation(program, base.c_str());
    char element[kNameSizeGLES + 8];
    if (baseLocation >= 0)
    {
        // The base name uploads nothing; each element is a parameter of its own.
        params.AddVectorParam(baseLocation, type, 0, base.c_str(), blockIndex, outNames);
        for (int i = 0; i < arraySize; ++i)
        {
            // GL knows the element by its bracketed name and the engine by the numbered one, so
            // the buffer is written twice.
            snprintf(element, sizeof(element), "%s[%d]", base.c_str(), i);
            const int elementLocation = gGL->fn.glGetUniformLocation(program, element);
            snprintf(element, sizeof(element), "%s%d", base.c_str(), i);
            params.AddVectorParam(elementLocation, type, columns, element, blockIndex, outNames);
        }
        return;
    }
    // Here location is a byte offset into the uniform block.
    params.AddVectorParam(location, type, 0, base.c_str(), blockIndex, outNames);
    for (int i = 0; i < arraySize; ++i)
    {
        snprintf(element, sizeof(element), "%s%d", base.c_str(), i);
        // Elements lie 16 bytes apart, the std140 stride of a vector array: offset 32 with three
        // elements gives 32, 48 and 64.
        params.AddVectorParam(location + 16 * i, type, columns, element, blockIndex, outNames);
    }
}

// Matrix counterpart of AddSizedVectorParamGLES. It registers the elements only, with no entry for
// the base name, and asks GL for each element's location.
void AddSizedMatrixParamGLES(GpuProgramParameters& params, uint32_t program, char* name, int baseLength, int location,
                             int arraySize, int rows, int columns, int blockIndex, PropertyNamesSet* outNames)
{
    if (arraySize < 2)
    {
        params.AddMatrixParam(location, kShaderParamFloat, name, rows, columns, blockIndex, outNames);
        return;
    }
    name[baseLength] = '\0';
    const std::string base(name);
    char element[kNameSizeGLES + 8];
    for (int i = 0; i < arraySize; ++i)
    {
        snprintf(element, sizeof(element), "%s[%d]", base.c_str(), i);
        const int elementLocation = gGL->fn.glGetUniformLocation(program, element);
        snprintf(element, sizeof(element), "%s%d", base.c_str(), i);
        params.AddMatrixParam(elementLocation, kShaderParamFloat, element, rows, columns, blockIndex, outNames);
    }
}

// Reads the program's active resources in a fixed order: uniform blocks, atomic counter buffers,
// uniforms, storage blocks. The uniform pass needs the counter buffers' bindings, and the storage
// pass needs the counters found among the uniforms. The program must be linked, and in use if
// fillTextures is set, since sampler units are written with glUniform1i.
void FillParamsBaseGLES(uint32_t program, GpuProgramParameters& params, PropertyNamesSet* outNames, bool fillTextures)
{
    ApiGLES& api = *gGL;
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    if (caps.hasUniformBuffer && api.fn.glGetActiveUniformBlockName != nullptr)
    {
        GLint blocks = 0;
        api.fn.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            char name[kNameSizeGLES] = {};
            GLsizei length = 0;
            api.fn.glGetActiveUniformBlockName(program, static_cast<GLuint>(i), kNameSizeGLES, &length, name);
            // The reported length is clamped so that the terminator stays inside the buffer.
            name[std::clamp(static_cast<int>(length), 0, kNameSizeGLES - 1)] = '\0';
            GLint size = 0;
            api.fn.glGetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            params.AddConstantBuffer(name, size, i);
            // Block i is tied to binding point i, the same number AddConstantBuffer was given.
            api.fn.glUniformBlockBinding(program, static_cast<GLuint>(i), static_cast<GLuint>(i));
        }
    }

    // Atomic-counter buffers and storage blocks exist only where compute shaders do.
    const bool compute = gGraphicsCaps.hasComputeShaders && api.fn.glGetProgramInterfaceiv != nullptr && api.fn.glGetProgramResourceiv != nullptr &&
                         api.fn.glGetProgramResourceName != nullptr;
    std::vector<int, LabelledAllocator<int, kMemShaderId> >& counterBuffers = params.GetAtomicCounterBuffers();
    if (compute)
    {
        counterBuffers.clear();
        GLint count = 0;
        api.fn.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        const GLenum property = GL_BUFFER_BINDING;
        for (GLint i = 0; i < count; ++i)
        {
            GLint binding = -1;
            api.fn.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(i), 1, &property, 1, nullptr, &binding);
            // Pushed even if the query left -1, because a buffer's position in this list must
            // equal its GL index for the lookup in the uniform loop.
            counterBuffers.push_back(binding);
        }
    }
    // Counters named "<buffer>_counter" and the binding of their buffer, for the storage blocks.
    std::vector<std::pair<int, int> > counters;

    GLint uniforms = 0;
    api.fn.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    int textureCount = 0;
    for (GLint i = 0; i < uniforms; ++i)
    {
        char glslName[kNameSizeGLES] = {};
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        api.fn.glGetActiveUniform(program, static_cast<GLuint>(i), kNameSizeGLES, &length, &arraySize, &type, glslName);
        glslName[std::clamp(static_cast<int>(length), 0, kNameSizeGLES - 1)] = '\0';
        // The fog uniforms are left out of the list, so nothing below assigns them a value.
        if (std::strcmp(glslName, "_orlim_FogParams") == 0 || std::strcmp(glslName, "_orlim_FogColor") == 0)
            continue;
        const char* remapped = GetGLSLPropertyNameRemapGLES(glslName);
        char name[kNameSizeGLES];
        snprintf(name, sizeof(name), "%s", remapped != nullptr ? remapped : glslName);
        // Tested after the remap: built-ins with an engine name have lost the prefix by now, and
        // the rest are dropped.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;

        // Asked for with the GLSL name, as GL does not know the remapped one.
        int location = api.fn.glGetUniformLocation(program, glslName);
        int blockIndex = -1;
        // No location usually means a member of a uniform block. From here on location holds its
        // byte offset, and blockIndex tells the two meanings apart: -1 for a plain uniform.
        if (location == -1 && api.fn.glGetActiveUniformsiv != nullptr)
        {
            const GLuint index = static_cast<GLuint>(i);
            GLint offset = 0, block = -1;
            api.fn.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            api.fn.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            location = offset;
            blockIndex = block;
        }

        int nameLength = static_cast<int>(std::strlen(name));
        int baseLength = nameLength;
        // GL reports an array as "name[0]". At least four characters means that something stands
        // before the brackets.
        const bool endsInZero = nameLength >= 4 && std::strcmp(name + nameLength - 3, "[0]") == 0;
        if (arraySize > 1 || endsInZero)
        {
            // Elements past the first 99 get no parameter.
            if (arraySize > kMaxArraySizeGLES)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                arraySize = kMaxArraySizeGLES;
            }
            if (endsInZero)
            {
                // "_Colors[0]" has 10 characters, so it becomes "_Colors0" with baseLength 7. A
                // one-element array keeps that name; for longer ones the AddSized functions cut
                // back to "_Colors" and number the elements themselves.
                name[nameLength - 3] = '0';
                name[nameLength - 2] = '\0';
                baseLength = nameLength - 3;
            }
        }

        ShaderParamType paramType = kShaderParamFloat;
        int columns = 0, rows = 0;
        int dimension = 0;
        // Sorts the uniform by what it sets: dimension for a texture, rows for a matrix, columns
        // alone for a vector. A continue in here moves on to the next uniform, which is how
        // counters, images and types not listed leave the loop early.
        switch (type)
        {
            case GL_FLOAT: columns = 1; break;
            case GL_FLOAT_VEC2: columns = 2; break;
            case GL_FLOAT_VEC3: columns = 3; break;
            case GL_FLOAT_VEC4: columns = 4; break;
            case GL_INT: case GL_UNSIGNED_INT: paramType = kShaderParamInt; columns = 1; break;
            case GL_INT_VEC2: case GL_UNSIGNED_INT_VEC2: paramType = kShaderParamInt; columns = 2; break;
            case GL_INT_VEC3: case GL_UNSIGNED_INT_VEC3: paramType = kShaderParamInt; columns = 3; break;
            case GL_INT_VEC4: case GL_UNSIGNED_INT_VEC4: paramType = kShaderParamInt; columns = 4; break;
            case GL_BOOL: paramType = kShaderParamBool; columns = 1; break;
            case GL_BOOL_VEC2: paramType = kShaderParamBool; columns = 2; break;
            case GL_BOOL_VEC3: paramType = kShaderParamBool; columns = 3; break;
            case GL_BOOL_VEC4: paramType = kShaderParamBool; columns = 4; break;
            case GL_FLOAT_MAT3: rows = columns = 3; break;
            case GL_FLOAT_MAT4: rows = columns = 4; break;
            case GL_SAMPLER_2D: case GL_SAMPLER_2D_SHADOW: dimension = 2; break;
            case GL_SAMPLER_3D: dimension = 3; break;
            case GL_SAMPLER_CUBE: case GL_SAMPLER_CUBE_SHADOW: dimension = 4; break;
            case GL_UNSIGNED_INT_ATOMIC_COUNTER:
            {
                const size_t length = std::strlen(name);
                // The suffix has 8 characters, so 9 is the shortest name that leaves a buffer
                // name: "Items_counter" is cut to "Items".
                if (!compute || length < 9 || std::strcmp(name + length - 8, "_counter") != 0)
                    continue;
                name[length - 8] = '\0';
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                GLint buffer = -1;
                api.fn.glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(i), 1, &property, 1, nullptr, &buffer);
                // Turns GL's index of the counter buffer into its binding point, or -1 if the
                // index is out of range.
                const int binding = buffer >= 0 && buffer < static_cast<int>(counterBuffers.size()) ? counterBuffers[buffer] : -1;
                counters.emplace_back(Techne::FastPropertyName(name).index, binding);
                continue;
            }
            case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_2D_ARRAY:
            case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_2D_ARRAY:
            case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D: case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
            {
                GLint unit = 0;
                // An image's unit is read back from the program, not assigned here as it is for
                // samplers.
                api.fn.glGetUniformiv(program, location, &unit);
                params.AddImageParam(unit, name);
                continue;
            }
            default: continue;
        }
        if (dimension != 0)
        {
            if (!fillTextures)
                continue;
            // Units are handed out from 0 in the order GL lists the samplers; other uniforms do
            // not use one up.
            const int unit = textureCount++;
            api.fn.glUniform1i(location, unit);
            params.AddTextureParam(unit, -1, name, static_cast<TextureDimension>(dimension), outNames);
            continue;
        }
        if (rows != 0)
            AddSizedMatrixParamGLES(params, program, name, baseLength, location, arraySize, rows, columns, blockIndex, outNames);
        else
            AddSizedVectorParamGLES(params, program, paramType, name, baseLength, location, arraySize, columns, blockIndex, outNames);
    }

    if (!compute)
        return;
    GLint blocks = 0;
    api.fn.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    for (GLint i = 0; i < blocks; ++i)
    {
        char name[kNameSizeGLES] = {};
        GLsizei length = 0;
        api.fn.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), kNameSizeGLES, &length, name);
        name[std::clamp(static_cast<int>(length), 0, kNameSizeGLES - 1)] = '\0';
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = -1;
        api.fn.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &property, 1, nullptr, &binding);
        // Interned the same way as the counter names, so the two can be matched by number.
        const int interned = Techne::FastPropertyName(name).index;
        // Stays -1 for a buffer without a counter; if several match, the last one wins.
        int counterBinding = -1;
        for (const std::pair<int, int>& counter : counters)
            if (counter.first == interned)
                counterBinding = counter.second;
        params.AddBufferParam(binding, name, outNames, counterBinding);
    }
}

// Sends the listed parameters from one of two sources: a recorded stream if cursor is given,
// otherwise the built-in values. The stream has no names, so it must have been written for the
// same list in the same order, and the cursor ends just past the last entry read.
void ApplyValuesBaseGLES(UniformCacheGLES& cache, GpuProgramParameters& params, const BuiltinShaderParamValues* builtins,
                         const uint8_t** cursor)
{
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
    {
        if (param.m_IsMatrix || param.m_ArraySize != 1)
        {
            const float* matrix = nullptr;
            if (cursor != nullptr)
            {
                // A matrix or array entry is a count followed by that many floats; a full matrix
                // takes 4 + 64 = 68 bytes. The count is copied out as the stream may not be
                // aligned for it.
                int32_t count = 0;
                std::memcpy(&count, *cursor, sizeof(count));
                matrix = reinterpret_cast<const float*>(*cursor + sizeof(count));
                *cursor += sizeof(count) + sizeof(float) * std::max(count, 0);
                // Too short for a matrix, so nothing is sent. The cursor has already moved past
                // the entry, which keeps the next parameter in step.
                if (count < 16)
                    continue;
            }
            else if (builtins != nullptr && param.m_Name.IsBuiltinMatrix())
                matrix = builtins->GetMatrixParam(param.m_Name.BuiltinIndex()).GetPtr();
            // Still null for a parameter that is not built in; its uniform keeps the value it has.
            if (matrix != nullptr)
                SetMatrixUniformGLES(param.m_Index, param.m_RowCount, param.m_ColCount, matrix);
            continue;
        }
        const float* values = nullptr;
        if (cursor != nullptr)
        {
            // The cursor moves by a fixed vector size whatever the column count, and does so
            // before the checks below can skip the parameter.
            values = reinterpret_cast<const float*>(*cursor);
            *cursor += GpuProgramParameters::kVectorValueSize;
        }
        else if (builtins != nullptr && param.m_Name.IsBuiltinVector())
            values = &builtins->GetVectorParam(param.m_Name.BuiltinIndex()).x;
        // Also passes over the array base names, which are registered with 0 columns.
        if (values == nullptr || param.m_ColCount < 1 || param.m_ColCount > 4)
            continue;
        CachedUniformN(cache, param.m_Type, param.m_Index, values, param.m_ColCount);
    }
}

// ---------------------------------------------------------------------------
// Material property blocks

void SetValuesFunctorGLES::SetVectorVal(ShaderParamType type, int location, const float* values, int columns)
{
    // The padded copy in CachedUniformN holds four floats, so other column counts are dropped
    // here.
    if (columns >= 1 && columns <= 4)
        CachedUniformN(cache, type, location, values, columns);
}

// Sends 4 x 4 matrices only and ignores the last argument; the caller lets through only properties
// with four rows.
void SetValuesFunctorGLES::SetMatrixVal(int location, const float* matrix, int)
{
    if (location >= 0)
        gGL->fn.glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

void SetValuesFunctorGLES::SetTextureVal(ShaderType stage, int unit, int samplerUnit, TextureDimension dim, TextureID texture)
{
    // An infinite bias leaves the unit's bias as it is.
    device.SetTexture(stage, unit, samplerUnit, texture, dim, std::numeric_limits<float>::infinity());
}

// Sends those properties of the block that the program has, and passes over the rest. Vectors go
// through the functor's cache, which then holds the overriding value, so a later different value
// sent through the same cache is seen as a change.
void ApplyMaterialPropertyBlockValuesES(const MaterialPropertyBlock& block, const GpuProgramParameters& params, SetValuesFunctorGLES& functor)
{
    const float* values = block.GetBufferBegin();
    for (const MaterialPropertyBlock::Property* property = block.GetPropertiesBegin(); property != block.GetPropertiesEnd(); ++property)
    {
        Techne::FastPropertyName name;
        name.index = property->nameIndex;
        // The offset counts floats, not bytes, from the start of the block's shared value buffer.
        const float* data = values + property->offset;
        if (property->texDim != 0)
        {
            if (const GpuProgramParameters::TextureParameter* texture = params.FindTextureParam(name, static_cast<TextureDimension>(property->texDim)))
            {
                TextureID id;
                // A texture property keeps the raw bits of its ID in the float buffer, so they are
                // copied out and not converted.
                std::memcpy(&id.m_ID, data, sizeof(id.m_ID));
                functor.SetTextureVal(kShaderFragment, texture->m_Index, texture->m_Index, texture->m_Dim, id);
            }
            continue;
        }
        const GpuProgramParameters::ValueParameter* param = params.FindParam(name, nullptr);
        // The shapes must agree: a vector set under the name of a matrix is skipped, and so is a
        // four-row property for a 3 x 3 uniform.
        if (param == nullptr || param->m_RowCount != property->rows)
            continue;
        if (property->rows == 4)
            functor.SetMatrixVal(param->m_Index, data, 1);
        else if (property->rows == 1)
            functor.SetVectorVal(param->m_Type, param->m_Index, data, param->m_ColCount);
    }
}

// ---------------------------------------------------------------------------
// Uniform buffers

void ConstantBuffersGLES::Clear()
{
    for (Buffer& buffer : m_Buffers)
    {
        if (buffer.data != nullptr)
            ORLIM_FREE(kMemGfxDevice, buffer.data);
        // If the API object is already gone, only the CPU copies are freed.
        if (buffer.buffer != 0 && gGL != nullptr)
            gGL->DeleteBuffer(buffer.buffer);
    }
    // The two lists run in parallel, with entry i of both describing one buffer, so they are
    // emptied together.
    m_Buffers.clear();
    m_BufferKeys.clear();
    std::memset(m_ActiveBuffers, 0, sizeof(m_ActiveBuffers));
}

// Makes the buffer for a block unless one with this name and size exists. The key holds the name
// in the low 16 bits and the size in the high 16, so both must fit: name 5 with size 256 gives
// 0x01000005. The same name with another size gets a buffer of its own.
void ConstantBuffersGLES::SetCBInfo(int name, int size)
{
    const uint32_t key = static_cast<uint32_t>(name) | (static_cast<uint32_t>(size) << 16);
    if (std::find(m_BufferKeys.begin(), m_BufferKeys.end(), key) != m_BufferKeys.end())
        return;
    Buffer buffer;
    // At least one byte, so that an empty block still asks for real memory. The zeros are what
    // SetCBConstant compares the first writes with.
    buffer.data = static_cast<uint8_t*>(ORLIM_CALLOC(kMemGfxDevice, 1, static_cast<size_t>(std::max(size, 1))));
    buffer.buffer = gGL->CreateBuffer(gl::kUniformBuffer, size, nullptr, GL_DYNAMIC_DRAW);
    // The GL buffer was created without data, so the zeroed copy must go up even if no constant is
    // ever set.
    buffer.dirty = true;
    m_Buffers.push_back(buffer);
    m_BufferKeys.push_back(key);
}

// Answers the position that SetCBConstant takes, or -1 if SetCBInfo never made this name and size.
// Buffers are only appended, so a position holds until Clear. A negative bindPoint looks the
// buffer up and leaves its bind point alone.
int ConstantBuffersGLES::FindAndBindCB(int name, int bindPoint, int size)
{
    const uint32_t key = static_cast<uint32_t>(name) | (static_cast<uint32_t>(size) << 16);
    auto found = std::find(m_BufferKeys.begin(), m_BufferKeys.end(), key);
    if (found == m_BufferKeys.end())
        return -1;
    const int position = static_cast<int>(found - m_BufferKeys.begin());
    if (bindPoint >= 0)
        m_Buffers[position].bindIndex = static_cast<int16_t>(bindPoint);
    return position;
}

void ConstantBuffersGLES::ResetBinds()
{
    // At -1 UpdateBuffers no longer binds the buffer, though it still uploads pending changes.
    for (Buffer& buffer : m_Buffers)
        buffer.bindIndex = -1;
}

void ConstantBuffersGLES::SetCBConstant(int position, int offset, const void* data, int size)
{
    // Takes the -1 of a failed FindAndBindCB and ignores the write.
    if (position < 0 || position >= static_cast<int>(m_Buffers.size()))
        return;
    Buffer& buffer = m_Buffers[position];
    const int bufferSize = static_cast<int>(m_BufferKeys[position] >> 16);
    // A write past the block's end is dropped rather than let run over the copy.
    if (offset < 0 || size < 0 || offset + size > bufferSize)
        return;
    // Writing the bytes already there does not mark the buffer, which spares uploading the whole
    // block.
    if (std::memcmp(buffer.data + offset, data, static_cast<size_t>(size)) == 0)
        return;
    std::memcpy(buffer.data + offset, data, static_cast<size_t>(size));
    buffer.dirty = true;
}

// Sends pending writes to GL; until it runs, constants set through SetCBConstant exist only in the
// CPU copies.
void ConstantBuffersGLES::UpdateBuffers()
{
    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        Buffer& buffer = m_Buffers[i];
        // The whole block goes up even if one constant changed; its size is the key's upper half.
        if (buffer.dirty)
            gGL->UploadBufferSubData(buffer.buffer, gl::kUniformBuffer, 0, static_cast<ptrdiff_t>(m_BufferKeys[i] >> 16), buffer.data);
        // Bind points outside 0 to 15 are passed over, among them the -1 that ResetBinds leaves.
        if (buffer.bindIndex >= 0 && buffer.bindIndex < 16 && m_ActiveBuffers[buffer.bindIndex] != buffer.buffer)
            gGL->BindUniformBuffer(buffer.bindIndex, buffer.buffer);
        buffer.dirty = false;
    }
}
