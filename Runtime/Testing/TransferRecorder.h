#pragma once

// Records the field names and values a Transfer function visits, in order.

#include <cstdint>
#include <string>
#include <vector>

struct TransferRecorder
{
    std::vector<std::string> names;
    std::vector<uint64_t> values;

    template<class T>
    void Transfer(T& value, const char* name)
    {
        names.push_back(name);
        values.push_back(static_cast<uint64_t>(value));
    }
};
