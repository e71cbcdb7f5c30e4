/*
 * Turns one GLSL text into a linked vertex and fragment program, describes its inputs to the
 * engine and feeds it values at run time. Construction compiles the text twice, links it, then
 * reads the active uniforms and attributes into parameter and channel descriptions. At bind time
 * SetShadersThreadable makes the program current and ApplyGpuProgram walks a packed buffer in the
 * order of those parameters; SetMaterialProperties and BeforeDrawCallPrograms then set single
 * values. Uniform values pass through the program's UniformCache, which drops sends that would
 * change nothing. GL writes uniforms to the current program, so binding comes first.
 */
#include "Runtime/GfxDevice/opengl/GlslGpuProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Index = vertex component; the engine channel each built-in attribute feeds.
    struct GLSLAttribute
    {
        const char* glslName;
        const char* channelName;
    };
    // FillChannels uses the array index as the component number, so the unused entry at index 3
    // must stay: it keeps gl_MultiTexCoord0 at 4. Named attributes are numbered from 12, right
    // after this table.
    const GLSLAttribute s_GLSLAttributes[12] = {
        { "gl_Vertex", "Vertex" }, { "gl_Color", "Color" }, { "gl_Normal", "Normal" }, { "gl__unused__", "" },
        { "gl_MultiTexCoord0", "TexCoord" }, { "gl_MultiTexCoord1", "TexCoord1" }, { "gl_MultiTexCoord2", "TexCoord2" },
        { "gl_MultiTexCoord3", "TexCoord3" }, { "gl_MultiTexCoord4", "TexCoord4" }, { "gl_MultiTexCoord5", "TexCoord5" },
        { "gl_MultiTexCoord6", "TexCoord6" }, { "gl_MultiTexCoord7", "TexCoord7" },
    };

    // Elements 0 to 98 of a longer array become parameters; the rest get none.
    const int kMaxUniformArraySize = 99;
    const int kNameBufferSize = 1024;

    // Compares bits, not numbers: a NaN equals the same NaN, while 0.0 and -0.0 differ and cause a
    // send.
    bool SameBits(const float* a, const float* b, int count)
    {
        return std::memcmp(a, b, sizeof(float) * count) == 0;
    }

    // Values arrive as floats whatever the uniform's type. GL rejects float calls on int uniforms,
    // so int and bool types are converted and sent through the integer calls.
    void SendVector(ShaderParamType type, int location, const float* values, int columns)
    {
        if (type == kShaderParamInt || type == kShaderParamBool)
        {
            // The conversion cuts toward zero, so 2.7 is sent as 2. Components past the column
            // count are filled with 0 and not read, because the source may hold only that many
            // floats.
            const GLint ints[4] = { static_cast<GLint>(values[0]), static_cast<GLint>(columns > 1 ? values[1] : 0.0f),
                                    static_cast<GLint>(columns > 2 ? values[2] : 0.0f), static_cast<GLint>(columns > 3 ? values[3] : 0.0f) };
            switch (columns)
            {
                case 1: g_GL->Uniform1ivARB(location, 1, ints); break;
                case 2: g_GL->Uniform2ivARB(location, 1, ints); break;
                case 3: g_GL->Uniform3ivARB(location, 1, ints); break;
                case 4: g_GL->Uniform4ivARB(location, 1, ints); break;
                default: break;
            }
            return;
        }
        switch (columns)
        {
            case 1: g_GL->Uniform1fvARB(location, 1, values); break;
            case 2: g_GL->Uniform2fvARB(location, 1, values); break;
            case 3: g_GL->Uniform3fvARB(location, 1, values); break;
            case 4: g_GL->Uniform4fvARB(location, 1, values); break;
            default: break;
        }
    }

    // The uniform and attribute queries share this signature, which lets one helper serve both.
    typedef void (GLAPIENTRY* ActiveVariableFunc)(GLhandleARB, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLcharARB*);

    // The name, size and type of an active uniform or attribute; the name always ends.
    void GetActiveVariable(ActiveVariableFunc get, unsigned program, int index, char (&name)[kNameBufferSize], GLint& size, GLenum& type)
    {
        GLsizei length = 0;
        size = 0;
        type = 0;
        get(program, static_cast<GLuint>(index), kNameBufferSize, &length, &size, &type, name);
        // Clamping the reported length to 0..1023 keeps the terminator inside the buffer whatever
        // the driver returns.
        name[std::min(std::max(length, 0), kNameBufferSize - 1)] = '\0';
    }

    // Returns true on failure. The object is then deleted and the caller's handle set to 0 through
    // the reference, so the destructor does not delete it a second time. The log must be read
    // before that deletion.
    bool CheckObjectErrors(unsigned& object, GLenum statusName, const char* format, int stage, bool isProgram)
    {
        GLint status = 0;
        g_GL->GetObjectParameterivARB(object, statusName, &status);
        if (status == 1)
            return false;
        GLint length = 0;
        g_GL->GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
        if (length > 0)
        {
            // One zeroed character more than the reported length keeps the log terminated even if
            // the driver fills the whole length.
            dynamic_array<char> log(static_cast<size_t>(length) + 1, '\0', kMemTempAlloc);
            g_GL->GetInfoLogARB(object, length, nullptr, log.data());
            // The program message has no stage placeholder, so the two cases need different
            // argument lists.
            if (isProgram)
                WarningString(Format(format, static_cast<int>(object), log.data()));
            else
                WarningString(Format(format, stage, static_cast<int>(object), log.data()));
        }
        g_GL->DeleteObjectARB(object);
        object = 0;
        return true;
    }
}

// GLSL wants #version ahead of other directives, so the define goes on the line after it. In
// "#version 120\nvoid main..." the line break is at index 12 and the define is inserted at 13;
// without a #version it goes to the very front.
std::string InsertStageDefineGLSL(const std::string& source, const char* define)
{
    size_t insertAt = 0;
    const size_t version = source.find("#version ");
    if (version != std::string::npos)
    {
        const size_t lineEnd = source.find('\n', version + 1);
        insertAt = lineEnd == std::string::npos ? source.size() : lineEnd + 1;
    }
    std::string text = source;
    text.insert(insertAt, define);
    return text;
}

namespace gl
{
// Does not look at the result; CheckShaderErrors does that later. The null length array tells GL
// that the text ends at its terminator, and GL takes its own copy of it, so the source need not
// outlive the call.
unsigned CompileShader(unsigned type, const std::string& source)
{
    const GLhandleARB shader = g_GL->CreateShaderObjectARB(type);
    const GLcharARB* text = source.c_str();
    g_GL->ShaderSourceARB(shader, 1, &text, nullptr);
    g_GL->CompileShaderARB(shader);
    return shader;
}

// The stage number only labels the log message: Create passes 1 for vertex and 2 for fragment.
bool CheckShaderErrors(unsigned& shader, int stage)
{
    return CheckObjectErrors(shader, GL_OBJECT_COMPILE_STATUS_ARB, "GLSL shader load error (stage %i shader %i):\n%s\n", stage, false);
}

bool CheckProgramErrors(unsigned& program)
{
    return CheckObjectErrors(program, GL_OBJECT_LINK_STATUS_ARB, "GLSL program load error (program %i):\n%s\n", 0, true);
}
}

// ---------------------------------------------------------------------------
// Uniform cache

void UniformCache::Resize(const GpuProgramParameters& params, int minLocationA, int minLocationB)
{
    // The two minimum locations let a caller reserve more room than the parameters ask for; -1
    // asks for nothing extra.
    int largest = std::max(minLocationA, minLocationB);
    for (const GpuProgramParameters::ValueParameter& param : const_cast<GpuProgramParameters&>(params).GetValueParams())
        if (param.m_ArraySize == 1)
            largest = std::max(largest, param.m_Index);
    for (const GpuProgramParameters::TextureParameter& param : params.GetTextureParams())
        largest = std::max(largest, param.m_Index & 0xFFFFFF);
    for (const BuiltinShaderParamIndices::MatrixParamData& matrix : params.GetBuiltinParams().mat)
        largest = std::max(largest, matrix.gpuIndex);
    // Each location has four floats, and the extra 16 leave room for a matrix at the highest one:
    // location 10 gives 56 floats, and a matrix there fills 40 to 55. With no parameters largest
    // is -1, and the unsigned arithmetic wraps round to 12.
    const size_t wanted = 4 * static_cast<size_t>(largest) + 16;
    if (wanted <= m_Values.size())
        return;
    // NaN marks a slot as never sent: ordinary values differ from it in their bits, so the first
    // update goes through, even one of 0.
    m_Values.resize(wanted, std::numeric_limits<float>::quiet_NaN());
}

// Returns whether the caller must send the values, and records them as sent when it does. A true
// result must therefore be followed by the GL call, or the cache no longer matches the program.
bool UniformCache::UpdateValues(int location, const float* values, int count)
{
    // What the cache cannot hold is reported as changed, so it is sent each time and not lost. GL
    // itself ignores a location of -1.
    if (location < 0 || 4 * static_cast<size_t>(location) + count > m_Values.size())
        return true;
    float* cached = At(location);
    if (SameBits(cached, values, count))
        return false;
    std::memcpy(cached, values, sizeof(float) * count);
    return true;
}

// With a null cache the values are sent unconditionally.
void SetVectorUniformGL(UniformCache* cache, ShaderParamType type, int location, const float* values, int columns)
{
    // Checked before the cache is touched, so that a column count that SendVector would drop is
    // not recorded as sent.
    if (columns < 1 || columns > 4)
        return;
    if (cache != nullptr && !cache->UpdateValues(location, values, columns))
        return;
    SendVector(type, location, values, columns);
}

void SetMatrixUniformGL(UniformCache* cache, int location, const float* values)
{
    if (cache != nullptr && !cache->UpdateValues(location, values, 16))
        return;
    // GL_FALSE means no transposing: the 16 floats must already be in column order.
    g_GL->UniformMatrix4fvARB(location, 1, GL_FALSE, values);
}

// ---------------------------------------------------------------------------
// The program

GlslGpuProgram::GlslGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    m_ProgramType = 6;
    m_Reserved = 2;
    m_NotSupported = false;
    // An empty text is a program that binds as nothing.
    if (source.empty())
        return;
    if (!Create(source))
    {
        // No parameters or channels are created in the output for a program that failed to build.
        m_NotSupported = true;
        return;
    }
    GpuProgramParameters& params = output.CreateParams();
    FillParams(m_Program, params, output.GetOutNames());
    // The cache is sized from the parameters that FillParams has just added.
    m_UniformCache.Resize(params, -1, -1);
    FillChannels(output.CreateChannelAssigns());
    // FillParams gives each texture parameter its own unit, counting from 0, so the number of
    // parameters is the number of units needed.
    if (static_cast<int>(params.GetTextureParams().size()) > gGraphicsCaps.gl.maxTexImageUnits)
        m_NotSupported = true;
}

// Needs a current GL context. GL keeps an attached shader alive until its program goes, so the
// shaders may be deleted first.
GlslGpuProgram::~GlslGpuProgram()
{
    if (m_VertexShader != 0)
        g_GL->DeleteObjectARB(m_VertexShader);
    if (m_FragmentShader != 0)
        g_GL->DeleteObjectARB(m_FragmentShader);
    if (m_Program != 0)
        g_GL->DeleteObjectARB(m_Program);
}

bool GlslGpuProgram::Create(const std::string& source)
{
    // Both stages come from the same text; the inserted define selects which half is compiled.
    m_VertexShader = gl::CompileShader(GL_VERTEX_SHADER_ARB, InsertStageDefineGLSL(source, "#define VERTEX\n"));
    m_FragmentShader = gl::CompileShader(GL_FRAGMENT_SHADER_ARB, InsertStageDefineGLSL(source, "#define FRAGMENT\n"));
    m_Program = g_GL->CreateProgramObjectARB();
    g_GL->AttachObjectARB(m_Program, m_VertexShader);
    g_GL->AttachObjectARB(m_Program, m_FragmentShader);
    // Linking is tried even when a stage failed: the driver's log then says more.
    g_GL->LinkProgramARB(m_Program);
    // The checks stop at the first failure, whose handle is zeroed. The handles not reached stay
    // set and are deleted by the destructor.
    if (gl::CheckShaderErrors(m_VertexShader, 1) || gl::CheckShaderErrors(m_FragmentShader, 2) || gl::CheckProgramErrors(m_Program))
        return false;
    return true;
}

// Lists the program's active uniforms and turns them into engine parameters: samplers become
// texture parameters with a unit each, a mat4 a matrix, scalars and vectors a vector parameter.
// Uniforms the linker removed are not listed and so get no parameter.
void GlslGpuProgram::FillParams(unsigned program, GpuProgramParameters& params, PropertyNamesSet* outNames)
{
    GLint count = 0;
    g_GL->GetObjectParameterivARB(program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    int textureCount = 0;
    for (GLint i = 0; i < count; ++i)
    {
        char name[kNameBufferSize];
        GLint size = 0;
        GLenum type = 0;
        GetActiveVariable(g_GL->GetActiveUniformARB, program, i, name, size, type);
        const GLsizei length = static_cast<GLsizei>(std::strlen(name));
        // Built-in uniforms are fed by GL's own state and have no location to set.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        const int location = g_GL->GetUniformLocationARB(program, name);

        bool arrayName = false;
        const bool isArray = IsShaderParameterArray(name, static_cast<unsigned>(length), size, &arrayName);
        size_t suffix = static_cast<size_t>(length);
        if (isArray)
        {
            if (size > kMaxUniformArraySize)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                size = kMaxUniformArraySize;
            }
            if (arrayName)
            {
                // "name[0]" becomes "name0"; the element number goes where the 0 is.
                name[length - 3] = '0';
                name[length - 2] = '\0';
                suffix = static_cast<size_t>(length - 3);
            }
        }

        ShaderParamType paramType = kShaderParamFloat;
        int columns = 0;
        bool matrix = false;
        int textureDim = 0;
        switch (type)
        {
            case GL_FLOAT: columns = 1; break;
            case GL_FLOAT_VEC2: columns = 2; break;
            case GL_FLOAT_VEC3: columns = 3; break;
            case GL_FLOAT_VEC4: columns = 4; break;
            case GL_INT: paramType = kShaderParamInt; columns = 1; break;
            case GL_INT_VEC2: paramType = kShaderParamInt; columns = 2; break;
            case GL_INT_VEC3: paramType = kShaderParamInt; columns = 3; break;
            case GL_INT_VEC4: paramType = kShaderParamInt; columns = 4; break;
            case GL_BOOL: paramType = kShaderParamBool; columns = 1; break;
            case GL_BOOL_VEC2: paramType = kShaderParamBool; columns = 2; break;
            case GL_BOOL_VEC3: paramType = kShaderParamBool; columns = 3; break;
            case GL_BOOL_VEC4: paramType = kShaderParamBool; columns = 4; break;
            case GL_FLOAT_MAT4: matrix = true; break;
            case GL_SAMPLER_2D: case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_RECT_ARB: textureDim = 2; break;
            case GL_SAMPLER_3D: textureDim = 3; break;
            case GL_SAMPLER_CUBE: textureDim = 4; break;
            // Uniforms of other types, such as mat3, are left out of the parameters.
            default: continue;
        }

        if (textureDim != 0)
        {
            // Unit and location share one integer: unit 2 at location 5 is stored as 0x02000005.
            // ApplyGpuProgram, Resize and SetMaterialProperties take it apart again and depend on
            // this layout.
            params.AddTextureParam((textureCount << 24) | (location & 0xFFFFFF), textureCount, name,
                                   static_cast<TextureDimension>(textureDim), outNames);
            ++textureCount;
            continue;
        }

        auto addParam = [&](const char* paramName, int paramLocation) {
            if (matrix)
                params.AddMatrixParam(paramLocation, kShaderParamFloat, paramName, 4, 4, -1, outNames);
            else
                params.AddVectorParam(paramLocation, paramType, columns, paramName, -1, outNames);
        };
        // A single element needs no loop; if its name was rewritten above, it is added as "name0"
        // with the location already found.
        if (!isArray || size <= 1)
        {
            addParam(name, location);
            continue;
        }
        // Each element of an array is a parameter of its own: "name0", "name1", ...
        const std::string base(name, suffix);
        for (int element = 0; element < size; ++element)
        {
            const std::string elementName = Format("%s[%d]", base.c_str(), element);
            // Each element's location is asked for by its GLSL name, such as "_Colors[2]", and not
            // counted up from the first. Elements without a location are skipped, and the others
            // are added under names like "_Colors2".
            const int elementLocation = g_GL->GetUniformLocationARB(program, elementName.c_str());
            if (elementLocation < 0)
                continue;
            addParam(Format("%s%d", base.c_str(), element).c_str(), elementLocation);
        }
    }
}

// Binds engine channels to the vertex components that the linked program reads. An attribute with
// no matching channel or component is left unbound, without failing the program.
void GlslGpuProgram::FillChannels(ChannelAssigns& channels)
{
    GLint count = 0;
    g_GL->GetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[kNameBufferSize];
        GLint size = 0;
        GLenum type = 0;
        GetActiveVariable(g_GL->GetActiveAttribARB, m_Program, i, name, size, type);
        int component = -1;
        const char* channelName = name;
        // A named attribute must carry an engine channel's name. Its component is its location
        // after the 12 built-in ones, so location 3 becomes component 15.
        if (std::strncmp(name, "gl_", 3) != 0)
            component = g_GL->GetAttribLocationARB(m_Program, name) + 12;
        else
        {
            for (int entry = 0; entry < 12; ++entry)
            {
                const char* glslName = s_GLSLAttributes[entry].glslName;
                if (std::strncmp(name, glslName, std::strlen(glslName)) == 0)
                {
                    component = entry;
                    channelName = s_GLSLAttributes[entry].channelName;
                    break;
                }
            }
            if (component < 0)
                ErrorString(std::string("Unrecognized vertex attribute: ") + name);
        }
        const int channel = GetShaderChannelFromName(channelName);
        if (channel != -1 && component >= 0 && component < kVertexCompCount)
            channels.Bind(static_cast<ShaderChannel>(channel), static_cast<VertexComponent>(component));
    }
}

// Sends the values and textures packed in the buffer. Values come first, then textures, with no
// markers between them, so each step has to advance by exactly the size that was written. The
// program must already be current.
void GlslGpuProgram::ApplyGpuProgram(const GpuProgramParameters& params, const unsigned char* buffer)
{
    // The caller made the parameters ready, so their order is the buffer's.
    const GpuProgramParameters::ValueParameterArray& values = const_cast<GpuProgramParameters&>(params).GetValueParams();
    for (const GpuProgramParameters::ValueParameter& param : values)
    {
        // Matrices and arrays are stored as a 32-bit count followed by that many floats; a matrix
        // of 16 takes 4 + 64 = 68 bytes.
        if (param.m_IsMatrix || param.m_ArraySize != 1)
        {
            int32_t count = 0;
            std::memcpy(&count, buffer, sizeof(count));
            const float* floats = reinterpret_cast<const float*>(buffer + sizeof(count));
            if (count >= 16)
                SetMatrixUniformGL(&m_UniformCache, param.m_Index, floats);
            // Advances even when fewer than 16 floats were present and nothing was sent, so the
            // next parameter is still read from the right place. A negative count moves past the
            // count alone.
            buffer += sizeof(count) + sizeof(float) * std::max(count, 0);
            continue;
        }
        SetVectorUniformGL(&m_UniformCache, param.m_Type, param.m_Index, reinterpret_cast<const float*>(buffer), param.m_ColCount);
        // A vector takes the same fixed space whatever its column count.
        buffer += GpuProgramParameters::kVectorValueSize;
    }
    GfxDevice& device = GetRealGfxDevice();
    for (const GpuProgramParameters::TextureParameter& param : params.GetTextureParams())
    {
        // Going through unsigned keeps the shift from spreading a sign bit into the unit.
        // 0x02000005 gives unit 2 and location 5.
        const int unit = static_cast<int>(static_cast<uint32_t>(param.m_Index) >> 24);
        const int location = param.m_Index & 0xFFFFFF;
        const float unitValue = static_cast<float>(unit);
        // The unit number is cached as a float like other values. It is fixed for each parameter,
        // so after the first bind this normally sends nothing.
        if (m_UniformCache.UpdateValues(location, &unitValue, 1))
        {
            const GLint unitInt = unit;
            // GL accepts a sampler's unit only through the integer calls.
            g_GL->Uniform1ivARB(location, 1, &unitInt);
        }
        int64_t id = 0;
        float bias = 0.0f;
        uint32_t dimension = 0;
        // A texture record has the id at byte 0, the bias at 8 and the dimension at 12. The fields
        // are copied out, so the buffer need not be aligned for them.
        std::memcpy(&id, buffer, sizeof(id));
        std::memcpy(&bias, buffer + 8, sizeof(bias));
        std::memcpy(&dimension, buffer + 12, sizeof(dimension));
        device.SetTexture(kShaderFragment, unit, unit, TextureID(id), static_cast<TextureDimension>(dimension & 0xF), bias);
        buffer += GpuProgramParameters::kTextureValueSize;
    }
}

// A failed build still yields an object, one marked as not supported.
GpuProgram* CreateGlslGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    return ORLIM_NEW(GlslGpuProgram, kMemShader)(source, output);
}

// ---------------------------------------------------------------------------
// The device side

void GfxDeviceGL::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer)
{
    GlslGpuProgram* program = static_cast<GlslGpuProgram*>(programs[kShaderVertex]);
    if (program != nullptr && program->GetGLProgram() != 0)
    {
        if (program->GetGLProgram() != m_State.boundProgram)
        {
            g_GL->UseProgram(program->GetGLProgram());
            m_State.boundProgram = program->GetGLProgram();
            m_State.shaderEnabledImpl = 6;
        }
        m_State.activeGpuProgram = program;
        m_State.activeGpuProgramParams = params[kShaderVertex];
        DisableFFFog();
    }
    else
    {
        if (m_State.boundProgram != 0)
        {
            g_GL->UseProgramObjectARB(0);
            m_State.boundProgram = 0;
        }
        // IsShaderActive reads -1 as fixed function.
        m_State.shaderEnabledImpl = -1;
        m_State.activeGpuProgram = nullptr;
        m_State.activeGpuProgramParams = params[kShaderVertex];
    }
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] != nullptr && params[stage] != nullptr)
        {
            programs[stage]->ApplyGpuProgram(*params[stage], paramsBuffer[stage]);
            // This points into the parameters and copies nothing, so they must live as long as
            // they are bound. Stages without parameters get the shared null table, which lets
            // BeforeDrawCallPrograms read the tables without a null check.
            m_BuiltinParamIndices[stage] = &params[stage]->GetBuiltinParams();
        }
        else
            m_BuiltinParamIndices[stage] = &m_NullParamIndices;
    }
}

// Lays the block's values over those of the bound program, so it has to follow
// SetShadersThreadable. The writes go through the same cache, which is how the next
// ApplyGpuProgram notices an override and sends the material's own value again.
void GfxDeviceGL::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    // Fixed-function passes read their values from the sheet when they are set.
    GlslGpuProgram* program = static_cast<GlslGpuProgram*>(const_cast<void*>(m_State.activeGpuProgram));
    const GpuProgramParameters* params = static_cast<const GpuProgramParameters*>(m_State.activeGpuProgramParams);
    if (program == nullptr || params == nullptr)
        return;
    UniformCache* cache = &program->GetUniformCache();
    const float* values = block.GetBufferBegin();
    for (const MaterialPropertyBlock::Property* property = block.GetPropertiesBegin(); property != block.GetPropertiesEnd(); ++property)
    {
        Techne::FastPropertyName name;
        name.index = property->nameIndex;
        const float* data = values + property->offset;
        if (property->texDim != 0)
        {
            for (const GpuProgramParameters::TextureParameter& param : params->GetTextureParams())
            {
                if (param.m_Name != name)
                    continue;
                const int unit = static_cast<int>(static_cast<uint32_t>(param.m_Index) >> 24);
                TextureID texture;
                // The id lies in the float array as raw bits, so it is copied bytewise and not
                // converted.
                std::memcpy(&texture.m_ID, data, sizeof(texture.m_ID));
                // An infinite bias keeps the unit's bias as it is.
                SetTexture(kShaderFragment, unit, unit, texture, param.m_Dim, std::numeric_limits<float>::infinity());
                break;
            }
            continue;
        }
        const GpuProgramParameters::ValueParameter* param = params->FindParam(name, nullptr);
        // The shapes must agree: a one-row vector is not written to a four-row matrix parameter of
        // the same name. Names the program does not use are passed over.
        if (param == nullptr || param->m_RowCount != property->rows)
            continue;
        if (property->rows == 4)
            SetMatrixUniformGL(cache, param->m_Index, data);
        else if (property->rows == 1)
            SetVectorUniformGL(cache, param->m_Type, param->m_Index, data, param->m_ColCount);
    }
}

// The stage is ignored because one program covers them all.
bool GfxDeviceGL::IsShaderActive(ShaderType) const
{
    return m_State.shaderEnabledImpl != -1;
}

// Sends the world matrix, and its inverse if wanted, to the program that is bound. When both
// stages name the same location, the cache drops the second send; without an active program there
// is no cache to do so.
void GfxDeviceGL::BeforeDrawCallPrograms()
{
    GlslGpuProgram* program = static_cast<GlslGpuProgram*>(const_cast<void*>(m_State.activeGpuProgram));
    UniformCache* cache = program != nullptr ? &program->GetUniformCache() : nullptr;
    const BuiltinShaderParamIndices* tables[2] = { m_BuiltinParamIndices[kShaderVertex], m_BuiltinParamIndices[kShaderFragment] };
    for (const BuiltinShaderParamIndices* table : tables)
    {
        const int location = table->mat[kShaderInstanceMatM].gpuIndex;
        if (location >= 0)
            SetMatrixUniformGL(cache, location, m_State.worldMatrix.GetPtr());
    }
    // The inverse is worked out only when at least one stage reads it, which spares other draws
    // the cost.
    if (tables[0]->mat[kShaderInstanceMatInvM].gpuIndex < 0 && tables[1]->mat[kShaderInstanceMatInvM].gpuIndex < 0)
        return;
    Matrix4x4f inverse;
    InvertMatrix4x4_General3D(m_State.worldMatrix.GetPtr(), inverse.GetPtr());
    for (const BuiltinShaderParamIndices* table : tables)
    {
        const int location = table->mat[kShaderInstanceMatInvM].gpuIndex;
        if (location >= 0)
            SetMatrixUniformGL(cache, location, inverse.GetPtr());
    }
}
