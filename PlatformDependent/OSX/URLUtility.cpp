#include "PlatformDependent/OSX/URLUtility.h"
#include "Runtime/Interfaces/IURLOpener.h"
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

bool IsValidURL(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !isalpha((unsigned char)url[0]))
        return false;
    for (size_t i = 1; i < colon; ++i)
    {
        char c = url[i];
        if (!isalnum((unsigned char)c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // The unreserved, reserved and percent characters; no spaces, no controls.
    static const char kAllowed[] = "-._~:/?#[]@!$&'()*+,;=%";
    for (unsigned char c : url)
    {
        if (!isalnum(c) && (c == 0 || strchr(kAllowed, c) == nullptr))
            return false;
    }
    return true;
}

void OpenURL(const std::string& url)
{
    if (!IsValidURL(url))
        return;
    // The URL is one argument of the opener, never shell text. The middle process
    // exits at once so that the opener is not left for us to reap.
    pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0)
    {
        if (fork() == 0)
        {
            char* const arguments[] = { const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr };
            execvp("xdg-open", arguments);
            _exit(127);
        }
        _exit(0);
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
}

namespace
{
std::string ToLower(std::string text)
{
    for (char& c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && isxdigit((unsigned char)text[i + 1]) && isxdigit((unsigned char)text[i + 2]))
        {
            out += (char)strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

const char* GetEnvironment(const char* lowerName, const char* upperName)
{
    const char* value = getenv(lowerName);
    if ((value == nullptr || value[0] == 0) && upperName != nullptr)
        value = getenv(upperName);
    return value != nullptr && value[0] != 0 ? value : nullptr;
}

// The host of an absolute URL, lower case, without user, port or brackets.
std::string HostOfURL(const std::string& url)
{
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == '[')
        return ToLower(authority.substr(1, authority.find(']') - 1));
    return ToLower(authority.substr(0, authority.find(':')));
}

// no_proxy: host names and domain suffixes separated by commas, or "*" for every host.
bool IsExcludedFromProxy(const std::string& host)
{
    const char* list = GetEnvironment("no_proxy", "NO_PROXY");
    if (list == nullptr)
        return false;
    std::string entries = list;
    size_t start = 0;
    while (start <= entries.size())
    {
        size_t comma = entries.find(',', start);
        std::string entry = entries.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? entries.size() + 1 : comma + 1;
        while (!entry.empty() && isspace((unsigned char)entry.back()))
            entry.pop_back();
        while (!entry.empty() && isspace((unsigned char)entry[0]))
            entry.erase(0, 1);
        entry = ToLower(entry);
        if (entry.empty())
            continue;
        if (entry == "*")
            return true;
        if (entry[0] == '.')
            entry.erase(0, 1);
        if (host == entry || (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
                              host[host.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}
}

bool GetProxyForURL(const std::string& url, std::string& proxy, std::string& credentials)
{
    proxy.clear();
    credentials.clear();
    std::string scheme = ToLower(url.substr(0, url.find(':')));
    // The settings of this system are the proxy variables of the environment. The
    // upper-case form of http_proxy is not read: web servers pass request headers to
    // scripts under that name.
    const char* setting = nullptr;
    if (scheme == "https")
        setting = GetEnvironment("https_proxy", "HTTPS_PROXY");
    else if (scheme == "http")
        setting = GetEnvironment("http_proxy", nullptr);
    else if (scheme == "ftp")
        setting = GetEnvironment("ftp_proxy", "FTP_PROXY");
    if (setting == nullptr)
        setting = GetEnvironment("all_proxy", "ALL_PROXY");
    if (setting == nullptr || IsExcludedFromProxy(HostOfURL(url)))
        return false;

    std::string entry = setting;
    size_t schemeEnd = entry.find("://");
    if (schemeEnd != std::string::npos)
        entry.erase(0, schemeEnd + 3);
    entry = entry.substr(0, entry.find_first_of("/?#"));
    std::string user, password;
    bool hasPassword = false;
    size_t at = entry.rfind('@');
    if (at != std::string::npos)
    {
        std::string userInfo = entry.substr(0, at);
        entry.erase(0, at + 1);
        size_t colon = userInfo.find(':');
        user = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string::npos)
        {
            password = PercentDecode(userInfo.substr(colon + 1));
            hasPassword = !password.empty();
        }
    }
    std::string host;
    std::string portText;
    if (!entry.empty() && entry[0] == '[')
    {
        size_t close = entry.find(']');
        if (close == std::string::npos)
            return false;
        host = entry.substr(0, close + 1);
        if (close + 1 < entry.size() && entry[close + 1] == ':')
            portText = entry.substr(close + 2);
    }
    else
    {
        size_t colon = entry.find(':');
        host = entry.substr(0, colon);
        if (colon != std::string::npos)
            portText = entry.substr(colon + 1);
    }
    // Without a port, the proxy port that the download library assumes.
    long port = 1080;
    if (!portText.empty())
    {
        char* end = nullptr;
        port = strtol(portText.c_str(), &end, 10);
        if (*end != 0 || port <= 0 || port > 65535)
            return false;
    }
    if (host.empty() || host.size() > 255)
        return false;

    char text[300];
    snprintf(text, sizeof(text), "%s:%d", host.c_str(), (int)port);
    proxy = text;
    if (!user.empty())
        credentials = hasPassword ? user + ":" + password : user + ":";
    return true;
}

namespace
{
class URLOpenerOSX : public IURLOpener
{
public:
    URLOpenerOSX() { SetIURLOpener(this); }
    void OpenURL(const std::string& url) override { ::OpenURL(url); }
};
// Set before main, so every program that holds the shell opens URLs.
URLOpenerOSX s_URLOpener;
}
