#pragma once

#include <libwebsockets.h>
#include <string>

// The calls of libwebsockets the WebSocket host makes, found in the library when the first
// host starts: a player that never hosts WebSocket peers never loads it.
struct WebSocketLibrary
{
    decltype(&lws_set_log_level) set_log_level;
    decltype(&lws_create_context) create_context;
    decltype(&lws_context_destroy) context_destroy;
    decltype(&lws_get_vhost_listen_port) get_vhost_listen_port;
    decltype(&lws_get_vhost_by_name) get_vhost_by_name;
    decltype(&lws_context_user) context_user;
    decltype(&lws_get_context) get_context;
    decltype(&lws_remaining_packet_payload) remaining_packet_payload;
    decltype(&lws_is_final_fragment) is_final_fragment;
    decltype(&lws_frame_is_binary) frame_is_binary;
    decltype(&lws_callback_on_writable) callback_on_writable;
    decltype(&lws_service) service;
    decltype(&lws_write) write;
};

// The library, opened once from any thread; null when it cannot be opened, with the
// message the host logs in why.
const WebSocketLibrary* GetWebSocketLibrary(std::string& why);
