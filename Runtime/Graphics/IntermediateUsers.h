#pragma once

// The one-frame draw requests that draw an asset (a mesh or a sprite): the asset tells
// them when it goes away, so a pending request never reads a freed asset.

#include "Runtime/Utilities/LinkedList.h"

// Any integer: a notice no user knows is passed by and ignored.
enum IntermediateNotify : int
{
    kImNotifyAssetDeleted = 0,
    kImNotifyBoundsChanged = 1,
};

// A request that draws an asset, as the asset sees it: the two notices it answers.
class IntermediateUser
{
public:
    // The asset is going away: the request stays, drawing nothing.
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetBoundsChanged() = 0;

protected:
    ~IntermediateUser() = default;
};

class IntermediateUsers
{
public:
    typedef ListNode<IntermediateUser> Node;

    ~IntermediateUsers() { m_Users.clear(); }

    void AddUser(Node& node) { m_Users.push_front(node); }
    // Members in list order; each may leave the list while it handles the notice.
    void Notify(IntermediateNotify notify);
    void Clear() { m_Users.clear(); }
    bool IsEmpty() const { return m_Users.empty(); }
    size_t GetUserCount() const { return m_Users.size(); }

private:
    List<IntermediateUser> m_Users;
};
