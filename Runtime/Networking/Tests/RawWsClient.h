/*
 * Connects to a loopback port and sends the upgrade request in the constructor; after that, bytes
 * move only when the test calls in. Pump drains the socket into m_Input, takes the HTTP answer off
 * the front once, then cuts complete frames into m_Frames and counts pings apart. The frame
 * senders all append to m_Output, and Flush hands the socket as much as it takes, so byte order
 * survives partial sends. Since neither reading nor sending waits for the peer by then, a test
 * calls Pump repeatedly until the state it expects appears.
 */
#pragma once

// A WebSocket client for tests, written against the wire: it can stay silent,
// skip pongs and send frames no well-behaved client would.

#include <arpa/inet.h>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class RawWsClient
{
public:
    // The FIN bit is not kept, so each fragment of a split message shows up as a frame of its own.
    struct Frame
    {
        uint8_t opcode;
        std::vector<uint8_t> payload;
    };

    explicit RawWsClient(uint16_t port)
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_Connected = connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        const int one = 1;
        setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // Non-blocking mode comes after connect: on a non-blocking socket connect would return
        // before the connection is made, and m_Connected would be false.
        fcntl(m_Socket, F_SETFL, fcntl(m_Socket, F_GETFL) | O_NONBLOCK);
        const std::string request =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: orlimgame\r\n\r\n";
        // The request bypasses m_Output, so a partial send counts as a failed connection.
        if (m_Connected)
            m_Connected = send(m_Socket, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    }
    ~RawWsClient()
    {
        if (m_Socket >= 0)
            close(m_Socket);
    }
    void Close()
    {
        // The -1 tells Pump, Flush and the destructor that there is no socket left, so the
        // descriptor is not closed a second time.
        close(m_Socket);
        m_Socket = -1;
    }

    // Reads what has arrived: the handshake answer, then frames. Pings are answered when asked.
    void Pump()
    {
        if (m_Socket < 0)
            return;
        Flush();
        uint8_t data[4096];
        for (;;)
        {
            const ssize_t received = recv(m_Socket, data, sizeof(data), 0);
            // Zero is the peer's orderly close. Bytes read before it are still parsed below.
            if (received == 0)
            {
                m_PeerClosed = true;
                break;
            }
            // Usually this only means that nothing more has arrived yet.
            if (received < 0)
                break;
            m_Input.insert(m_Input.end(), data, data + received);
        }
        if (!m_Upgraded)
        {
            const std::string text(m_Input.begin(), m_Input.end());
            const size_t end = text.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            m_Answer = text.substr(0, end);
            m_Upgraded = m_Answer.find(" 101 ") != std::string::npos;
            // The 4 is the blank line's length. Bytes after it stay, because frames may arrive
            // together with the answer.
            m_Input.erase(m_Input.begin(), m_Input.begin() + end + 4);
        }
        while (m_Input.size() >= 2)
        {
            // The low seven bits hold the length, and 126 means that the next two bytes hold it,
            // high byte first: 0x01 0x00 gives 256.
            size_t length = m_Input[1] & 0x7F;
            size_t head = 2;
            if (length == 126)
            {
                if (m_Input.size() < 4)
                    break;
                length = (size_t(m_Input[2]) << 8) | m_Input[3];
                head = 4;
            }
            // An incomplete frame stays in m_Input until a later Pump has the rest.
            if (m_Input.size() < head + length)
                break;
            Frame frame{ uint8_t(m_Input[0] & 0x0F), std::vector<uint8_t>(m_Input.begin() + head, m_Input.begin() + head + length) };
            m_Input.erase(m_Input.begin(), m_Input.begin() + head + length);
            // Pings are counted even when they go unanswered, and never reach m_Frames. The pong
            // carries the ping's payload back.
            if (frame.opcode == 0x9)
            {
                ++m_Pings;
                if (m_AnswerPings)
                    SendFrame(0x8A, frame.payload);
                continue;
            }
            m_Frames.push_back(frame);
        }
    }

    // first: FIN bit and opcode. Client frames are masked.
    void SendFrame(uint8_t first, const std::vector<uint8_t>& payload) { SendAnnouncedFrame(first, payload.size(), payload); }

    // A frame whose header announces `announced` payload bytes, of which `payload` is sent.
    void SendAnnouncedFrame(uint8_t first, uint64_t announced, const std::vector<uint8_t>& payload)
    {
        SendBytes(MakeFrame(first, announced, payload));
    }

    // Bytes as they are, a frame's or part of one.
    void SendBytes(const std::vector<uint8_t>& bytes)
    {
        // The socket does not block: what it cannot take now is sent as it drains.
        m_Output.insert(m_Output.end(), bytes.begin(), bytes.end());
        Flush();
    }

    // Builds header, mask and masked payload. The length takes the shortest of three forms, with
    // 0x80 marking the frame as masked: 300 becomes 0xFE 0x01 0x2C. The header follows `announced`
    // alone, so it may disagree with the payload's size.
    static std::vector<uint8_t> MakeFrame(uint8_t first, uint64_t announced, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> frame = { first };
        if (announced < 126)
            frame.push_back(uint8_t(0x80 | announced));
        else if (announced < 65536)
        {
            frame.push_back(0x80 | 126);
            frame.push_back(uint8_t(announced >> 8));
            frame.push_back(uint8_t(announced));
        }
        else
        {
            frame.push_back(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.push_back(uint8_t(announced >> shift));
        }
        // A fixed mask gives the same bytes on every run.
        const uint8_t mask[4] = { 0x12, 0x34, 0x56, 0x78 };
        frame.insert(frame.end(), mask, mask + 4);
        for (size_t i = 0; i < payload.size(); ++i)
            frame.push_back(payload[i] ^ mask[i % 4]);
        return frame;
    }

    // Sends what is still waiting; true when nothing is.
    bool Flush()
    {
        while (!m_Output.empty() && m_Socket >= 0)
        {
            const ssize_t put = send(m_Socket, m_Output.data(), m_Output.size(), MSG_NOSIGNAL);
            if (put <= 0)
                break;
            // Only the bytes the socket took are dropped, so the next call continues in the middle
            // of a frame if need be.
            m_Output.erase(m_Output.begin(), m_Output.begin() + put);
        }
        return m_Output.empty();
    }
    // 0x82 is FIN plus the binary opcode, a whole message in one frame.
    void SendBinary(const std::vector<uint8_t>& payload) { SendFrame(0x82, payload); }

    bool IsConnected() const { return m_Connected; }
    bool IsUpgraded() const { return m_Upgraded; }
    bool PeerClosed() const { return m_PeerClosed; }
    const std::string& GetAnswer() const { return m_Answer; }
    // Mutable, so that a test can remove the frames it has dealt with.
    std::vector<Frame>& Frames() { return m_Frames; }
    int GetPings() const { return m_Pings; }
    void SetAnswerPings(bool answer) { m_AnswerPings = answer; }

private:
    int m_Socket = -1;
    bool m_Connected = false;
    bool m_Upgraded = false;
    bool m_PeerClosed = false;
    bool m_AnswerPings = true;
    int m_Pings = 0;
    std::string m_Answer;
    std::vector<uint8_t> m_Input;
    std::vector<uint8_t> m_Output;
    std::vector<Frame> m_Frames;
};
