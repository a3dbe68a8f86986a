/*
 * Tests the client's settings layer: data-folder paths, the integer setting getters and their
 * defaults, how CGeneralSettings::Set routes a name to the ini file, the mute handler or autorun,
 * the autorun and launcher registry values, and CIniFile reads and writes. Each test starts as a
 * fresh user whose data home, registry hive and executable path all point into one temporary
 * folder. Several tests put a plain file called "blocked" in the way and point XDG_DATA_HOME below
 * it, so the data folder cannot be created and every path getter returns an empty string.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/AutoRun.h"
#include "base/DataFolders.h"
#include "base/GeneralSettings.h"
#include "base/IniFile.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/system_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

using win32::testing::ReadFileText;

// A fresh user: local application data under a temporary folder, a hive of
// its own, the program installed as install/1.7.5.1/Client.
class SettingsTest : public ::testing::Test {
 protected:
  // Writes the given text to the file that GetIniPath names under this fixture's data home, and
  // returns what WriteFile returns.
  std::string Ini(const std::string& content) { return dir.WriteFile("data/Kestrel/ZEL/zel.ini", content); }

  // Declared first, so it is built before the scopes below that use its paths. It is destroyed
  // last, so each scope ends before the folder it points into goes.
  win32::testing::TempDir dir;
  win32::testing::EnvScope data_home{"XDG_DATA_HOME", dir.Path("data").c_str()};
  win32::testing::RegistryFileScope registry{dir.Path("hive")};
  // The launcher that the autorun and launcher tests expect sits two levels up, at
  // install/ZELClient.
  win32::testing::ExecutablePathScope exe{dir.WPath("install/1.7.5.1/Client")};
};

TEST_F(SettingsTest, DataFolderAndItsPathsAreMadeOnFirstUse) {
  // Only the folder path ends with a separator; the sub-folder and file paths below do not.
  EXPECT_EQ(GetAppDataDir(), dir.WPath("data/Kestrel/ZEL/"));
  EXPECT_NE(GetFileAttributesW(dir.WPath("data/Kestrel/ZEL").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetDataSubDir(L"log"), dir.WPath("data/Kestrel/ZEL/log"));
  // An exact match with FILE_ATTRIBUTE_DIRECTORY: the call itself made "log" as a plain folder.
  EXPECT_EQ(GetFileAttributesW(dir.WPath("data/Kestrel/ZEL/log").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetIniPath(), dir.WPath("data/Kestrel/ZEL/zel.ini"));
  EXPECT_EQ(GetGroupTaskIniPath(), dir.WPath("data/Kestrel/ZEL/group-task.ini"));
  // GetIniPath only names the file; writing it is left to the settings code.
  EXPECT_EQ(GetFileAttributesW(GetIniPath().c_str()), INVALID_FILE_ATTRIBUTES);  // not created here
  // A plain file where a sub-folder belongs: the path is returned all the same.
  dir.WriteFile("data/Kestrel/ZEL/Image", "");
  EXPECT_EQ(GetDataSubDir(L"Image"), dir.WPath("data/Kestrel/ZEL/Image"));
}

TEST_F(SettingsTest, NoDataFolderMeansNoPaths) {
  // A file named "blocked" makes "blocked/data" impossible to create, so the data folder cannot
  // exist.
  dir.WriteFile("blocked", "");
  win32::testing::EnvScope blocked("XDG_DATA_HOME", dir.Path("blocked/data").c_str());
  EXPECT_EQ(GetAppDataDir(), L"");
  EXPECT_EQ(GetDataSubDir(L"log"), L"");
  EXPECT_EQ(GetIniPath(), L"");
  EXPECT_EQ(GetGroupTaskIniPath(), L"");
}

TEST_F(SettingsTest, GettersReadTheirKeyWithDefaults) {
  using Getter = int (*)();
  // without_data_folder is what the getter returns when the data folder cannot be made: 0 for the
  // ZEL section, 1 for Notice.
  struct Setting {
    Getter get;
    const char* section;
    const char* key;
    int without_data_folder;
  } settings[] = {
      {GetCloseExit, "ZEL", "CloseExit", 0},          {GetPopupDefault, "ZEL", "PopupDefault", 0},
      {GetNotifyFlashIcon, "Notice", "NotifyFlashIcon", 1}, {GetNotifySound, "Notice", "NotifySound", 1},
      {GetNotifyBalloon, "Notice", "NotifyBalloon", 1},   {GetNotifyShow, "Notice", "NotifyShow", 1},
  };
  // A missing key or an empty value reads as the default 1. Text that is not a number reads as 0,
  // and "2" reads as 2.
  struct Content {
    const char* name;
    const char* value;  // null: key missing
    int expected;
  } contents[] = {{"missing key", nullptr, 1}, {"empty", "", 1}, {"text", "abc", 0},
                  {"zero", "0", 0},            {"two", "2", 2}};
  for (const auto& s : settings) {
    ::unlink(dir.Path("data/Kestrel/ZEL/zel.ini").c_str());
    EXPECT_EQ(s.get(), 1) << s.key << ": missing file";
    for (const auto& c : contents) {
      // For CloseExit and the "two" case this writes "[ZEL]\r\nCloseExit=2\r\n". A null value
      // writes the section header alone.
      Ini(std::string("[") + s.section + "]\r\n" + (c.value ? std::string(s.key) + "=" + c.value + "\r\n" : ""));
      EXPECT_EQ(s.get(), c.expected) << s.key << ": " << c.name;
    }
    // The blocking scope lives only until the end of this iteration, so the next setting sees a
    // working data folder again.
    dir.WriteFile("blocked", "");
    win32::testing::EnvScope blocked("XDG_DATA_HOME", dir.Path("blocked/data").c_str());
    EXPECT_EQ(s.get(), s.without_data_folder) << s.key << ": no data folder";
  }
}

// Keeps every OnMuteChanged argument in the order the calls came.
class MuteRecorder : public IGeneralSettingsHandler {
 public:
  void OnMuteChanged(bool mute) override { calls.push_back(mute); }
  std::vector<bool> calls;
};

TEST_F(SettingsTest, SetRoutesEachNameToItsPlace) {
  // The launcher must exist for the BootRunner case, which turns autorun on instead of writing the
  // file.
  dir.WriteFile("install/ZELClient", "");
  struct Case {
    const wchar_t* name;
    int value;
    const char* file_after;  // null: nothing in the file
    std::vector<bool> mute_calls;
  } cases[] = {
      {L"CloseExit", 0, "[ZEL]\r\nCloseExit=0\r\n", {}},
      {L"popupdefault", 1, "[ZEL]\r\npopupdefault=1\r\n", {}},
      {L"NotifySound", 0, "[Notice]\r\nNotifySound=0\r\n", {true}},
      {L"notifysound", 5, "[Notice]\r\nnotifysound=5\r\n", {false}},
      {L"NotifyBalloon", 0, "[Notice]\r\nNotifyBalloon=0\r\n", {}},
      {L"AnythingElse", 3, "[Notice]\r\nAnythingElse=3\r\n", {}},
      {L"BootRunner", 1, nullptr, {}},
  };
  for (const auto& c : cases) {
    ::unlink(dir.Path("data/Kestrel/ZEL/zel.ini").c_str());
    MuteRecorder handler;
    CGeneralSettings settings(&handler);
    // A nonzero return means Set succeeded.
    EXPECT_NE(settings.Set(c.name, c.value), 0) << c.name;
    EXPECT_EQ(handler.calls, c.mute_calls) << c.name;
    EXPECT_EQ(ReadFileText(dir.Path("data/Kestrel/ZEL/zel.ini")), c.file_after ? c.file_after : "") << c.name;
  }
  // This comes from the BootRunner=1 case, the only one that touches autorun.
  EXPECT_TRUE(IsAutoRunEnabled());
  // Without a handler, and without a data folder.
  EXPECT_NE(CGeneralSettings(nullptr).Set(L"NotifySound", 1), 0);
  dir.WriteFile("blocked", "");
  win32::testing::EnvScope blocked("XDG_DATA_HOME", dir.Path("blocked/data").c_str());
  MuteRecorder handler;
  // Without a data folder Set fails and the handler is never told, so no mute change is reported
  // for a value that was not stored.
  EXPECT_EQ(CGeneralSettings(&handler).Set(L"NotifySound", 0), 0);
  EXPECT_TRUE(handler.calls.empty());
}

TEST_F(SettingsTest, AutoRunNeedsTheLauncherAboveTheProgram) {
  // Before install/ZELClient exists there is nothing to register, so autorun stays off.
  EXPECT_FALSE(SetAutoRun(true));
  EXPECT_FALSE(IsAutoRunEnabled());
  dir.WriteFile("install/ZELClient", "");
  ASSERT_TRUE(SetAutoRun(true));
  EXPECT_TRUE(IsAutoRunEnabled());
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  wchar_t value[300] = {};
  DWORD type = 0, size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, L"KestrelZel", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The stored value is the full launcher path wrapped in double quotes.
  EXPECT_EQ(value, L"\"" + dir.WPath("install/ZELClient") + L"\"");
  EXPECT_TRUE(SetAutoRun(false));
  EXPECT_FALSE(IsAutoRunEnabled());
  // Turning autorun off a second time reports false, because the value is already gone.
  EXPECT_FALSE(SetAutoRun(false));  // nothing left to delete
}

TEST_F(SettingsTest, AutoRunValueMustBeATerminatedString) {
  HKEY key;
  // RegCreateKeyExW is used because this test writes the Run value itself, without SetAutoRun.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t unquoted[] = L"/opt/zel/ZELClient";
  const std::wstring too_long(300, L'x');
  struct Case {
    DWORD type;
    const void* data;
    DWORD size;
    bool enabled;
  } cases[] = {
      {REG_SZ, unquoted, sizeof unquoted, true},  // written without quotes by an older version
      {REG_EXPAND_SZ, unquoted, sizeof unquoted, true},
      {REG_SZ, unquoted, sizeof unquoted - sizeof(wchar_t), false},  // no terminator
      {REG_BINARY, unquoted, sizeof unquoted, false},
      {REG_SZ, too_long.c_str(), static_cast<DWORD>((too_long.size() + 1) * sizeof(wchar_t)), false},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same value, so each check sees only that case's type and data.
    RegSetValueExW(key, L"KestrelZel", 0, c.type, static_cast<const BYTE*>(c.data), c.size);
    EXPECT_EQ(IsAutoRunEnabled(), c.enabled) << c.type << " " << c.size;
  }
  RegCloseKey(key);
}

TEST_F(SettingsTest, RegisteredLauncherPath) {
  // The outputs start with stale values, which shows that ReadRegisteredExePath clears them when
  // the key is missing.
  std::wstring path = L"stale";
  int found = 7;
  ReadRegisteredExePath(path, found);
  EXPECT_EQ(path, L"");
  EXPECT_EQ(found, 0);

  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KestrelZel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::wstring launcher = dir.WPath("install/ZELClient");
  const auto set = [&](DWORD type, const std::wstring& text) {
    RegSetValueExW(key, L"ExePath", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  };
  set(REG_EXPAND_SZ, launcher);
  ReadRegisteredExePath(path, found);
  // REG_EXPAND_SZ is ignored here, although IsAutoRunEnabled accepts it for the Run value.
  EXPECT_EQ(found, 0);  // only REG_SZ counts
  set(REG_SZ, launcher);
  ReadRegisteredExePath(path, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(path, launcher);
  // GetLauncherPath also needs the registered file to exist, not only the registry value.
  EXPECT_EQ(GetLauncherPath(), L"");  // the file does not exist
  dir.WriteFile("install/ZELClient", "");
  EXPECT_EQ(GetLauncherPath(), launcher);
  // A value without its terminator still reads whole.
  RegSetValueExW(key, L"ExePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(launcher.c_str()),
                 static_cast<DWORD>(launcher.size() * sizeof(wchar_t)));
  EXPECT_EQ(GetLauncherPath(), launcher);
  RegCloseKey(key);
}

TEST_F(SettingsTest, IniFileReadsAndWritesOneSection) {
  const std::string file = Ini("[url]\r\nzel=https://example.test/\r\nempty=\r\n");
  // CIniFile is bound to one file and one section. Its key lookups ignore case, so "ZEL" finds
  // "zel".
  CIniFile ini(dir.WPath("data/Kestrel/ZEL/zel.ini"), L"url");
  bool found = false;
  EXPECT_EQ(ini.GetString(L"ZEL", &found), L"https://example.test/");
  EXPECT_TRUE(found);
  EXPECT_EQ(ini.GetString(L"empty", &found), L"");
  // An empty value reads the same as a missing key: empty text, with found set to false.
  EXPECT_FALSE(found);
  EXPECT_EQ(ini.GetString(L"missing"), L"");
  EXPECT_TRUE(ini.WriteInt(L"count", -12));
  EXPECT_EQ(ini.GetString(L"count"), L"-12");
  EXPECT_TRUE(ini.WriteString(L"file", L"/data/Download/1/setup 2.exe"));
  EXPECT_EQ(ini.GetString(L"file"), L"/data/Download/1/setup 2.exe");
  // Writing an empty string makes the key read as missing afterwards.
  EXPECT_TRUE(ini.WriteString(L"file", L""));
  EXPECT_EQ(ini.GetString(L"file", &found), L"");
  EXPECT_FALSE(found);
  const std::wstring long_value(6000, L'v');
  EXPECT_TRUE(ini.WriteString(L"long", long_value));
  // GetString returns at most 5120 characters, even though all 6000 were written.
  EXPECT_EQ(ini.GetString(L"long").size(), 5120u);
  // When the folder does not exist, both writers return false.
  EXPECT_FALSE(CIniFile(dir.WPath("no-folder/x.ini"), L"s").WriteInt(L"k", 1));
  EXPECT_FALSE(CIniFile(dir.WPath("no-folder/x.ini"), L"s").WriteString(L"k", L"v"));
}

// The whole-value getter reads values of any length, also those that fill
// its buffer exactly; GetString keeps its limit.
TEST_F(SettingsTest, IniFileReadsWholeValuesOfAnyLength) {
  Ini("");
  CIniFile ini(dir.WPath("data/Kestrel/ZEL/zel.ini"), L"GroupTaskList");
  // The lengths sit on both sides of 5120 and of its double, 10240.
  for (size_t length : {0u, 1u, 5119u, 5120u, 5121u, 10240u, 10241u, 100000u}) {
    SCOPED_TRACE(length);
    std::wstring value(length, L'v');
    // A different last character shows up any read that cuts off the tail.
    if (length) value.back() = L'}';
    EXPECT_TRUE(ini.WriteString(L"123", value));
    // found starts out opposite to the expected result, so the check proves that the getter set
    // it.
    bool found = !length;
    EXPECT_EQ(ini.GetWholeString(L"123", &found), value);
    EXPECT_EQ(found, length > 0);
    // GetString cuts off at 5120 characters, where GetWholeString does not.
    EXPECT_EQ(ini.GetString(L"123").size(), std::min<size_t>(length, 5120));
  }
  EXPECT_EQ(ini.GetWholeString(L"missing"), L"");
}

}  // namespace
