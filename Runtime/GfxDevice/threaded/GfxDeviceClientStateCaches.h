#pragma once

// The client's state objects: one record per distinct description, for the client's
// lifetime. Two descriptions are one state exactly when all their bytes are equal.

#include <cstring>
#include <map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"

template<class State>
struct BytewiseLess
{
    bool operator()(const State& a, const State& b) const { return std::memcmp(&a, &b, sizeof(State)) < 0; }
};

template<class State, class Record>
using ClientStateMap = std::map<State, Record*, BytewiseLess<State>, LabelledAllocator<std::pair<const State, Record*>, kMemGfxThreadId> >;

struct ClientStateCaches
{
    ClientStateMap<GfxBlendState, ClientDeviceBlendState> blend;
    ClientStateMap<GfxDepthState, ClientDeviceDepthState> depth;
    ClientStateMap<GfxStencilState, ClientDeviceStencilState> stencil;
    ClientStateMap<GfxRasterState, ClientDeviceRasterState> raster;
};

// The cache of a description's kind.
inline auto& ClientStateMapOf(ClientStateCaches& caches, const GfxBlendState&) { return caches.blend; }
inline auto& ClientStateMapOf(ClientStateCaches& caches, const GfxDepthState&) { return caches.depth; }
inline auto& ClientStateMapOf(ClientStateCaches& caches, const GfxStencilState&) { return caches.stencil; }
inline auto& ClientStateMapOf(ClientStateCaches& caches, const GfxRasterState&) { return caches.raster; }

ClientStateCaches* CreateClientStateCaches();
void DestroyClientStateCaches(ClientStateCaches* caches);
