#pragma once

// Device programs and their creation from a program text. The text's prefix says
// which device and level can run it.

#include <string>

class GpuProgramParameters;
class ChannelAssigns;
struct PropertyNamesSet;

class GpuProgram
{
public:
    GpuProgram() : m_ProgramType(-1), m_NotSupported(false), m_Reserved(0) {}
    virtual ~GpuProgram() {}

    virtual void ApplyGpuProgram(const GpuProgramParameters& params, const unsigned char* buffer) = 0;
    virtual bool IsSupported() const { return !m_NotSupported; }

    int GetProgramType() const { return m_ProgramType; }
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported; }

protected:
    // The stage the program serves; a GLSL program serving vertex and fragment is 6.
    int m_ProgramType;
    bool m_NotSupported;
    int m_Reserved;
};

// What creating a program yields besides the program: its parameters and channel
// bindings (made on request), filled into the shader's set of property names.
class CreateGpuProgramOutput
{
public:
    CreateGpuProgramOutput() = default;
    ~CreateGpuProgramOutput();

    GpuProgramParameters& CreateParams();
    ChannelAssigns& CreateChannelAssigns();

    GpuProgramParameters* GetParams() const { return m_Params; }
    // Hands the reflected parameters to the caller, who then owns them.
    GpuProgramParameters* ReleaseParams()
    {
        GpuProgramParameters* params = m_Params;
        m_Params = nullptr;
        return params;
    }
    ChannelAssigns* GetChannelAssigns() const { return m_ChannelAssigns; }
    PropertyNamesSet* GetOutNames() const { return m_OutNames; }
    void SetOutNames(PropertyNamesSet* names) { m_OutNames = names; }
    const std::string* GetShaderName() const { return m_ShaderName; }
    void SetShaderName(const std::string* name) { m_ShaderName = name; }

private:
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    GpuProgramParameters* m_Params = nullptr;
    ChannelAssigns* m_ChannelAssigns = nullptr;
    PropertyNamesSet* m_OutNames = nullptr;
    const std::string* m_ShaderName = nullptr;
};

enum GpuProgramUsability
{
    kGpuProgramUsable = 0,
    kGpuProgramSkip = 1,
};

// Whether a program text can run on the current device.
GpuProgramUsability CheckGpuProgramUsable(const char* text);
// The device program for a text, or null (with a message for texts of no known kind).
GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output);

// The OpenGL devices' program classes, built from the text after its prefix. They are
// set when the devices are part of the player; without them no GL program is made.
typedef GpuProgram* (*GpuProgramFactory)(const std::string& source, CreateGpuProgramOutput& output);
void SetGpuProgramFactories(GpuProgramFactory legacyGL, GpuProgramFactory gles);
// Only the GL ES / GL core factory, leaving the legacy one as it is.
void SetGLESGpuProgramFactory(GpuProgramFactory gles);
