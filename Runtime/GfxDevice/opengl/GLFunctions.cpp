#include "Runtime/GfxDevice/opengl/GLFunctions.h"

#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // OpenGL 1.1 is linked: those entries are there before any context exists, the
    // looked-up ones stay null until LoadGLFunctions.
    GLFunctions MakeLinkedFunctions()
    {
        GLFunctions functions = {};
#define ORLIM_GL_LINKED_LOAD(name, symbol) functions.name = &symbol;
        ORLIM_GL_LINKED_FUNCTIONS(ORLIM_GL_LINKED_LOAD)
#undef ORLIM_GL_LINKED_LOAD
        return functions;
    }

    GLFunctions s_ContextFunctions = MakeLinkedFunctions();
}

GLFunctions* g_GL = &s_ContextFunctions;

bool LoadGLFunctions()
{
    // Without a GLX display glewInit reports so after it has loaded the GL entry
    // points; an EGL context needs nothing more.
    const GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
    {
        printf_console("GL: could not load the OpenGL entry points: %s\n", reinterpret_cast<const char*>(glewGetErrorString(result)));
        return false;
    }
#define ORLIM_GL_LOOKED_UP_LOAD(name, symbol) s_ContextFunctions.name = symbol;
    ORLIM_GL_LOOKED_UP_FUNCTIONS(ORLIM_GL_LOOKED_UP_LOAD)
#undef ORLIM_GL_LOOKED_UP_LOAD
    return true;
}

GLFunctions* SetGLFunctions(GLFunctions* functions)
{
    GLFunctions* previous = g_GL;
    g_GL = functions != nullptr ? functions : &s_ContextFunctions;
    return previous;
}
