#pragma once

// Errors and warnings of one shader, each with its line, filled by every stage of
// parsing and building. Equal records are stored once; errors sort before warnings.

#include <set>
#include <string>

class ShaderErrors
{
public:
    struct ShaderError
    {
        std::string message;
        std::string messageDetails;
        std::string file;
        int platform = -1;
        int line = 0;
        bool warning = false;
        bool programError = false;

        bool operator<(const ShaderError& o) const;
    };
    typedef std::set<ShaderError> ErrorContainer;

    void AddShaderError(const std::string& message, int line, bool warning, bool programError = false);
    void ClearNonProgramErrors();
    bool HasErrors() const;
    void Clear() { m_Errors.clear(); }
    void LogErrors(const char* shaderName, const char* file, const void* context, int instanceID) const;

    const ErrorContainer& GetErrors() const { return m_Errors; }

private:
    ErrorContainer m_Errors;
};
