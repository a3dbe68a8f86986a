// WinHTTP stand-in: the user's proxy configuration.
// As the real header: include <windows.h> first.
#pragma once

#define ERROR_WINHTTP_INTERNAL_ERROR 12004L

typedef struct {
  BOOL fAutoDetect;
  LPWSTR lpszAutoConfigUrl;  // each text is a GlobalAlloc block or null; the caller frees it with GlobalFree
  LPWSTR lpszProxy;
  LPWSTR lpszProxyBypass;
} WINHTTP_CURRENT_USER_IE_PROXY_CONFIG;

// The proxy settings of the current user. On failure FALSE with the reason in
// GetLastError (ERROR_FILE_NOT_FOUND when the user has no settings,
// ERROR_WINHTTP_INTERNAL_ERROR, ERROR_NOT_ENOUGH_MEMORY).
BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config);
