#pragma once

// Opening a URL in the user's default application: the player shell's, set before
// main; the layers below it see only this.

#include <string>

class IURLOpener
{
public:
    virtual ~IURLOpener() {}
    // Nothing is reported back; text that is no valid URL opens nothing.
    virtual void OpenURL(const std::string& url) = 0;
};

IURLOpener* GetIURLOpener();
void SetIURLOpener(IURLOpener* value);
