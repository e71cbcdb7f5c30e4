/*
 * Runs a small TLS server on a background thread that takes one connection, stores the decrypted
 * request and sends a fixed empty answer. The constructor makes a key and a self-signed
 * certificate, writes the certificate out for the client, binds a loopback port and starts the
 * thread. The thread alone writes the stored request, and readers go through Stop, whose join
 * makes it complete and visible to them. The TLS context must outlive the thread, so the
 * destructor stops the server before freeing it.
 */
#include "Runtime/Misc/Tests/TlsTestServer.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    void AddExtension(X509* certificate, int nid, const char* value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The certificate is passed as both issuer and subject because it signs itself.
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension != nullptr)
        {
            // The certificate takes its own copy, so the extension is still freed here. The -1
            // appends it after those already present.
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
    }
}

TlsTestServer::TlsTestServer(const std::string& certificatePath)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Validity starts a minute in the past, so a small clock difference does not make the
    // certificate not yet valid. It ends an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    // Clients that connect by address check it against this entry, so it must match the loopback
    // address bound below.
    AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes after every field and extension is set, as a later change would invalidate the
    // signature.
    X509_sign(certificate, key, EVP_sha256());
    if (FILE* file = fopen(certificatePath.c_str(), "wb"))
    {
        PEM_write_X509(file, certificate);
        fclose(file);
    }

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    // The context holds its own references to both objects, so these calls release just the local
    // ones.
    X509_free(certificate);
    EVP_PKEY_free(key);
    m_Context = context;

    m_Socket = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system for any free one, so parallel test runs do not collide.
    // getsockname then reads back the number that was chosen.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Socket, 4) != 0 ||
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(m_Socket);
        // A failure shows as IsListening() returning false. No thread is started, and Stop then
        // has nothing to shut down or join.
        m_Socket = -1;
        return;
    }
    m_Port = ntohs(address.sin_port);
    // Started last, because Serve reads the context and the socket set above.
    m_Thread = std::thread([this] { Serve(); });
}

TlsTestServer::~TlsTestServer()
{
    Stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(m_Context));
}

void TlsTestServer::Serve()
{
    // Waits a bounded time for the client, so a test that sends nothing still ends.
    pollfd waiting = {m_Socket, POLLIN, 0};
    if (poll(&waiting, 1, 20000) <= 0)
        return;
    const int connection = accept(m_Socket, nullptr, nullptr);
    if (connection < 0)
        return;
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_Context));
    SSL_set_fd(ssl, connection);
    // If the handshake fails, for instance because the client rejects the certificate, nothing is
    // stored and the request stays empty.
    if (SSL_accept(ssl) == 1)
    {
        char buffer[4096];
        size_t expected = std::string::npos;
        for (;;)
        {
            const int got = SSL_read(ssl, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            m_Request.append(buffer, got);
            const size_t headersEnd = m_Request.find("\r\n\r\n");
            if (headersEnd != std::string::npos && expected == std::string::npos)
            {
                const size_t field = m_Request.find("Content-Length: ");
                // The total is the header length, 4 bytes for the blank line and the body length.
                // Headers ending at 50 with a Content-Length of 5 give 59. The 16 skips the field
                // name, its colon and the space; without the field the body counts as empty.
                expected = headersEnd + 4 + (field != std::string::npos ? std::strtoul(m_Request.c_str() + field + 16, nullptr, 10) : 0);
            }
            // A request may arrive in several reads, so the loop goes on until the whole body is
            // in. Answering earlier could close the connection while the client is still sending.
            if (expected != std::string::npos && m_Request.size() >= expected)
                break;
        }
        const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SSL_write(ssl, kAnswer, sizeof(kAnswer) - 1);
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    // SSL_set_fd does not hand over ownership of the descriptor, so it is closed separately.
    close(connection);
}

std::string TlsTestServer::WaitForRequest()
{
    Stop();
    return m_Request;
}

// The order matters: shutdown wakes a thread waiting for a client, the join lets it finish, and
// only then is the descriptor closed, so its number cannot be reused while the thread still holds
// it. Setting the socket to -1 makes a repeated call harmless, as when the destructor follows
// WaitForRequest.
void TlsTestServer::Stop()
{
    if (m_Socket >= 0)
        shutdown(m_Socket, SHUT_RDWR);
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
}
