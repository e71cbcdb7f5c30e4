// WebSocket host throughput: an in-process libwebsockets client sends 100-byte
// binary messages that come back echoed, against the transport's WebSocket host
// (the script side reading each message and sending it back) and, in the same run,
// against a bare libwebsockets echo server (anchor). Everything is serviced on
// this thread, with at most a window of messages in flight.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <libwebsockets.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETVirtualWsUserHost.h"

using namespace QNET;

namespace
{
    const int kMessages = 50000;
    const int kMessageSize = 100;
    // Caps the messages sent but not yet echoed. Both servers are measured with the same window,
    // so their rates compare.
    const int kWindow = 32;

    // State of one exchange, shared by Exchange and ClientCallback through the context's user
    // pointer. It has to outlive the context, whose callbacks write to it.
    struct Client
    {
        lws_context* context = nullptr;
        lws* handle = nullptr;
        bool established = false;
        bool failed = false;
        int sent = 0;
        int received = 0;
        // lws_write puts the frame header in front of the payload, so LWS_PRE writable bytes must
        // precede it.
        uint8_t frame[LWS_PRE + kMessageSize] = {};
    };

    // Drives the sending: each writable event sends at most one message and asks for the next
    // event, and each echo asks again in case the window had stopped the sender.
    int ClientCallback(lws* handle, lws_callback_reasons reason, void*, void*, size_t)
    {
        Client* client = static_cast<Client*>(lws_context_user(lws_get_context(handle)));
        switch (reason)
        {
            case LWS_CALLBACK_CLIENT_ESTABLISHED:
                client->established = true;
                // libwebsockets reports a connection writable only after a request, so without
                // this the first message would never go out.
                lws_callback_on_writable(handle);
                break;
            case LWS_CALLBACK_CLIENT_WRITEABLE:
                // With 32 sent and none echoed, 32 < 32 fails and no new event is requested. The
                // first echo brings the difference to 31 and lets one more message out.
                if (client->sent < kMessages && client->sent - client->received < kWindow)
                {
                    client->frame[LWS_PRE] = 1;
                    lws_write(handle, client->frame + LWS_PRE, kMessageSize, LWS_WRITE_BINARY);
                    ++client->sent;
                    lws_callback_on_writable(handle);
                }
                break;
            case LWS_CALLBACK_CLIENT_RECEIVE:
                ++client->received;
                // Restarts a sender that stopped at a full window; without it the exchange would
                // stall there.
                lws_callback_on_writable(handle);
                break;
            case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            case LWS_CALLBACK_CLIENT_CLOSED:
                // Ends both wait loops in Exchange, which then reports 0 unless every echo had
                // already arrived.
                client->failed = true;
                break;
            default:
                break;
        }
        return 0;
    }

    // The null entry ends the list. The name must match the one the client requests and the one
    // the server offers.
    const lws_protocols kClientProtocols[] = {
        { "orlimgame", &ClientCallback, 0, 4096, 0, nullptr, 0 },
        { nullptr, nullptr, 0, 0, 0, nullptr, 0 },
    };

    bool StartClient(Client& client, uint16_t port)
    {
        lws_context_creation_info info;
        // Fields not set below stay zero, which libwebsockets takes as their defaults.
        memset(&info, 0, sizeof(info));
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = kClientProtocols;
        info.user = &client;
        // An ID of -1 leaves the process's group and user unchanged.
        info.gid = -1;
        info.uid = -1;
        client.context = lws_create_context(&info);
        if (client.context == nullptr)
            return false;
        lws_client_connect_info connect;
        memset(&connect, 0, sizeof(connect));
        connect.context = client.context;
        connect.address = "127.0.0.1";
        connect.port = port;
        connect.path = "/";
        connect.host = "127.0.0.1";
        connect.origin = "127.0.0.1";
        connect.protocol = "orlimgame";
        client.handle = lws_client_connect_via_info(&connect);
        // A handle only means that the connection attempt has begun. The established flag is set
        // later, from the callback, while the context is serviced.
        return client.handle != nullptr;
    }

    // Runs the exchange with serve() servicing the server side; messages per second.
    template <typename Serve>
    double Exchange(uint16_t port, Serve serve)
    {
        Client client;
        if (!StartClient(client, port))
            return 0;
        // Ten seconds to connect. The message loop may run until 60 seconds after this deadline,
        // so 70 seconds from here at most.
        const auto giveUp = BenchmarkClock::now() + std::chrono::seconds(10);
        while (!client.established && !client.failed && BenchmarkClock::now() < giveUp)
        {
            // The negative timeout avoids waiting for events. Client and server share this thread,
            // so a wait here would hold up the very server whose answer it waits for.
            lws_service(client.context, -1);
            serve();
        }
        // Started after the connection loop, so the handshake is not part of the rate.
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        while (client.received < kMessages && !client.failed && BenchmarkClock::now() < giveUp + std::chrono::seconds(60))
        {
            lws_service(client.context, -1);
            serve();
        }
        const double seconds = std::chrono::duration<double>(BenchmarkClock::now() - start).count();
        const int received = client.received;
        // Destroying the context can still call ClientCallback, so this happens while client
        // exists and after the time and count were taken.
        lws_context_destroy(client.context);
        // 0 marks an incomplete exchange; main turns it into a failed requirement instead of a
        // rate.
        return received == kMessages ? received / seconds : 0;
    }

    // The bare echo server: each message written back as it comes.
    int EchoCallback(lws* handle, lws_callback_reasons reason, void*, void* in, size_t length)
    {
        if (reason == LWS_CALLBACK_RECEIVE)
        {
            // The incoming data is copied behind LWS_PRE free bytes because lws_write needs that
            // room for the header.
            uint8_t frame[LWS_PRE + 4096];
            memcpy(frame + LWS_PRE, in, std::min<size_t>(length, 4096));
            lws_write(handle, frame + LWS_PRE, std::min<size_t>(length, 4096), LWS_WRITE_BINARY);
        }
        return 0;
    }

    const lws_protocols kEchoProtocols[] = {
        { "orlimgame", &EchoCallback, 0, 4096, 0, nullptr, 0 },
        { nullptr, nullptr, 0, 0, 0, nullptr, 0 },
    };

    double BareEchoPerSecond()
    {
        lws_context_creation_info info;
        memset(&info, 0, sizeof(info));
        // Port 0 lets the system choose a free port, which is read back from the default vhost
        // once the context exists.
        info.port = 0;
        info.iface = "127.0.0.1";
        info.protocols = kEchoProtocols;
        info.gid = -1;
        info.uid = -1;
        lws_context* server = lws_create_context(&info);
        if (server == nullptr)
            return 0;
        const int port = lws_get_vhost_listen_port(lws_get_vhost_by_name(server, "default"));
        const double rate = Exchange(static_cast<uint16_t>(port), [&]() { lws_service(server, -1); });
        lws_context_destroy(server);
        return rate;
    }

    // Measures the transport's host with the same client and window as the bare server. A host
    // that fails to start leaves the rate at 0.
    double HostEchoPerSecond()
    {
        QNETGlobalProfile profile;
        GlobalConfig::Init(profile);
        double rate = 0;
        {
            // The inner block destroys the host, then the buses it was given, before
            // GlobalConfig::Cleanup runs.
            CommunicationBuses buses(*GlobalConfig::Get());
            QNETConnectionConfig config;
            config.AddChannel(kQNETReliable);
            VirtualWsUserHost host(QNETHostTopology(config, 4), buses);
            if (host.Init("127.0.0.1", 0))
            {
                uint8_t buffer[2048];
                rate = Exchange(host.GetPort(), [&]() {
                    host.Update();
                    // Drains every queued event in each turn. Events other than data, such as the
                    // connect, are taken off the queue and dropped.
                    for (;;)
                    {
                        uint16_t connection = 0;
                        uint8_t channel = 0, error = kOk;
                        size_t size = 0;
                        const int kind = host.PopData(&connection, &channel, buffer, sizeof(buffer), &size, &error);
                        if (kind == kNothing)
                            break;
                        // The reply uses the connection and channel that PopData just filled in.
                        if (kind == kDataEvent)
                            host.Send(connection, channel, buffer, size, &error);
                    }
                });
            }
        }
        GlobalConfig::Cleanup();
        return rate;
    }
}

int main()
{
    RuntimeInitialize();
    lws_set_log_level(LLL_ERR, nullptr);
    const double bare = BareEchoPerSecond();
    const double host = HostEchoPerSecond();
    printf("WebSocket %d-byte binary messages echoed, loopback, one thread, %d in flight\n", kMessageSize, kWindow);
    printf("  bare libwebsockets echo server: %10.0f messages/s   (anchor)\n", bare);
    // The guard avoids dividing by zero when the bare server gave no rate.
    printf("  transport WebSocket host:       %10.0f messages/s   ratio %.3f (target 0.7)\n", host, bare > 0 ? host / bare : 0.0);
    // A side is rated only when every message came back.
    RequireWork(bare > 0, "the bare echo server did not echo all %d messages", kMessages);
    RequireWork(host > 0, "the WebSocket host did not echo all %d messages", kMessages);
    return BenchmarkExitStatus();
}
