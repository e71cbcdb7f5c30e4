#pragma once

// A GL ES function table whose every slot records its call ("glBindTexture 3553": the
// name and the first integer argument) and answers zero, so a test sees exactly the
// GL calls the API layer makes. Slots may be replaced by fakes that answer queries.

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"

namespace recording_gles
{
enum Slot
{
#define ORLIM_RECORDING_GLES_ENUM(name) kSlot_##name,
    ORLIM_GLES_FUNCTIONS(ORLIM_RECORDING_GLES_ENUM)
#undef ORLIM_RECORDING_GLES_ENUM
    kSlotCount
};

inline const char* const kSlotNames[kSlotCount] = {
#define ORLIM_RECORDING_GLES_NAME(name) #name,
    ORLIM_GLES_FUNCTIONS(ORLIM_RECORDING_GLES_NAME)
#undef ORLIM_RECORDING_GLES_NAME
};

inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

template<int S, class F> struct Recorder;
template<int S, class R, class... A>
struct Recorder<S, R (GL_APIENTRY*)(A...)>
{
    static R GL_APIENTRY Record(A... args)
    {
        std::string entry = kSlotNames[S];
        if constexpr (sizeof...(A) > 0)
        {
            using First = std::tuple_element_t<0, std::tuple<A...>>;
            if constexpr (std::is_integral_v<First>)
                entry += " " + std::to_string(static_cast<long long>(std::get<0>(std::tuple<A...>(args...))));
        }
        Calls().push_back(entry);
        if constexpr (!std::is_void_v<R>)
            return R();
    }
};

inline void Fill(GLESFunctions& table)
{
#define ORLIM_RECORDING_GLES_FILL(name) table.name = &Recorder<kSlot_##name, decltype(table.name)>::Record;
    ORLIM_GLES_FUNCTIONS(ORLIM_RECORDING_GLES_FILL)
#undef ORLIM_RECORDING_GLES_FILL
}

inline size_t CountOf(const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& call : Calls())
        if (call.compare(0, prefix.size(), prefix) == 0 && (call.size() == prefix.size() || call[prefix.size()] == ' '))
            ++n;
    return n;
}
}
