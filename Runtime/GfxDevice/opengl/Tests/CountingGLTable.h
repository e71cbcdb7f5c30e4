#pragma once

// A GL table whose every entry only records its call (name and first integer
// argument) and answers zero, so that tests see exactly which GL calls the device
// makes. Entries may be replaced by fakes that answer queries.

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>
#include "Runtime/GfxDevice/opengl/GLFunctions.h"

namespace counting_gl
{
enum Slot
{
#define ORLIM_GL_SLOT_ENUM(name, symbol) kSlot##name,
    ORLIM_GL_LINKED_FUNCTIONS(ORLIM_GL_SLOT_ENUM) ORLIM_GL_LOOKED_UP_FUNCTIONS(ORLIM_GL_SLOT_ENUM)
#undef ORLIM_GL_SLOT_ENUM
    kSlotCount
};

inline const char* const kSlotNames[kSlotCount] = {
#define ORLIM_GL_SLOT_NAME(name, symbol) #name,
    ORLIM_GL_LINKED_FUNCTIONS(ORLIM_GL_SLOT_NAME) ORLIM_GL_LOOKED_UP_FUNCTIONS(ORLIM_GL_SLOT_NAME)
#undef ORLIM_GL_SLOT_NAME
};

inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// "Enable 3042": the name, and the first argument when it is an integer.
inline std::string Call(const char* name, long long first) { return std::string(name) + " " + std::to_string(first); }

template<int S, class F> struct Recorder;
template<int S, class R, class... A>
struct Recorder<S, R (GLAPIENTRY*)(A...)>
{
    static R GLAPIENTRY Record(A... args)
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

inline GLFunctions MakeTable()
{
    GLFunctions table;
#define ORLIM_GL_SLOT_FILL(name, symbol) table.name = &Recorder<kSlot##name, decltype(table.name)>::Record;
    ORLIM_GL_LINKED_FUNCTIONS(ORLIM_GL_SLOT_FILL) ORLIM_GL_LOOKED_UP_FUNCTIONS(ORLIM_GL_SLOT_FILL)
#undef ORLIM_GL_SLOT_FILL
    return table;
}

// Installs a counting table for its lifetime.
class Scope
{
public:
    Scope() : m_Table(MakeTable()), m_Previous(SetGLFunctions(&m_Table)) { Calls().clear(); }
    ~Scope() { SetGLFunctions(m_Previous); }
    GLFunctions& Table() { return m_Table; }

private:
    GLFunctions m_Table;
    GLFunctions* m_Previous;
};
}
