#include "Runtime/GfxDevice/GLSLUtilities.h"

namespace
{
    bool IsDirectiveEnd(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // The "#endif" that closes a block whose body starts at from; npos when none does.
    size_t FindMatchingEndif(const std::string& source, size_t from)
    {
        int depth = 1;
        size_t position = from;
        for (;;)
        {
            const size_t endif = source.find("#endif", position);
            if (endif == std::string::npos)
                return std::string::npos;
            const size_t nestedIf = source.find("#if", position);
            if (nestedIf != std::string::npos && nestedIf < endif)
            {
                ++depth;
                position = nestedIf + 3;
                continue;
            }
            if (--depth == 0)
                return endif;
            position = endif + 6;
        }
    }
}

namespace glsl
{
std::string ExtractDefineBlock(const std::string& defineName, const std::string& source, std::string* outRemainderShader)
{
    const std::string marker = "#ifdef " + defineName;
    std::string result;
    if (outRemainderShader != nullptr)
        outRemainderShader->clear();

    bool foundBlock = false;
    size_t restStart = 0;
    size_t search = 0;
    for (;;)
    {
        const size_t start = source.find(marker, search);
        if (start == std::string::npos)
            break;
        const size_t bodyStart = start + marker.size();
        // A longer define that begins with this one is another define.
        if (bodyStart >= source.size() || !IsDirectiveEnd(source[bodyStart]))
        {
            search = start + 1;
            continue;
        }
        const size_t endif = FindMatchingEndif(source, bodyStart);
        if (endif == std::string::npos)
            break;
        result.append(source, bodyStart, endif - bodyStart);
        // A block may start right after the previous "#endif", inside its dropped character.
        if (outRemainderShader != nullptr && start > restStart)
            outRemainderShader->append(source, restStart, start - restStart);
        foundBlock = true;
        // The character after "#endif", normally its line break, goes with the block.
        restStart = endif + 7;
        search = endif + 1;
    }

    if (outRemainderShader != nullptr)
    {
        if (!foundBlock)
            *outRemainderShader = source;
        else if (restStart < source.size())
            outRemainderShader->append(source, restStart, std::string::npos);
    }
    return result;
}
}
