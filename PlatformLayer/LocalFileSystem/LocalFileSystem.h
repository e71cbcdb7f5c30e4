#pragma once

// The local-disk handler of this platform, created and destroyed with the root
// of the virtual file system.

class LocalFileSystemHandler;

LocalFileSystemHandler* CreatePlatformLocalFileSystem();
void DestroyPlatformLocalFileSystem(LocalFileSystemHandler* handler);
