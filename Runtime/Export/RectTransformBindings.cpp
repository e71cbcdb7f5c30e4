// The rect transform's driven-property calls, which travel as a plain bit set; the
// other calls are forwarded from RectTransform.bindings.
#include "generated/common/modules/RectTransformBindings.h"

#include "Runtime/Export/GameObjectBindingHelpers.h"
#include "Runtime/Graphics/RectTransform.h"

int RectTransform_Get_Custom_PropDrivenProperties(ReadOnlyScriptingObjectOfType<UI::RectTransform> self)
{
    ORLIM_SELF_OR_RETURN(rect, self, 0)
    return static_cast<int>(rect->GetDrivenProperties());
}

void RectTransform_Set_Custom_PropDrivenProperties(ReadOnlyScriptingObjectOfType<UI::RectTransform> self, int value)
{
    ORLIM_SELF_OR_RETURN(rect, self)
    rect->SetDrivenProperties(static_cast<UI::RectTransform::DrivenProperties>(value));
}
