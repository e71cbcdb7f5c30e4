#pragma once

// Turns the raw forms of an asset bundle (bytes, a web stream, a finished download,
// an uncompressed bundle file) into a loaded, registered bundle whose member files
// are open in the persistent manager. Every failure is logged and gives null.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Misc/AsyncOperation.h"

class ArchiveFileSystemStorage;
class AssetBundle;
class OrlimWebStream;

AssetBundle* ExtractAssetBundle(const uint8_t* bytes, uint32_t length, bool checkCompatibility);
AssetBundle* ExtractAssetBundle(OrlimWebStream* stream, const std::string& name, bool checkCompatibility);
AssetBundle* ExtractAssetBundle(const std::string& filePath);
AssetBundle* InitializeAssetBundle(const std::string& name, const std::string& firstMemberPath, ArchiveFileSystemStorage* archive, OrlimWebStream* stream, bool checkCompatibility);

bool TestAssetBundleCompatibility(AssetBundle& bundle, const std::string& name, std::string& error);
bool TestAssetBundleCompatibility(const std::string& memberPath, const std::string& name, std::string& error);
void UnloadAssetBundleFileStreams(const std::vector<std::string>& paths);

class AssetBundleCreateRequest : public PreloadManagerOperation
{
public:
    AssetBundleCreateRequest(const uint8_t* bytes, uint32_t length);
    ~AssetBundleCreateRequest() override;

    float GetProgress() override;
    void Perform() override;
    void IntegrateMainThread() override;

    int GetAssetBundleInstanceID() const { return m_AssetBundle.load(std::memory_order_acquire); }
    void DisableCompatibilityChecks() { m_CheckCompatibility = false; }
    OrlimWebStream* GetStream() const { return m_Stream; }

private:
    OrlimWebStream* m_Stream;
    std::atomic<int> m_AssetBundle;
    bool m_CheckCompatibility;
};
