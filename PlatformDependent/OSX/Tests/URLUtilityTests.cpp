#include "PlatformDependent/OSX/URLUtility.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

TEST(URLUtilityTest, OnlyAbsoluteURLTextIsValid)
{
    struct Case { const char* text; bool valid; };
    const Case kCases[] = {
        { "https://example.com/a?b=c#d", true }, { "mailto:someone@example.com", true }, { "file:///tmp/x%20y", true },
        { "", false }, { "example.com", false }, { ":nothing", false }, { "-n:option", false }, { "1http://x", false },
        { "http://a b", false }, { "http://a\nb", false }, { "http://a\"b", false }, { "http://caf\xC3\xA9", false },
        { "ht tp://x", false },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(IsValidURL(c.text), c.valid) << c.text;
}

namespace
{
class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : kNames)
            unsetenv(name);
    }
    void TearDown() override { SetUp(); }
    static constexpr const char* kNames[] = { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                                              "FTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" };
};
}

TEST_F(ProxyTest, FirstProxyGivesHostPortAndCredentials)
{
    struct Case { const char* variable; const char* setting; const char* url; bool found; const char* proxy; const char* credentials; };
    const Case kCases[] = {
        { "http_proxy", "http://u@proxy:8080/", "http://example.com/", true, "proxy:8080", "u:" },
        { "http_proxy", "http://u:p%40ss@proxy:8080", "http://example.com/", true, "proxy:8080", "u:p@ss" },
        { "http_proxy", "proxy:3128", "http://example.com/", true, "proxy:3128", "" },
        { "http_proxy", "http://proxy", "http://example.com/", true, "proxy:1080", "" },
        { "http_proxy", "http://[::1]:8080", "http://example.com/", true, "[::1]:8080", "" },
        { "http_proxy", "http://proxy:99999", "http://example.com/", false, "", "" },
        { "http_proxy", "http://:8080", "http://example.com/", false, "", "" },
        { "HTTP_PROXY", "http://proxy:8080", "http://example.com/", false, "", "" },
        { "https_proxy", "http://secure:443", "https://example.com/", true, "secure:443", "" },
        { "HTTPS_PROXY", "http://secure:443", "https://example.com/", true, "secure:443", "" },
        { "https_proxy", "http://secure:443", "http://example.com/", false, "", "" },
        { "all_proxy", "socks5://any:1", "https://example.com/", true, "any:1", "" },
    };
    for (const Case& c : kCases)
    {
        SetUp();
        setenv(c.variable, c.setting, 1);
        std::string proxy = "stale", credentials = "stale";
        EXPECT_EQ(GetProxyForURL(c.url, proxy, credentials), c.found) << c.variable << "=" << c.setting;
        EXPECT_EQ(proxy, c.proxy) << c.setting;
        EXPECT_EQ(credentials, c.credentials) << c.setting;
    }
}

TEST_F(ProxyTest, ExcludedHostsConnectDirectly)
{
    setenv("http_proxy", "http://proxy:8080", 1);
    setenv("no_proxy", "localhost, .internal.example,other.org", 1);
    struct Case { const char* url; bool proxied; };
    const Case kCases[] = {
        { "http://localhost:80/", false }, { "http://a.internal.example/", false }, { "http://internal.example/", false },
        { "http://other.org/x", false }, { "http://www.other.org/x", false }, { "http://notother.org/", true },
        { "http://user@example.com/", true },
    };
    for (const Case& c : kCases)
    {
        std::string proxy, credentials;
        EXPECT_EQ(GetProxyForURL(c.url, proxy, credentials), c.proxied) << c.url;
    }
    setenv("no_proxy", "*", 1);
    std::string proxy, credentials;
    EXPECT_FALSE(GetProxyForURL("http://example.com/", proxy, credentials));
}
