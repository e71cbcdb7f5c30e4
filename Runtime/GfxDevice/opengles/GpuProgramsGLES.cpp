/*
 * Turns one program text into a linked GL program and feeds it values at draw time. The
 * constructor runs Create, which splits and hashes the text, then CompileProgram, which loads a
 * cached binary or compiles and links; FillParams then reflects the result, so it has to come
 * after the stage flags and patch size are known. Drawing enters through ApplyGpuProgramGLES,
 * which reads a packed value buffer in a fixed order. The helpers share the attribute table and
 * the cache folder path, and that path stays null until InitBinaryShadersSupportGLES has accepted
 * the driver.
 */
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLSLUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

// The unused row at component 3 has location -1, so from there on a location is one less than its
// component: TexCoord is component 4 at location 3, and TexCoord7 is 11 at 10. BindVProgAttrbutes
// relies on the same offset when it places tangents, so an added or moved row has to keep it.
const VertexAttributeGLES g_GLSLESAttributes[12] = {
    { "_glesVertex", "in_POSITION0", "Vertex", 0, 0 },
    { "_glesColor", "in_COLOR0", "Color", 1, 1 },
    { "_glesNormal", "in_NORMAL0", "Normal", 2, 2 },
    { "_gles_unused__", "_gles_unused__", "", 3, -1 },
    { "_glesMultiTexCoord0", "in_TEXCOORD0", "TexCoord", 4, 3 },
    { "_glesMultiTexCoord1", "in_TEXCOORD1", "TexCoord1", 5, 4 },
    { "_glesMultiTexCoord2", "in_TEXCOORD2", "TexCoord2", 6, 5 },
    { "_glesMultiTexCoord3", "in_TEXCOORD3", "TexCoord3", 7, 6 },
    { "_glesMultiTexCoord4", "in_TEXCOORD4", "TexCoord4", 8, 7 },
    { "_glesMultiTexCoord5", "in_TEXCOORD5", "TexCoord5", 9, 8 },
    { "_glesMultiTexCoord6", "in_TEXCOORD6", "TexCoord6", 10, 9 },
    { "_glesMultiTexCoord7", "in_TEXCOORD7", "TexCoord7", 11, 10 },
};

namespace
{
    // Owned here, allocated under kMemGfxDevice and ending in a slash, so file names are appended
    // directly. While it is null, CompileProgram neither reads nor writes binaries.
    char* g_ShaderCachePathGLES = nullptr;

    // The cache file: a header that ties the binary to its program text and driver,
    // then the driver's format and bytes.
    const char kShaderCacheMagicGLES[4] = { 'O', 'S', 'C', '1' };
    // Copied to and from the file as raw memory: 4 + 4 + 8 + 8 = 24 bytes without padding, in the
    // byte order of the machine. A changed layout needs a new magic, or old files would be
    // misread.
    struct ShaderCacheHeaderGLES
    {
        char magic[4];
        // The format glGetProgramBinary reported; glProgramBinary needs the same value back.
        uint32_t format;
        uint64_t sourceHash;
        uint64_t driverHash;
    };

    const char* ProgramNameGLES(const CreateGpuProgramOutput& output)
    {
        // A null or empty name gets a placeholder, because the result goes straight into a %s.
        const std::string* name = output.GetShaderName();
        return name != nullptr && !name->empty() ? name->c_str() : "<unknown>";
    }

    // One FNV-1a pass over the bytes. The running hash comes in as a parameter so that calls can
    // be chained over several pieces; a size of zero returns it unchanged.
    uint64_t HashBytesGLES(uint64_t hash, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
        {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
        return hash;
    }

    uint64_t DriverHashGLES()
    {
        uint64_t hash = 14695981039346656037ull;
        for (gl::DriverQuery query : { gl::kDriverQueryVendor, gl::kDriverQueryRenderer, gl::kDriverQueryVersion })
        {
            const char* text = gGL->GetDriverString(query);
            // The terminating zero is hashed too, which keeps the strings apart: "AB" then "C"
            // differs from "A" then "BC". A null string is left out.
            if (text != nullptr)
                hash = HashBytesGLES(hash, text, std::strlen(text) + 1);
        }
        return hash;
    }

    std::string TrimGLES(const std::string& text)
    {
        const char* kSet = " \n\t";
        const size_t first = text.find_first_not_of(kSet);
        // Text of nothing but blanks becomes empty, which CompileProgram takes as an absent
        // optional stage.
        if (first == std::string::npos)
            return std::string();
        const size_t last = text.find_last_not_of(kSet);
        return text.substr(first, last - first + 1);
    }

    // Counts matches that do not overlap: "aa" occurs twice in "aaaa". The word must not be empty,
    // since the search moves on by its length.
    int CountOccurrencesGLES(const std::string& text, const char* word)
    {
        int count = 0;
        const size_t length = std::strlen(word);
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + length))
            ++count;
        return count;
    }

    bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

    // Has to run before the program is linked, because glBindAttribLocation takes effect at the
    // next link. Names are found by plain substring search, so a name inside a comment counts as
    // used. Besides setting locations it records in channels which mesh channel feeds which vertex
    // component.
    bool BindVProgAttrbutes(const std::string& source, ChannelAssigns& channels, uint32_t program)
    {
        ApiGLES& api = *gGL;
        const int maxAttributes = gGraphicsCaps.gles.maxAttributes;
        for (const VertexAttributeGLES& row : g_GLSLESAttributes)
        {
            for (const char* name : { row.name, row.alternateName })
            {
                if (!Contains(source, name))
                    continue;
                // Locations count from zero: with 8 attributes TexCoord4 at location 7 still fits,
                // while TexCoord5 at 8 fails the whole program.
                if (row.location >= maxAttributes)
                {
                    ErrorString("Shader uses too many vertex attributes for this platform");
                    return false;
                }
                // The unused row has no location to bind.
                if (row.location < 0)
                    continue;
                api.fn.glBindAttribLocation(program, static_cast<GLuint>(row.location), name);
                const int channel = GetShaderChannelFromName(row.channelName);
                // A name that maps to no channel keeps its location but gets no mesh data
                // assigned.
                if (channel >= 0)
                    channels.Bind(static_cast<ShaderChannel>(channel), static_cast<VertexComponent>(row.component));
            }
        }
        // A single mention is not enough; a text that declares the input and reads it once reaches
        // two. The position then goes to location 0, the same place the vertex row uses.
        if (CountOccurrencesGLES(source, "INTERNALTESSPOS") >= 2)
        {
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            api.fn.glBindAttribLocation(program, 0, Contains(source, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0" : "_glesInternalTessPos");
        }
        if (CountOccurrencesGLES(source, "TANGENT") >= 2)
        {
            // Tangents have no row of their own and take the first free component from 6 upwards.
            // The map is read after the table loop so that texture coordinates already hold
            // theirs: with TexCoord to TexCoord2 in use (components 4 to 6), the tangent gets
            // component 7 at location 6.
            const uint32_t used = channels.GetTargetMap();
            for (int component = 6; component <= 26; ++component)
            {
                if (used & (1u << component))
                    continue;
                // The location vertex input gives this component; one the device lacks binds nothing.
                if (component - 1 < maxAttributes)
                {
                    channels.Bind(kShaderChannelTangent, static_cast<VertexComponent>(component));
                    api.fn.glBindAttribLocation(program, static_cast<GLuint>(component - 1),
                                                Contains(source, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT");
                }
                // Stops at the first free component even when the device lacks its location, as
                // later ones lie higher still.
                break;
            }
        }
        return true;
    }
}

// ---------------------------------------------------------------------------
// Text handling

namespace gles
{
void SplitProgramStagesGLES(const std::string& source, std::string (&stages)[5])
{
    // Taken out in this order; each step works on what the previous one left.
    const char* const kDefines[5] = { "VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL" };
    std::string blocks[5];
    // What remains after all five blocks are cut out is the text common to the stages, so no stage
    // can be assembled before the loop ends.
    std::string rest = source;
    for (int i = 0; i < 5; ++i)
    {
        std::string next;
        blocks[i] = glsl::ExtractDefineBlock(kDefines[i], rest, &next);
        rest.swap(next);
    }
    const std::string& common = rest;
    // The common text goes first because GLSL wants declarations before their use. Vertex and
    // fragment get it even when their own block is empty.
    stages[0] = TrimGLES(common + blocks[0]);
    stages[1] = TrimGLES(common + blocks[1]);
    // Optional stages shorter than three characters are no stage: they get no common part.
    stages[2] = TrimGLES(blocks[2].size() >= 3 ? common + blocks[2] : blocks[2]);
    // Blocks are cut with DOMAIN before HULL, but stages are handed on with hull before domain,
    // hence index 4 here and 3 below.
    stages[3] = TrimGLES(blocks[4].size() >= 3 ? common + blocks[4] : blocks[4]);
    stages[4] = TrimGLES(blocks[3].size() >= 3 ? common + blocks[3] : blocks[3]);
}

// Skips blanks and whole lines starting with '#' until something else begins. For "#version
// 100\nvoid main(){}" the result is 13, the offset of "void". A comment line ends the scan as
// well, and a text of directives alone gives its full size.
size_t FindDirectiveBodyGLES(const std::string& source)
{
    size_t at = 0;
    const size_t size = source.size();
    for (;;)
    {
        while (at < size && (source[at] == ' ' || source[at] == '\t' || source[at] == '\n' || source[at] == '\r'))
            ++at;
        if (at >= size || source[at] != '#')
            return at;
        // A directive on the last line, without a line end, leaves an empty body.
        while (at < size && source[at] != '\n' && source[at] != '\r')
            ++at;
    }
}

std::string InsertPrecisionGLES(const std::string& source, const char* precisionLine)
{
    // Null or empty means that no line is wanted, and the text comes back unchanged.
    if (precisionLine == nullptr || *precisionLine == '\0')
        return source;
    // The line cannot simply go in front, because GLSL requires #version to come before any
    // statement.
    const size_t body = FindDirectiveBodyGLES(source);
    std::string head = source.substr(0, body);
    // A last directive line without its line end still ends before the precision line.
    if (!head.empty() && head.back() != '\n' && head.back() != '\r' && head.find_first_not_of(" \t\n\r") != std::string::npos)
        head += '\n';
    // The precision line brings its own line end, so the body starts on a fresh line.
    return head + precisionLine + source.substr(body);
}

const char* PrecisionLineGLES(const std::string& source, bool fragmentStage, bool allowsNonES2Path)
{
    // The search is for this exact spelling; a statement spaced differently counts as absent.
    const bool high = Contains(source, "precision highp float");
    const bool medium = Contains(source, "precision mediump float");
    // GLSL ES 1.00 leaves highp optional in fragment shaders, whereas mediump is available
    // everywhere.
    const char* line = allowsNonES2Path ? "precision highp float;\n" : "precision mediump float;\n";
    if (fragmentStage)
        return high || medium ? line : "";
    return high && medium ? "" : line;
}

std::string AddVersionLineGLES(const std::string& source)
{
    // The directive is looked for in the whole text, not just at its start. CompileProgram calls
    // this before InsertPrecisionGLES, which then finds the new line and puts the precision after
    // it.
    return Contains(source, "#version") ? source : "#version 100\n" + source;
}

// Applies the same name search and location limit as BindVProgAttrbutes, but touches neither GL
// nor the channels. The unused row's -1 never reaches a limit of zero or more.
bool UsesTooManyAttributesGLES(const std::string& vertexSource, int maxAttributes)
{
    for (const VertexAttributeGLES& row : g_GLSLESAttributes)
        if ((Contains(vertexSource, row.name) || Contains(vertexSource, row.alternateName)) && row.location >= maxAttributes)
            return true;
    return false;
}

void UseGLSLProgram(DeviceStateGLES& state, uint32_t program, bool tessellation, int patchVertices)
{
    ApiGLES& api = *state.api;
    // Compared before the bind, while the previous program is still the current one. GL keeps
    // uniform values per program, so matrices set for the old program say nothing about the new
    // one.
    if (api.GetProgram() != program)
        state.transformDirtyFlags |= 1 | 2 | 4;
    api.BindProgram(program, tessellation);
    // The patch size is context state in GL, not part of the program, so it is set again on each
    // use. GL rejects a size of zero, which here means that none was read.
    if (tessellation && patchVertices > 0)
        api.SetPatchVertices(patchVertices);
}
}

// ---------------------------------------------------------------------------
// The program

GlslGpuProgramGLES::GlslGpuProgramGLES(const std::string& source, CreateGpuProgramOutput& output)
{
    m_ProgramType = 6;
    // An empty text leaves m_Program at 0, and ApplyGpuProgramGLES then does nothing.
    if (source.empty())
        return;
    // Assumed unsupported until the last line of the constructor, so that each early return leaves
    // the mark in place.
    m_NotSupported = true;
    if (!Create(source, output.CreateChannelAssigns()))
    {
        printf_console("Note: Creation of internal variant of shader '%s' failed.\n", ProgramNameGLES(output));
        return;
    }
    GpuProgramParameters& params = output.CreateParams();
    FillParams(m_Program, params, output.GetOutNames());
    // Built from the parameters FillParams has just reflected, so the two calls cannot change
    // places.
    m_UniformCache.Create(params, -1, -1);
    if (static_cast<int>(params.GetTextureParams().size()) > gGraphicsCaps.gles.maxTexImageUnits)
    {
        printf_console("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", ProgramNameGLES(output));
        return;
    }
    m_NotSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    // Without a GL API there are no names to delete, but the uniform cache is still released.
    if (gGL != nullptr)
    {
        for (uint32_t& shader : m_Shaders)
            gGL->DeleteShader(shader);
        if (m_Program != 0)
        {
            // GL keeps a deleted program alive while it is current, so it is unbound first.
            if (gGL->GetProgram() == m_Program)
                gGL->BindProgram(0, false);
            gGL->DeleteProgram(m_Program);
        }
    }
    m_UniformCache.Destroy();
}

bool GlslGpuProgramGLES::Create(const std::string& source, ChannelAssigns& channels)
{
    std::string stages[5];
    gles::SplitProgramStagesGLES(source, stages);
    // Hashes the whole text before any patching, together with the device level, since the same
    // text may compile differently at another level. It must be set before CompileProgram, where
    // it names the cache file and is checked against the header.
    m_SourceHash = HashProgramSourceGLES(source, gGL->GetDeviceLevel());
    return CompileProgram(stages, channels);
}

// Any failure returns false with m_Program untouched, and the caller compiles from source instead.
bool GlslGpuProgramGLES::TryBinary(ChannelAssigns& channels, const std::string& vertex)
{
    const std::string path = GetShaderCacheFileGLES(m_SourceHash);
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> data;
    // The size is found by seeking to the end. If a seek or the read fails, data stays or becomes
    // empty and the length check below turns it away.
    if (fseek(file, 0, SEEK_END) == 0)
    {
        const long size = ftell(file);
        if (size > 0 && fseek(file, 0, SEEK_SET) == 0)
        {
            data.resize(static_cast<size_t>(size));
            if (fread(data.data(), 1, data.size(), file) != data.size())
                data.clear();
        }
    }
    fclose(file);
    // A file too short, or made for another program or driver, is not given to GL.
    ShaderCacheHeaderGLES header;
    // A file holding just the header has no binary in it, so 24 bytes are refused and 25 are the
    // least that pass.
    if (data.size() <= sizeof(header))
        return false;
    std::memcpy(&header, data.data(), sizeof(header));
    // The driver strings are part of the check because a binary is only good for the driver that
    // made it, and an update may change the format.
    if (std::memcmp(header.magic, kShaderCacheMagicGLES, 4) != 0 || header.sourceHash != m_SourceHash || header.driverHash != DriverHashGLES())
        return false;

    ApiGLES& api = *gGL;
    uint32_t program = api.CreateProgram();
    // Needed for channels above all: the mesh channel assignments are not in the file and have to
    // be worked out from the vertex text again.
    if (!BindVProgAttrbutes(vertex, channels, program))
    {
        api.DeleteProgram(program);
        return false;
    }
    // Takes the place of compile and link. The driver may still refuse the bytes, which shows in
    // the link status.
    api.fn.glProgramBinary(program, header.format, data.data() + sizeof(header), static_cast<GLsizei>(data.size() - sizeof(header)));
    GLint status = 0;
    api.fn.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 0)
    {
        api.DeleteProgram(program);
        return false;
    }
    m_Program = program;
    return true;
}

// Failure here is silent: no file is written and a later run compiles again.
void GlslGpuProgramGLES::StoreBinary()
{
    ApiGLES& api = *gGL;
    GLint length = 0;
    api.fn.glGetProgramiv(m_Program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return;
    std::vector<uint8_t> data(sizeof(ShaderCacheHeaderGLES) + static_cast<size_t>(length));
    ShaderCacheHeaderGLES header;
    std::memcpy(header.magic, kShaderCacheMagicGLES, 4);
    GLenum format = 0;
    GLsizei written = 0;
    // The binary is written behind the space kept for the header. The header itself is copied in
    // later, once the format is known.
    api.fn.glGetProgramBinary(m_Program, length, &written, &format, data.data() + sizeof(header));
    if (written <= 0)
        return;
    header.format = format;
    header.sourceHash = m_SourceHash;
    header.driverHash = DriverHashGLES();
    std::memcpy(data.data(), &header, sizeof(header));
    const std::string path = GetShaderCacheFileGLES(m_SourceHash);
    if (FILE* file = fopen(path.c_str(), "wb"))
    {
        // Uses the count actually written, not the reported capacity: with a length of 1000 and
        // 900 written, the file has 924 bytes.
        fwrite(data.data(), 1, sizeof(header) + static_cast<size_t>(written), file);
        fclose(file);
    }
}

bool GlslGpuProgramGLES::CompileProgram(const std::string (&stages)[5], ChannelAssigns& channels)
{
    ApiGLES& api = *gGL;
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    // Support, a folder and the GL entry point are all required; the same flag later decides
    // whether a fresh link is stored.
    const bool cache = caps.hasBinaryShaders && g_ShaderCachePathGLES != nullptr && api.fn.glProgramBinary != nullptr;
    m_FromBinary = cache && TryBinary(channels, stages[0]);
    if (!m_FromBinary)
    {
        std::string vertex = stages[0];
        std::string fragment = stages[1];
        // Comes before any precision line is inserted, so that #version stays the first directive.
        if (caps.featureLevel >= 1 && caps.featureLevel <= 5)
        {
            vertex = gles::AddVersionLineGLES(vertex);
            fragment = gles::AddVersionLineGLES(fragment);
        }
        if (caps.maxVertexTextureUnits == 0 && (Contains(vertex, "texture2D") || Contains(vertex, "tex2D")))
        {
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
            return false;
        }
        // Stored in the member before the check, so the destructor still reaches the name if
        // compiling fails.
        m_Shaders[kStageVertex] = api.CreateShader(gl::kVertexShaderStage, vertex.c_str());
        if (!api.CheckShader(m_Shaders[kStageVertex]))
            return false;
        if (api.GetDeviceLevel() == 1)
            fragment = gles::InsertPrecisionGLES(fragment, gles::PrecisionLineGLES(fragment, true, caps.allowsNonES2Path));
        m_Shaders[kStageFragment] = api.CreateShader(gl::kFragmentShaderStage, fragment.c_str());
        if (!api.CheckShader(m_Shaders[kStageFragment]))
            return false;
        // The entries refer to the stage strings without copying them; they live no longer than
        // this call.
        const struct { int slot; gl::ShaderStage stage; const std::string& source; } optional[3] = {
            { kStageGeometry, gl::kGeometryShaderStage, stages[2] },
            { kStageHull, gl::kControlShaderStage, stages[3] },
            { kStageDomain, gl::kEvalShaderStage, stages[4] },
        };
        for (const auto& o : optional)
        {
            if (o.source.empty())
                continue;
            const std::string text = gles::InsertPrecisionGLES(o.source, gles::PrecisionLineGLES(o.source, false, caps.allowsNonES2Path));
            m_Shaders[o.slot] = api.CreateShader(o.stage, text.c_str());
            if (!api.CheckShader(m_Shaders[o.slot]))
                return false;
        }
        // An invalid name is passed on as 0, the value that slots of absent stages also have.
        auto named = [this](int slot) { return m_Shaders[slot] == kGLInvalidName ? 0u : m_Shaders[slot]; };
        // The arguments follow pipeline order, with hull and domain before geometry, unlike the
        // stages array.
        m_Program = api.CreateGraphicsProgram(named(kStageVertex), named(kStageHull), named(kStageDomain), named(kStageGeometry),
                                              named(kStageFragment));
        // Sits between creating and linking so that the locations are part of the link.
        if (!BindVProgAttrbutes(vertex, channels, m_Program))
        {
            api.DeleteProgram(m_Program);
            // Cleared so that the destructor does not delete the same name again.
            m_Program = 0;
            return false;
        }
        api.LinkProgram(m_Program);
        if (!api.CheckProgram(m_Program))
        {
            m_Program = 0;
            return false;
        }
        if (cache)
            StoreBinary();
    }
    // Set from the stage texts and not from shader objects, because a program loaded from a binary
    // has none.
    m_HasStage[kStageVertex] = m_HasStage[kStageFragment] = true;
    m_HasStage[kStageGeometry] = !stages[2].empty();
    m_HasStage[kStageHull] = !stages[3].empty();
    m_HasStage[kStageDomain] = !stages[4].empty();
    // GL answers this query only for a linked program that has a control shader; the geometry
    // query below has the same condition.
    if (m_HasStage[kStageHull])
        api.fn.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_PatchVertices);
    if (m_HasStage[kStageGeometry])
        api.fn.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &m_GeometryInputType);
    return true;
}

void GlslGpuProgramGLES::FillParams(uint32_t program, GpuProgramParameters& params, PropertyNamesSet* outNames)
{
    if (program == 0)
        return;
    gles::UseGLSLProgram(*g_DeviceStateGLES, program, HasTessellation(), m_PatchVertices);
    // The parameters may already hold constant buffers, and just the added ones are reported: with
    // 2 before and 5 after, those are indices 2, 3 and 4.
    const size_t before = params.GetConstantBuffers().size();
    FillParamsBaseGLES(program, params, outNames, true);
    GfxDevice& device = GetRealGfxDevice();
    for (size_t i = before; i < params.GetConstantBuffers().size(); ++i)
        device.SetConstantBufferInfo(params.GetConstantBuffers()[i].m_Name.index, params.GetConstantBuffers()[i].m_Size);
    params.MakeReady();
}

void GlslGpuProgramGLES::ApplyGpuProgramGLES(GpuProgramParameters& params, const uint8_t* buffer)
{
    if (m_Program == 0)
        return;
    gles::UseGLSLProgram(*g_DeviceStateGLES, m_Program, HasTessellation(), m_PatchVertices);
    const uint8_t* cursor = buffer;
    // Uniform values come first in the buffer; the cursor is passed by address so that it can be
    // moved past them. With a null buffer no textures or buffers are set.
    ApplyValuesBaseGLES(m_UniformCache, params, nullptr, cursor != nullptr ? &cursor : nullptr);
    if (cursor == nullptr)
        return;
    GfxDevice& device = GetRealGfxDevice();
    for (const GpuProgramParameters::TextureParameter& param : params.GetTextureParams())
    {
        int64_t id = 0;
        float bias = 0.0f;
        uint32_t dimension = 0;
        // Each record has the id in bytes 0 to 7, the bias in 8 to 11 and the dimension in 12 to
        // 15. Copying avoids relying on the alignment of the stream.
        std::memcpy(&id, cursor, sizeof(id));
        std::memcpy(&bias, cursor + 8, sizeof(bias));
        std::memcpy(&dimension, cursor + 12, sizeof(dimension));
        // Only the low four bits carry the dimension: 0x12 gives 2.
        device.SetTexture(kShaderFragment, param.m_Index, param.m_Index, TextureID(id), static_cast<TextureDimension>(dimension & 0xF), bias);
        cursor += GpuProgramParameters::kTextureValueSize;
    }
    GfxDeviceGLES& glesDevice = static_cast<GfxDeviceGLES&>(device);
    for (const GpuProgramParameters::BufferParameter& param : params.GetBufferParams())
    {
        int64_t id = 0;
        std::memcpy(&id, cursor, sizeof(id));
        if (id != 0)
            glesDevice.SetComputeBuffer(ComputeBufferID(id), param.m_Index, param.m_Value, false, false, false);
        // Advances for an id of 0 too, or the following records would be read from the wrong
        // place.
        cursor += GpuProgramParameters::kBufferValueSize;
    }
}

GpuProgram* CreateGlslGpuProgramGLES(const std::string& source, CreateGpuProgramOutput& output)
{
    // Returns an object even if the program could not be built; such a one is marked as not
    // supported.
    return ORLIM_NEW(GlslGpuProgramGLES, kMemShader)(source, output);
}

// ---------------------------------------------------------------------------
// Binary cache

uint64_t HashProgramSourceGLES(const std::string& source, int level)
{
    uint64_t hash = HashBytesGLES(14695981039346656037ull, &level, sizeof(level));
    return HashBytesGLES(hash, source.data(), source.size());
}

const char* GetShaderCachePathGLES() { return g_ShaderCachePathGLES; }

std::string GetShaderCacheFileGLES(uint64_t sourceHash)
{
    char name[32];
    // Sixteen padded hex digits and ".bin" make 20 characters, well within the array. Without a
    // folder the bare name is returned.
    snprintf(name, sizeof(name), "%016llx.bin", static_cast<unsigned long long>(sourceHash));
    return std::string(g_ShaderCachePathGLES != nullptr ? g_ShaderCachePathGLES : "") + name;
}

bool InitBinaryShadersSupportGLES() { return gGL != nullptr && InitBinaryShadersSupportGLES(*gGL); }

bool InitBinaryShadersSupportGLES(ApiGLES& api)
{
    // On a true result the cache folder path has been set; each refusal returns before the path is
    // touched.
    const char* renderer = api.GetDriverString(gl::kDriverQueryRenderer);
    if (renderer != nullptr && std::strstr(renderer, "Immersion") != nullptr)
        return false;
    if (gGraphicsCaps.gles.isVivante || api.fn.glGetProgramBinary == nullptr || api.fn.glProgramBinary == nullptr)
        return false;
    GLint formats = 0;
    // A driver can offer the entry points and still report no formats, in which case it cannot
    // hand out binaries.
    api.fn.glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats < 1)
        return false;
    // Without a cache folder of the game's there is nowhere to keep binaries.
    const std::string base = GetTemporaryCachePathApplicationSpecific();
    if (base.empty())
        return false;
    const std::string path = base + "/OrlimShaderCache/";
    // A repeated call replaces the path, and the old string goes back under the label it was
    // allocated with.
    if (g_ShaderCachePathGLES != nullptr)
        ORLIM_FREE(kMemGfxDevice, g_ShaderCachePathGLES);
    g_ShaderCachePathGLES = static_cast<char*>(ORLIM_MALLOC(kMemGfxDevice, path.size() + 1));
    std::memcpy(g_ShaderCachePathGLES, path.c_str(), path.size() + 1);
    // The error_code overloads report failure without throwing. If the folder cannot be made,
    // opening cache files fails later and programs are compiled as usual.
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        std::filesystem::create_directories(path, error);
    return true;
}

void ClearShaderCacheGLES()
{
    if (g_ShaderCachePathGLES == nullptr)
        return;
    std::error_code error;
    std::filesystem::remove_all(g_ShaderCachePathGLES, error);
    // The folder is made again at once because StoreBinary does not create it; the path stays set
    // and the cache stays on.
    std::filesystem::create_directories(g_ShaderCachePathGLES, error);
}
