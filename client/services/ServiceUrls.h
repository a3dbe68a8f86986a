// The service addresses of the client, each a built-in address or an override
// from "test.ini" beside the program (section "url").
#pragma once

#include <string>

// Overrides read from "test.ini", one per address; empty means built-in.
struct ServiceUrls {
  std::string zel;
  std::string zelBase;
  std::string getDialog;
  std::string fileUpload;
  std::string pushMsg;
  std::string upgrade;
  std::string setState;
  std::string broadcastUpload;
  std::string textCount;
  std::string logUpload;
};

// (Re)fills the process-wide ServiceUrls from "test.ini"; the first endpoint
// call does it when nothing did before. An override of an address with
// placeholders that does not carry the same "%d"/"%s" in the same order is
// dropped with an ERROR record.
void LoadUrlOverrides();

// Addresses as UTF-8. Texts given to the Format functions are inserted as
// UTF-8, percent-encoded; numbers as signed decimals.
std::string GetWorkbenchUrl();
// The origin (scheme, host and port) whose main frames get the workbench's
// page functions in both processes.
std::string GetServiceBaseUrl();
std::string GetCreateDialogUrl();
std::string FormatSetStateUrl(int uid, int unitId, const std::wstring& ticket, const std::wstring& wxuin, int state);
// uid goes into both "uid" and "tuid".
std::string FormatFileUploadUrl(int uid, int unitId, const std::wstring& ticket, const std::wstring& suffix);
std::string GetMsgPushUrl();
// Ends with "?": the caller appends the query.
std::string GetVersionCheckUrl();
std::string FormatBroadcastUrl(int unitId, const std::wstring& ticket, int uid, const std::wstring& uin, int sendTs,
                               int sendUserNum);
std::string FormatTextCountUrl(int unitId, const std::wstring& ticket, int uid, int textCount);
std::string FormatLogUploadCheckUrl(const std::wstring& account);
// The FTP address of the log archives' folder, without "/" at the end:
// "ftp://" + user + ":" + password (both percent-encoded) + "@" + server + folder.
std::string GetLogFtpBaseUrl();
