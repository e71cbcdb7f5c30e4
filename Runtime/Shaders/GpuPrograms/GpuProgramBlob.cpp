/*
 * Decodes a program blob from front to back into a new ParserSubProgram. The format has no
 * offsets, so every field must be read in its stored order, even those that are not used: header,
 * keywords, code, channel bindings, parameter blocks, then resources. All reads go through one
 * BlobReader whose failure flag stays set, which lets the loops test it once per round instead of
 * after each word. LoadGpuProgramFromData owns the program while it is filled and discards it if
 * any stage fails.
 */
#include "Runtime/Shaders/GpuPrograms/GpuProgramBlob.h"

#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"

namespace
{
    enum { kResourceTexture = 0, kResourceConstantBuffer = 1, kResourceBuffer = 2 };

    // Reads words and strings, never past the end; the first violation sticks.
    class BlobReader
    {
    public:
        BlobReader(const uint8_t* begin, const uint8_t* end) : m_Pos(begin), m_End(end) {}

        bool Failed() const { return m_Failed; }

        uint32_t Word()
        {
            // Compares the bytes left instead of advancing the pointer first, so no address past
            // the end is formed. After a failure each read gives 0, so a count read then makes its
            // loop run zero times.
            if (m_Failed || m_End - m_Pos < 4)
            {
                m_Failed = true;
                return 0;
            }
            // Assembled byte by byte, so neither host byte order nor alignment matters: 2A 01 00
            // 00 gives 0x12A, or 298.
            const uint32_t value = uint32_t(m_Pos[0]) | uint32_t(m_Pos[1]) << 8 | uint32_t(m_Pos[2]) << 16 | uint32_t(m_Pos[3]) << 24;
            m_Pos += 4;
            return value;
        }

        std::string String()
        {
            const uint32_t length = Word();
            // The flag needs its own test, as a failed length reads as 0 and would pass for an
            // empty string. Widening to 64 bits keeps a huge length from wrapping in the
            // comparison.
            if (m_Failed || static_cast<uint64_t>(m_End - m_Pos) < length)
            {
                m_Failed = true;
                return std::string();
            }
            std::string text(reinterpret_cast<const char*>(m_Pos), length);
            // Advances by the exact length with no padding, so the next word may start at any
            // address.
            m_Pos += length;
            return text;
        }

    private:
        const uint8_t* m_Pos;
        const uint8_t* m_End;
        bool m_Failed = false;
    };

    bool ReadParameterBlocks(BlobReader& reader, Techne::ParserSubProgram& program)
    {
        const uint32_t blockCount = reader.Word();
        for (uint32_t block = 0; block < blockCount && !reader.Failed(); ++block)
        {
            const std::string name = reader.String();
            const uint32_t size = reader.Word();
            // The first block's name and size are read but declare no constant buffer. The Add
            // calls below name no buffer, so call order is all that links a parameter to the block
            // declared before it.
            if (block > 0 && !reader.Failed())
                program.SetConstBuffer(name, static_cast<int>(size));
            const uint32_t count = reader.Word();
            for (uint32_t i = 0; i < count && !reader.Failed(); ++i)
            {
                const std::string paramName = reader.String();
                const uint32_t type = reader.Word();
                const uint32_t rows = reader.Word();
                const uint32_t columns = reader.Word();
                const uint32_t kind = reader.Word();
                // Unused, but it must be consumed so that the next word read is the index.
                reader.Word();
                const uint32_t index = reader.Word();
                // Stops before zeros from a failed read are recorded as a parameter.
                if (reader.Failed())
                    break;
                // A vector passes on its column count and any other kind its row count; the
                // remaining dimension is dropped.
                if (kind == 0)
                    program.AddVectorParam(static_cast<int>(type), static_cast<int>(index), static_cast<int>(columns), paramName);
                else
                    program.AddMatrixParam(static_cast<int>(type), static_cast<int>(index), paramName, static_cast<int>(rows));
            }
        }
        return !reader.Failed();
    }

    bool ReadResources(BlobReader& reader, Techne::ParserSubProgram& program)
    {
        const uint32_t count = reader.Word();
        for (uint32_t i = 0; i < count && !reader.Failed(); ++i)
        {
            const std::string name = reader.String();
            const uint32_t kind = reader.Word();
            const uint32_t index = reader.Word();
            const uint32_t extra = reader.Word();
            if (reader.Failed())
                break;
            // The whole record has been read by now, so an unknown kind is skipped and the next
            // record still lines up.
            if (kind == kResourceTexture)
            {
                // The low byte and the upper 24 bits are separate values: 0x00000302 gives 2 and
                // sampler 3, while 0xFFFFFF02 gives 2 and sampler -1.
                const uint32_t sampler = extra >> 8;
                program.AddTextureParam(static_cast<int>(index), name, static_cast<int>(extra & 0xFF),
                                        sampler == 0xFFFFFF ? -1 : static_cast<int>(sampler));
            }
            else if (kind == kResourceConstantBuffer)
                program.BindCB(name, static_cast<int>(index));
            else if (kind == kResourceBuffer)
                program.AddBufferParam(static_cast<int>(index), name);
        }
        return !reader.Failed();
    }

    bool ReadBlob(BlobReader& reader, Techne::ParserSubProgram& program)
    {
        if (reader.Word() != kGpuProgramBlobMagic)
            return false;
        // These four words, the magic and the keyword count make up the 24 bytes that
        // LoadGpuProgramFromData requires up front.
        for (int i = 0; i < 4; ++i)
            reader.Word();
        const uint32_t keywordCount = reader.Word();
        program.keywords.Reset();
        for (uint32_t i = 0; i < keywordCount && !reader.Failed(); ++i)
        {
            const std::string keyword = reader.String();
            if (reader.Failed())
                break;
            const int index = keywords::Create(keyword.c_str());
            // A keyword that gets no index is left out, and the load goes on.
            if (index >= 0)
                program.keywords.Enable(index);
        }
        // The length prefix lets the code contain zero bytes.
        program.programCode = reader.String();
        const uint32_t channelMask = reader.Word();
        const uint32_t bindingCount = reader.Word();
        for (uint32_t i = 0; i < bindingCount && !reader.Failed(); ++i)
        {
            const uint32_t channel = reader.Word();
            const uint32_t component = reader.Word();
            if (!reader.Failed())
                program.channels.Bind(static_cast<int>(channel), static_cast<int>(component), false, nullptr);
        }
        // Combined with OR after the bindings, so the stored mask adds channels without clearing
        // those already set.
        program.channels.m_SourceMap |= channelMask;
        return !reader.Failed() && ReadParameterBlocks(reader, program) && ReadResources(reader, program);
    }
}

Techne::ParserSubProgram* LoadGpuProgramFromData(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin || end - begin < 24)
        return nullptr;
    Techne::ParserSubProgram* program = ORLIM_NEW(Techne::ParserSubProgram, kMemShader)();
    BlobReader reader(begin, end);
    // Fields are filled while reading, so a late failure leaves a half-filled program that has to
    // be dropped whole. Bytes left after the resources are not examined.
    if (!ReadBlob(reader, *program))
        ORLIM_DELETE(program, kMemShader);
    return program;
}
