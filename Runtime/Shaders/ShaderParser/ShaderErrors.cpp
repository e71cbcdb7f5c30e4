/*
 * Keeps shader messages in an ordered set and writes them to the log. AddShaderError stores text,
 * line and flags; LogErrors walks the set in its sort order, so within one file messages come out
 * by rising line.
 */
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"

#include <cstdio>
#include <tuple>
#include "Runtime/Utilities/LogAssert.h"

bool ShaderErrors::ShaderError::operator<(const ShaderError& o) const
{
    // Neither programError nor messageDetails is compared, so of two records that differ just
    // there the first inserted stays.
    return std::tie(warning, file, line, platform, message) < std::tie(o.warning, o.file, o.line, o.platform, o.message);
}

void ShaderErrors::AddShaderError(const std::string& message, int line, bool warning, bool programError)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning;
    error.programError = programError;
    m_Errors.insert(error);
}

void ShaderErrors::ClearNonProgramErrors()
{
    for (ErrorContainer::iterator it = m_Errors.begin(); it != m_Errors.end();)
    {
        // erase returns the next iterator; advancing the erased one would be undefined.
        if (!it->programError)
            it = m_Errors.erase(it);
        else
            ++it;
    }
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
    {
        if (!error.warning)
            return true;
    }
    return false;
}

void ShaderErrors::LogErrors(const char* shaderName, const char* file, const void*, int instanceID) const
{
    for (const ShaderError& error : m_Errors)
    {
        std::string text = "Shader ";
        text += error.warning ? "warning" : "error";
        text += " in '";
        text += shaderName;
        text += "': ";
        text += error.message;
        if (error.line > 0)
        {
            char where[64];
            if (!error.file.empty())
            {
                text += " at ";
                text += error.file;
                std::snprintf(where, sizeof(where), "(%i)", error.line);
            }
            else
                std::snprintf(where, sizeof(where), " at line %i", error.line);
            text += where;
        }
        if (!error.messageDetails.empty())
        {
            text += "\n\n";
            text += error.messageDetails;
        }
        // A record without its own file is logged against the caller's.
        const char* logFile = error.file.empty() ? file : error.file.c_str();
        DebugStringToFile(text.c_str(), 0, logFile, error.line, error.warning ? 0x40084 : 0x40044, instanceID, instanceID);
    }
}
