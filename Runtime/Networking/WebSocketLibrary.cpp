/*
 * Resolves the libwebsockets functions by name at run time and hands out one shared table of
 * pointers to them. The table and its opening state are function statics, so each caller works on
 * the same pair.
 */
#include "Runtime/Networking/WebSocketLibrary.h"

#include "Runtime/Modules/LibraryFunctions.h"

namespace
{
    // The member types come from the header at build time, so the library named here has to match
    // that header's ABI.
    const char* kWebSocketLibraryName = "libwebsockets.so.17";
}

const WebSocketLibrary* GetWebSocketLibrary(std::string& why)
{
    static WebSocketLibrary library;
    static LibraryOpening opening;
    // Pairs each exported name with the member that receives its address. The casts hide the types
    // from the compiler, so a name set against the wrong member would still build.
    const LibraryFunction functions[] = {
        { "lws_set_log_level", reinterpret_cast<void**>(&library.set_log_level) },
        { "lws_create_context", reinterpret_cast<void**>(&library.create_context) },
        { "lws_context_destroy", reinterpret_cast<void**>(&library.context_destroy) },
        { "lws_get_vhost_listen_port", reinterpret_cast<void**>(&library.get_vhost_listen_port) },
        { "lws_get_vhost_by_name", reinterpret_cast<void**>(&library.get_vhost_by_name) },
        { "lws_context_user", reinterpret_cast<void**>(&library.context_user) },
        { "lws_get_context", reinterpret_cast<void**>(&library.get_context) },
        { "lws_remaining_packet_payload", reinterpret_cast<void**>(&library.remaining_packet_payload) },
        { "lws_is_final_fragment", reinterpret_cast<void**>(&library.is_final_fragment) },
        { "lws_frame_is_binary", reinterpret_cast<void**>(&library.frame_is_binary) },
        { "lws_callback_on_writable", reinterpret_cast<void**>(&library.callback_on_writable) },
        { "lws_service", reinterpret_cast<void**>(&library.service) },
        { "lws_write", reinterpret_cast<void**>(&library.write) },
    };
    const bool opened = OpenLibraryOnce(opening, kWebSocketLibraryName, "The WebSocket library", functions,
                                        int(sizeof(functions) / sizeof(functions[0])), nullptr, why);
    return opened ? &library : nullptr;
}
