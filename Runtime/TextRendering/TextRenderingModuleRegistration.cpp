// Registration of the TextRendering module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_TextRendering(ClassRegistrationContext&)
{
    RegisterClass_TextMesh();
    RegisterClass_Font();
    RegisterClass_GUIText();
}
