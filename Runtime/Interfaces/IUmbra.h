#pragma once

// The occlusion culling module's services to the culling jobs.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IUmbra
{
public:
    virtual ~IUmbra() {}
};

IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* value);
