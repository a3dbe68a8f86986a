// Identification of the Windows version through VerifyVersionInfoW.
#pragma once

#include <windows.h>

struct OsVersionInfo {
  DWORD majorVersion;
  DWORD minorVersion;
  WORD servicePackMajor;
  BYTE productType;  // 1 workstation, 2 domain controller, 3 server, 0 unknown
  int platformId;    // 0, 1, 2, or -1 unknown
};

struct OsVersionRow {
  DWORD major;
  DWORD minor;
  WORD servicePackMajor;
};

// Versions tried by IdentifyOsFromTable, in order.
extern const OsVersionRow OsVersionTable[16];

bool IsProductType(BYTE type);
bool IsPlatformId(DWORD id);
BYTE ProbeProductType();
int ProbePlatformId();
// The first row of OsVersionTable that the system matches; info untouched when none.
bool IdentifyOsFromTable(OsVersionInfo& info);
// Major 6 to 10 and minors the table does not list, found by testing each.
bool IdentifyOsByProbing(OsVersionInfo& info);
