#include "Runtime/Graphics/IntermediateUsers.h"

#include "Runtime/Camera/IntermediateRenderer.h"

void IntermediateUsers::Notify(IntermediateNotify notify)
{
    if (notify != kImNotifyAssetDeleted && notify != kImNotifyBoundsChanged)
        return;
    Node* node = m_Users.empty() ? nullptr : &m_Users.front();
    while (node != nullptr && !m_Users.IsHead(*node))
    {
        // Read the next node first: the user may unlink itself.
        Node* next = node->GetNext();
        IntermediateRenderer* renderer = node->GetData();
        if (notify == kImNotifyAssetDeleted)
            renderer->OnAssetDeleted();
        else
            renderer->OnAssetBoundsChanged();
        node = next;
    }
}
