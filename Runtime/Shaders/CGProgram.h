#pragma once

// A text asset that held the source of a program in older shader pipelines. It is
// stored and loaded exactly as a text asset; the program text is not serialized.

#include <string>
#include "Runtime/Scripting/TextAsset.h"

class CGProgram : public TextAsset
{
    ORLIM_DECLARE_OBJECT_CLASS(CGProgram, TextAsset, 109)
public:
    CGProgram(MemLabelId label, ObjectCreationMode mode);
    ~CGProgram() override;
    void ThreadedCleanup() {}

    void SetCGProgram(const std::string& text);
    const std::string& GetCGProgram() const { return m_CGProgram; }
    const std::string& GetScriptClassName() const override { return m_CGProgramName; }

private:
    std::string m_CGProgram;
    std::string m_CGProgramName;
};
