/*
 * Registers the class with the object system and keeps a program's text beside a name cut from
 * that same string, so the two members change together.
 */
#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Utilities/PathNameUtility.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(CGProgram, false)

CGProgram::CGProgram(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode)
{
}

CGProgram::~CGProgram() {}

void CGProgram::SetCGProgram(const std::string& text)
{
    m_CGProgram = text;
    m_CGProgramName = GetLastPathNameComponent(text);
}

void RegisterClass_CGProgram()
{
    RegisterInitializeClassCallback(CGProgram::GetClassIDStatic(), &CGProgram::RegisterClass, nullptr, nullptr, nullptr);
}
