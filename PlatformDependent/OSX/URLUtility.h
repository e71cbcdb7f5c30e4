#pragma once

// Opening URLs in the user's default application, and the system's web proxy for
// a URL.

#include <string>

// Nothing is reported back; text that is no valid URL opens nothing.
void OpenURL(const std::string& url);
// Whether the text is an absolute URL: a scheme, a colon, and only characters a URL may hold.
bool IsValidURL(const std::string& url);

// The first proxy the system settings give for the URL: proxy "host:port" and
// credentials "user:" or "user:password". False (both empty) for a direct connection.
bool GetProxyForURL(const std::string& url, std::string& proxy, std::string& credentials);
