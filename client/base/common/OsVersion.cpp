/*
 * Identifies the running Windows version by asking VerifyVersionInfoW yes-or-no questions, one
 * field at a time. IdentifyOsFromTable tries the rows of OsVersionTable in order and stops at the
 * first match. IdentifyOsByProbing walks majors 6 to 10 and the minors the table lacks, then looks
 * for a service pack. Both fill in the product type and platform id from the Probe functions,
 * which test each candidate value in turn.
 */
#include "base/common/OsVersion.h"

// Order matters, since the first matching row wins; each row costs up to three VerifyVersionInfoW
// calls.
const OsVersionRow OsVersionTable[16] = {
    {10, 0, 0}, {6, 3, 0}, {6, 2, 0}, {6, 1, 1}, {6, 1, 0}, {5, 1, 3}, {5, 1, 2}, {5, 1, 1},
    {5, 1, 0},  {6, 0, 2}, {6, 0, 1}, {6, 0, 0}, {5, 2, 2}, {5, 2, 1}, {5, 2, 0}, {5, 1, 4},
};

namespace {

// One VerifyVersionInfoW test for equality of the field that set fills in.
template <class Set>
bool Equals(DWORD type, Set set) {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  set(info);
  // The condition mask covers only the one field, so the other zeroed fields of info are not
  // compared.
  return VerifyVersionInfoW(&info, type, VerSetConditionMask(0, type, VER_EQUAL)) != FALSE;
}

bool MajorIs(DWORD major) { return Equals(VER_MAJORVERSION, [&](OSVERSIONINFOEXW& i) { i.dwMajorVersion = major; }); }
bool MinorIs(DWORD minor) { return Equals(VER_MINORVERSION, [&](OSVERSIONINFOEXW& i) { i.dwMinorVersion = minor; }); }
bool ServicePackIs(WORD major) {
  return Equals(VER_SERVICEPACKMAJOR, [&](OSVERSIONINFOEXW& i) { i.wServicePackMajor = major; });
}

}  // namespace

bool IsProductType(BYTE type) { return Equals(VER_PRODUCT_TYPE, [&](OSVERSIONINFOEXW& i) { i.wProductType = type; }); }
bool IsPlatformId(DWORD id) { return Equals(VER_PLATFORMID, [&](OSVERSIONINFOEXW& i) { i.dwPlatformId = id; }); }

// Tested in the order 1, 3, 2; 0 when none of them matches.
BYTE ProbeProductType() {
  if (IsProductType(1)) return 1;
  if (IsProductType(3)) return 3;
  if (IsProductType(2)) return 2;
  return 0;
}

int ProbePlatformId() {
  for (int id = 0; id <= 2; ++id) {
    if (IsPlatformId(static_cast<DWORD>(id))) return id;
  }
  return -1;
}

bool IdentifyOsFromTable(OsVersionInfo& info) {
  for (const OsVersionRow& row : OsVersionTable) {
    // A row that fails on major skips the minor and service-pack tests.
    if (MajorIs(row.major) && MinorIs(row.minor) && ServicePackIs(row.servicePackMajor)) {
      info = OsVersionInfo{row.major, row.minor, row.servicePackMajor, ProbeProductType(), ProbePlatformId()};
      return true;
    }
  }
  return false;
}

bool IdentifyOsByProbing(OsVersionInfo& info) {
  for (DWORD major = 6; major <= 10; ++major) {
    if (!MajorIs(major)) continue;
    // 6.0 to 6.2 are in the table.
    const DWORD first_minor = major == 6 ? 3 : 0;
    for (DWORD minor = first_minor; minor <= 5; ++minor) {
      if (!MinorIs(minor)) continue;
      info.majorVersion = major;
      info.minorVersion = minor;
      info.productType = ProbeProductType();
      info.platformId = ProbePlatformId();
      // On the first minor tried for a major, pack 0 is not tested; when no pack from the start to
      // 4 matches, servicePackMajor keeps whatever the caller had in it.
      for (WORD pack = minor == first_minor ? 1 : 0; pack <= 4; ++pack) {
        if (ServicePackIs(pack)) {
          info.servicePackMajor = pack;
          break;
        }
      }
      return true;
    }
  }
  return false;
}
