/*
 * Passes a deletion or bounds notice to the users on an asset's list, front to back. The walk ends
 * at the list's head node rather than at null.
 */
#include "Runtime/Graphics/IntermediateUsers.h"

void IntermediateUsers::Notify(IntermediateNotify notify)
{
    if (notify != kImNotifyAssetDeleted && notify != kImNotifyBoundsChanged)
        return;
    Node* node = m_Users.empty() ? nullptr : &m_Users.front();
    while (node != nullptr && !m_Users.IsHead(*node))
    {
        // Read the next node first: the user may unlink itself.
        Node* next = node->GetNext();
        IntermediateUser* user = node->GetData();
        if (notify == kImNotifyAssetDeleted)
            user->OnAssetDeleted();
        else
            user->OnAssetBoundsChanged();
        node = next;
    }
}
