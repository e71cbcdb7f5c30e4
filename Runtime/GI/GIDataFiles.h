#pragma once

// A scene's precomputed GI data: one file per kit object or engine image, named by the
// hash of its system, probe set or cube map, at <folder>/hh/<32 hex digits>.<ext>, the
// kit's solver-specific kinds with a platform postfix ("rsc.sse"). Scenes inside a
// bundle keep their data in the bundle's "Lightmaps" folder as well.

#include <string>
#include "PlatformLayer/Enlighten/Enlighten.h"
#include "Runtime/Utilities/Hash128.h"

class FileAccessor;
class ChartMask;
struct RadiosityNormalTexture;

std::string GetRelativeHashFilePath(const Hash128& hash, const std::string& extension);
// "sse" for -1, the solver this player runs.
std::string GetCurrentPlatformExtension(int solverType);
std::string GetEnlightenPlatformPostfix(Enlighten::eSolverType solverType);
int GetSolverTypeForBuildTarget(int buildTarget);
Hash128 CreateHashVariant(const std::string& text, const Hash128& hash);

// Opens folder/relative for reading, in a bundle also its "Lightmaps" twin; logs
// "Failed opening GI file" with the relative path when neither opens.
bool OpenFileForReading(FileAccessor& accessor, const std::string& folder, const std::string& relativePath);

// One object from a stream; null when it does not parse. Instances for every kind above.
template<class T> T* LoadStream(Geo::IGeoStream& stream);
// Frees what LoadStream made.
template<class T> void ReleaseGIData(T* data);

// The kinds the data files hold, with their extensions.
template<class T> struct GIDataKind;
#define ORLIM_GI_DATA_KIND(Type, Ext, SolverSpecific)                                                  \
    template<> struct GIDataKind<Type> { static const char* Extension() { return Ext; } enum { kSolverSpecific = SolverSpecific }; }; \
    template<> Type* LoadStream<Type>(Geo::IGeoStream& stream);                                           \
    template<> void ReleaseGIData<Type>(Type* data);
ORLIM_GI_DATA_KIND(Enlighten::InputWorkspace, "iws", 1)
ORLIM_GI_DATA_KIND(Enlighten::PrecomputedVisibilityData, "vis", 0)
ORLIM_GI_DATA_KIND(Enlighten::RadSystemCore, "rsc", 1)
ORLIM_GI_DATA_KIND(Enlighten::TextureAlbedoWorkspaceMaterialData, "taw", 0)
ORLIM_GI_DATA_KIND(RadiosityNormalTexture, "rnt", 0)
ORLIM_GI_DATA_KIND(ChartMask, "ecm", 0)
ORLIM_GI_DATA_KIND(Enlighten::RadProbeSetCore, "rpc", 1)
ORLIM_GI_DATA_KIND(Enlighten::RadCubeMapCore, "rcc", 1)
#undef ORLIM_GI_DATA_KIND

// The postfix of a solver-specific kit object: the solver its header records, "ref"
// without an object.
template<class T>
std::string GetPlatformSpecificExtension(const T* object)
{
    static_assert(GIDataKind<T>::kSolverSpecific, "only the solver-specific kinds carry a postfix");
    return object ? GetEnlightenPlatformPostfix(Enlighten::eSolverType(Enlighten::GetObjectSolverType(object))) : std::string("ref");
}

// Moves a data file through the engine's file system.
bool MoveFile(const std::string& from, const std::string& to);

// The file's extension for the solver: "rsc.sse" for a system core.
template<class T>
std::string GetHashedDataExtension(int solverType)
{
    std::string extension = GIDataKind<T>::Extension();
    if (GIDataKind<T>::kSolverSpecific)
        extension += "." + GetCurrentPlatformExtension(solverType);
    return extension;
}

// Reads the kind's file for hash; false with the error logged when it is missing or
// does not parse (*out is then untouched, or null after a failed parse).
template<class T> bool ReadHashedData(T** out, const std::string& folder, const Hash128& hash, int solverType);

// The visibility file: int32 length, then that many bytes; longer blocks are refused.
enum { kMaxVisibilityDataSize = 16 << 20 };
