/*
 * Tests the operating-system identification helpers against identities faked with OsIdentityScope.
 * IdentifyOsFromTable is checked for versions found in a fixed list, IdentifyOsByProbing for
 * versions found by trying values, and then the product-type and platform probes. Os builds each
 * identity, with product type 1 and platform 2 unless told otherwise.
 */
#include "base/common/OsVersion.h"

#include <gtest/gtest.h>

#include "win32/testing/system_driver.h"

namespace {

win32::OsIdentity Os(DWORD major, DWORD minor, WORD pack, BYTE product = 1, DWORD platform = 2) {
  win32::OsIdentity os;
  os.major = major;
  os.minor = minor;
  os.service_pack_major = pack;
  os.product_type = product;
  os.platform_id = platform;
  return os;
}

TEST(OsIdentification, TableFindsListedVersions) {
  struct Case {
    win32::OsIdentity os;
    bool found;
    DWORD major, minor;
    WORD pack;
  } cases[] = {
      {Os(10, 0, 0), true, 10, 0, 0}, {Os(6, 1, 1), true, 6, 1, 1}, {Os(5, 1, 4), true, 5, 1, 4},
      {Os(6, 4, 0), false, 0, 0, 0},  {Os(10, 0, 1), false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    win32::testing::OsIdentityScope scope(c.os);
    // Every field starts at 99, so a miss can be seen to leave info untouched.
    OsVersionInfo info = {99, 99, 99, 99, 99};
    EXPECT_EQ(IdentifyOsFromTable(info), c.found) << c.os.major << "." << c.os.minor;
    if (c.found) {
      EXPECT_EQ(info.majorVersion, c.major);
      EXPECT_EQ(info.minorVersion, c.minor);
      EXPECT_EQ(info.servicePackMajor, c.pack);
      EXPECT_EQ(info.productType, 1);
      EXPECT_EQ(info.platformId, 2);
    } else {
      EXPECT_EQ(info.majorVersion, 99u);  // untouched
    }
  }
}

TEST(OsIdentification, ProbingFindsUnlistedVersions) {
  struct Case {
    win32::OsIdentity os;
    bool found;
    DWORD minor;
    WORD pack;
  } cases[] = {
      {Os(6, 4, 0), true, 4, 0},  // not the first minor tried: service packs from 0
      {Os(6, 3, 2), true, 3, 2},  // the first minor tried: service packs from 1
      {Os(6, 3, 0), true, 3, 77},  // and none matched, so the field stays
      {Os(6, 1, 0), false, 0, 0},
      {Os(10, 6, 0), false, 0, 0},
      {Os(11, 0, 0), false, 0, 0},
  };
  for (const auto& c : cases) {
    win32::testing::OsIdentityScope scope(c.os);
    // The service pack starts at 77, the value the 6.3 case with pack 0 expects back.
    OsVersionInfo info = {0, 0, 77, 0, 0};
    EXPECT_EQ(IdentifyOsByProbing(info), c.found) << c.os.major << "." << c.os.minor;
    if (c.found) {
      EXPECT_EQ(info.majorVersion, c.os.major);
      EXPECT_EQ(info.minorVersion, c.minor);
      EXPECT_EQ(info.servicePackMajor, c.pack);
    }
  }
}

TEST(OsIdentification, ProductTypeAndPlatformProbes) {
  struct Case {
    BYTE product;
    DWORD platform;
    BYTE probed_product;
    int probed_platform;
  } cases[] = {{1, 2, 1, 2}, {3, 1, 3, 1}, {2, 0, 2, 0}, {9, 5, 0, -1}};
  for (const auto& c : cases) {
    win32::testing::OsIdentityScope scope(Os(10, 0, 0, c.product, c.platform));
    EXPECT_EQ(ProbeProductType(), c.probed_product);
    EXPECT_EQ(ProbePlatformId(), c.probed_platform);
  }
}

}  // namespace
