// Registration of the UI module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"

void RegisterModuleClasses_UI(ClassRegistrationContext&)
{
    RegisterClass_CanvasRenderer();
    RegisterClass_Canvas();
    RegisterClass_CanvasGroup();
}
