#pragma once

// Makes 2D textures from plain pixel bytes, the way an importer would leave them, and
// puts them into a data folder as shared assets.
//
//     DataFolderWriter writer(folder);
//     TextureDescription checker;
//     checker.width = checker.height = 8; checker.pixels = {...};
//     Texture2D& texture = TextureWriter(writer, 0).AddTexture(checker);
//     writer.Write();

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Graphics/TextureFormat.h"

class DataFolderWriter;
class Texture2D;

struct TextureDescription
{
    std::string name = "Texture";
    int width = 0;
    int height = 0;
    TextureFormat format = kTexFormatRGBA32;
    int imageCount = 1;
    // With a chain, levels 1.. are built from level 0 unless the pixels hold them all (a
    // compressed chain keeps its preset bytes there).
    bool mipMap = false;
    // Level 0 of every image, or whole chains; empty leaves the preset bytes.
    std::vector<uint8_t> pixels;
    bool readable = true;
    int filterMode = 1;
    int wrapMode = 0;
    int aniso = 1;
    float mipBias = 0.0f;
    int usageMode = 0;
    int colorSpace = 0;
};

// A registered texture built from the description; in no file yet. Null when the
// description cannot make a texture.
Texture2D* CreateTextureFromDescription(const TextureDescription& description);

class TextureWriter
{
public:
    TextureWriter(DataFolderWriter& writer, int sceneIndex) : m_Writer(writer), m_SceneIndex(sceneIndex) {}
    // Into the scene's shared assets; the writer owns it.
    Texture2D* AddTexture(const TextureDescription& description);

private:
    DataFolderWriter& m_Writer;
    int m_SceneIndex;
};
