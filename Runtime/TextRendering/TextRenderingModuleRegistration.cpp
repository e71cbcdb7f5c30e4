// Registration of the TextRendering module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

// The context is not used; each class registers through its own free function.
void RegisterModuleClasses_TextRendering(ClassRegistrationContext&)
{
    RegisterClass_Font();
    RegisterClass_GUIText();
    RegisterClass_TextMesh();
}

void InitializeModule_TextRendering()
{
    // The returned pointer can be dropped, because the call also publishes it through
    // SetITextRendering.
    InitializeTextRenderingModule();
}

void CleanupModule_TextRendering()
{
    CleanupTextRenderingModule();
}
