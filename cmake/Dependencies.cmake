# External packages of the runtime's areas, all from Debian (scripts/install-deps). Each
# area links the packages it uses; the include folders are common (OrlimRuntimeCommon).

# OrlimGUID::Init: the system's UUID generator.
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
target_link_libraries(OrlimArea_foundation PUBLIC PkgConfig::UUID)

# ComputeMD5Hash and ComputeSHA1Hash, the device identifier, and the legacy network peer's
# secured connections (key agreement and sealed datagrams): OpenSSL's crypto library, opened
# when first used (Runtime/Utilities/CryptoLibrary): the runtime takes only its header.
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
target_include_directories(OrlimArea_foundation SYSTEM PUBLIC $<TARGET_PROPERTY:PkgConfig::LIBCRYPTO,INTERFACE_INCLUDE_DIRECTORIES>)

# The platform layers of windows, events, input devices and the clipboard.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(OrlimArea_platform PUBLIC PkgConfig::SDL2)
# The window manager's full-screen state of a window, which SDL does not follow.
find_package(X11 REQUIRED)
target_link_libraries(OrlimArea_platform PUBLIC X11::X11)
# The launch dialog's text.
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
# Opened as the first dialog opens (PlatformLayer/Dialog/FontLibraryTTF): the header only.
target_include_directories(OrlimArea_platform SYSTEM PUBLIC $<TARGET_PROPERTY:PkgConfig::SDL2_TTF,INTERFACE_INCLUDE_DIRECTORIES>)

# The 3D physics kit layer (PlatformLayer/PhysicsKit): Bullet, single precision.
pkg_check_modules(BULLET REQUIRED bullet)
target_include_directories(OrlimRuntimeCommon SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(OrlimArea_physicskit PUBLIC BulletDynamics BulletCollision LinearMath)
# The pixel blitters' 16-bit float type.
pkg_check_modules(IMATH REQUIRED IMPORTED_TARGET Imath)
target_link_libraries(OrlimArea_external PUBLIC PkgConfig::IMATH)

# The image resizer of high-quality scaling, compiled in External/Stb with the
# engine's allocation hooks: headers only, the system's build is not linked.
pkg_check_modules(STB REQUIRED stb)
target_include_directories(OrlimArea_external SYSTEM PUBLIC ${STB_INCLUDE_DIRS})

# PNG and JPG data that scripts load and encode.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(OrlimArea_graphics PUBLIC PkgConfig::LIBPNG JPEG::JPEG ZLIB::ZLIB)
# The legacy peer checks its plain datagrams with zlib's CRC.
target_link_libraries(OrlimArea_external PUBLIC ZLIB::ZLIB)

# The managed runtime: headers from mono-2, linked with the non-moving (Boehm)
# collector, because the engine keeps raw managed references in native memory.
pkg_check_modules(MONO REQUIRED mono-2)
pkg_get_variable(MONO_LIBDIR mono-2 libdir)
pkg_get_variable(MONO_SYSCONFDIR mono-2 sysconfdir)
get_filename_component(MONO_LIBDIR ${MONO_LIBDIR} REALPATH)
find_library(MONO_BOEHM_LIBRARY NAMES monoboehm-2.0 HINTS ${MONO_LIBDIR} REQUIRED)
# Every area compiles with its macros: they are part of the shared precompiled header.
target_include_directories(OrlimRuntimeCommon SYSTEM INTERFACE ${MONO_INCLUDE_DIRS})
target_compile_options(OrlimRuntimeCommon INTERFACE ${MONO_CFLAGS_OTHER})
target_link_libraries(OrlimArea_scripting PUBLIC ${MONO_BOEHM_LIBRARY})
# The crash report names its frames and the build from the program's own symbols, line
# tables and build ID.
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
target_link_libraries(OrlimArea_scripting PUBLIC PkgConfig::LIBDW)
# The runtime's own class libraries (mscorlib and the rest) stay where the system installed them.
target_compile_definitions(OrlimArea_scripting PRIVATE ORLIM_MONO_SYSTEM_ASSEMBLY_DIR="${MONO_LIBDIR}" ORLIM_MONO_SYSTEM_CONFIG_DIR="${MONO_SYSCONFDIR}")
find_program(MONO_MCS mcs REQUIRED)

# The audio kit: OpenAL Soft as its output, and the decoders of Ogg Vorbis and tracker modules.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
# ALSA only for its error handler: OpenAL Soft's ALSA output prints through it.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
target_include_directories(OrlimRuntimeCommon SYSTEM INTERFACE $<TARGET_PROPERTY:PkgConfig::OPENAL,INTERFACE_INCLUDE_DIRECTORIES> $<TARGET_PROPERTY:PkgConfig::VORBISFILE,INTERFACE_INCLUDE_DIRECTORIES> $<TARGET_PROPERTY:PkgConfig::OPENMPT,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(OrlimArea_audiokit PUBLIC PkgConfig::OPENAL PkgConfig::VORBISFILE PkgConfig::OPENMPT PkgConfig::ALSA)
# Movie textures: Theora video through libtheora's legacy decoder interface, opened as the
# first movie loads (Runtime/Video/TheoraLibrary): the runtime takes only its header. Ogg
# and Vorbis straight from their libraries.
pkg_check_modules(THEORA REQUIRED IMPORTED_TARGET theora)
target_include_directories(OrlimArea_audio SYSTEM PUBLIC $<TARGET_PROPERTY:PkgConfig::THEORA,INTERFACE_INCLUDE_DIRECTORIES>)
pkg_check_modules(OGGVORBIS REQUIRED IMPORTED_TARGET ogg vorbis)
target_link_libraries(OrlimArea_audio PUBLIC PkgConfig::OGGVORBIS)
# The sound bank writer encodes Vorbis sub-sounds.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# 2D physics: Box2D 2.4.1 built in the tree (External/Box2D, its area of its own), with
# the solver's tuning values as run-time globals that the 2D settings rewrite. Its
# include folder comes before the system's, and only the 2D area links it (through the
# map's uses); the system's copy serves the pyramid benchmark's anchor only.
target_include_directories(OrlimArea_box2d SYSTEM PUBLIC ${CMAKE_SOURCE_DIR}/External/Box2D/include)
target_include_directories(OrlimArea_box2d PRIVATE ${CMAKE_SOURCE_DIR}/External/Box2D/src)
# Each source on its own: its file-local helpers were not written to share a batch.
set_target_properties(OrlimArea_box2d PROPERTIES UNITY_BUILD OFF)
# The library's own two warnings (a memset of its tree nodes, a variable kept for its
# debugging), silenced for it alone so that its source stays as published.
target_compile_options(OrlimArea_box2d PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-class-memaccess> -Wno-unused-variable)
# Crunched textures: the crunch decoder built in the tree (External/crunch), its one
# source as published, so with its own warnings off and without strict aliasing, as its
# header asks, in its release form (its debugging checks cast pointers to 32 bits). Its
# users include it as a system header.
target_include_directories(OrlimArea_crunch SYSTEM PUBLIC ${CMAKE_SOURCE_DIR}/External/crunch)
target_compile_options(OrlimArea_crunch PRIVATE -w -fno-strict-aliasing)
target_compile_definitions(OrlimArea_crunch PRIVATE NDEBUG)
set_target_properties(OrlimArea_crunch PROPERTIES UNITY_BUILD OFF)
# Polygon tessellation (polygon colliders, sprite meshes): the GLU tessellator, which
# runs on the CPU and needs no GL context.
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
target_link_libraries(OrlimArea_foundation PUBLIC PkgConfig::GLU)

# The shader language grammar (Runtime/Shaders/ShaderParser/ShaderGrammar.y): Bison's
# LALR(1) parser, generated at build time.
find_package(BISON 3.0 REQUIRED)
set(ORLIM_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ORLIM_GENERATED_DIR}/Runtime/Shaders/ShaderParser)
BISON_TARGET(ShaderGrammar ${CMAKE_SOURCE_DIR}/Runtime/Shaders/ShaderParser/ShaderGrammar.y
             ${ORLIM_GENERATED_DIR}/Runtime/Shaders/ShaderParser/ShaderGrammar.cpp
             DEFINES_FILE ${ORLIM_GENERATED_DIR}/Runtime/Shaders/ShaderParser/ShaderGrammar.hpp
             COMPILE_FLAGS "-Wall -Werror")
target_sources(OrlimArea_shaders PRIVATE ${BISON_ShaderGrammar_OUTPUTS})
target_include_directories(OrlimRuntimeCommon INTERFACE ${ORLIM_GENERATED_DIR})

# OpenGL: the legacy device calls GL through GLEW; contexts come from SDL2, or from
# EGL on Mesa's surfaceless platform where there is no display.
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
target_include_directories(OrlimRuntimeCommon SYSTEM INTERFACE $<TARGET_PROPERTY:PkgConfig::GLEW,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(OrlimArea_platform PUBLIC PkgConfig::GLEW PkgConfig::EGL PkgConfig::GL)

# Downloads (WWW): libcurl with OpenSSL, opened at the first download (Runtime/Export/CurlLibrary):
# the runtime takes only its header. The programs that call it themselves link it.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
target_include_directories(OrlimArea_bindings SYSTEM PUBLIC $<TARGET_PROPERTY:PkgConfig::LIBCURL,INTERFACE_INCLUDE_DIRECTORIES>)
# The transport's WebSocket host: libwebsockets, opened as the first host starts
# (Runtime/Networking/WebSocketLibrary); the runtime takes only its header.
pkg_check_modules(LIBWEBSOCKETS REQUIRED IMPORTED_TARGET libwebsockets)
target_include_directories(OrlimArea_networking SYSTEM PUBLIC $<TARGET_PROPERTY:PkgConfig::LIBWEBSOCKETS,INTERFACE_INCLUDE_DIRECTORIES>)
# Web streams and the archive codec of type 1: the LZMA SDK's decoder and encoder
# (single-threaded), compiled from the sources Debian ships (lzma-dev).
find_path(ORLIM_LZMA_SDK_ROOT lzma/LzmaDec.c REQUIRED)
set(ORLIM_LZMA_SDK_DIR ${ORLIM_LZMA_SDK_ROOT}/lzma)
set(orlim_lzma_sources ${ORLIM_LZMA_SDK_DIR}/LzmaDec.c ${ORLIM_LZMA_SDK_DIR}/LzmaEnc.c ${ORLIM_LZMA_SDK_DIR}/LzFind.c)
target_sources(OrlimArea_foundation PRIVATE ${orlim_lzma_sources})
set_source_files_properties(${orlim_lzma_sources} TARGET_DIRECTORY OrlimArea_foundation
                            PROPERTIES COMPILE_OPTIONS "-w" COMPILE_DEFINITIONS "_7ZIP_ST" SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)

# Dynamic fonts: faces and glyph rasterisation through FreeType.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_include_directories(OrlimRuntimeCommon SYSTEM INTERFACE $<TARGET_PROPERTY:PkgConfig::FREETYPE,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(OrlimArea_text PUBLIC PkgConfig::FREETYPE)
