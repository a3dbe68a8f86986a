#include <filesystem>
#include <string>
#include <vector>

#include "http_client_fixture.h"
#include "LogCapture.h"
#include "LoopbackFtpServer.h"

namespace http_test {
namespace {

using test_support::FtpAccount;
using test_support::LogCapture;
using test_support::LoopbackFtpServer;

const char kUser[] = "zel";

std::string UserInfo() { return std::string(kUser) + ":" + kFtpPasswordInUrl; }

class FtpUploadTest : public HttpClientTest {
 protected:
  HttpRequest Upload(const LoopbackFtpServer& server, const std::string& remote, const std::string& local) {
    HttpRequest request = MakeRequest(REQUEST_FTP_UPLOAD, server.Url(UserInfo(), remote));
    request.file = Wide(local);
    return request;
  }

  std::string LocalFile(size_t size) {
    const std::string path = dir_.File("ZEL-log.zip");
    test_support::WriteFileBytes(path, test_support::PatternBytes(size));
    return path;
  }
};

// Folders that the server lacks are made; the password holds an "@".
TEST_F(FtpUploadTest, CreatesMissingFoldersAndStoresTheFileByteIdentical) {
  LoopbackFtpServer server({FtpAccount{kUser, kFtpPassword}});
  const std::string local = LocalFile(300000);
  LogCapture log;
  HttpResponse response = Run(Upload(server, "/logs/2026-01-05/ZEL-log.zip", local));
  EXPECT_EQ(response.code, 0);
  EXPECT_GE(response.elapsedMs, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_TRUE(test_support::ReadFileBytes(server.root() + "/logs/2026-01-05/ZEL-log.zip") ==
              test_support::ReadFileBytes(local));
  EXPECT_TRUE(log.Find(google::GLOG_ERROR, "").empty());
}

// The first STOR breaks off after 1,000,000 bytes. The next attempt asks for
// the size of the server's copy and appends the rest; without that size
// nothing is appended and the upload fails, rather than leaving a copy with a
// repeated start. Cut on every attempt, the upload is tried exactly three
// times and fails; the local file stays as it was.
TEST_F(FtpUploadTest, ACutUploadResumesWhereTheServersCopyEnds) {
  const long cut = 1000000;
  const std::string local = LocalFile(3500000);
  const std::string bytes = test_support::ReadFileBytes(local);
  struct {
    const char* label;
    bool without_size;
    bool cut_every;
    int code;
    std::string server_copy;
    std::vector<std::string> commands;
  } cases[] = {
      {"resumed", false, false, 0, bytes, {"STOR", "APPE"}},
      {"no_remote_size", true, false, 2, bytes.substr(0, cut), {"STOR"}},
      {"cut_every_attempt", false, true, 2, bytes.substr(0, 3 * cut), {"STOR", "APPE", "APPE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::FtpFaults faults;
    faults.cut_first_stor_after = cut;
    faults.cut_every_stor = c.cut_every;
    faults.without_size = c.without_size;
    LoopbackFtpServer server({FtpAccount{kUser, kFtpPassword}}, faults);
    LogCapture log;
    HttpResponse response = Run(Upload(server, "/logs/day/ZEL-log.zip", local));
    EXPECT_EQ(response.code, c.code);
    const std::string copy = test_support::ReadFileBytes(server.root() + "/logs/day/ZEL-log.zip");
    EXPECT_TRUE(copy == c.server_copy) << "server copy of " << copy.size() << " bytes";
    EXPECT_EQ(server.UploadCommands(), c.commands);
    EXPECT_TRUE(test_support::ReadFileBytes(local) == bytes);
    auto errors = log.Find(google::GLOG_ERROR, "");
    ASSERT_EQ(errors.size(), c.commands.size() - (c.code == 0 ? 1 : 0));  // one per failed upload
    for (const auto& error : errors) {
      EXPECT_EQ(error.message.rfind("Ftp upload failed[", 0), 0u);
      EXPECT_EQ(error.file, "HttpClient.cpp");
    }
  }
}

// Failures that no retry mends end with code 2 after all attempts.
TEST_F(FtpUploadTest, RefusedUploadsFail) {
  struct {
    const char* label;
    FtpAccount account;
  } cases[] = {
      {"stor_refused", FtpAccount{kUser, kFtpPassword, "elr"}},
      {"wrong_password", FtpAccount{kUser, "another-password"}},
  };
  const std::string local = LocalFile(50000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackFtpServer server({c.account});
    LogCapture log;
    HttpResponse response = Run(Upload(server, "/ZEL-log.zip", local));
    EXPECT_EQ(response.code, 2);
    EXPECT_GE(response.elapsedMs, 0);
    EXPECT_FALSE(std::filesystem::exists(server.root() + "/ZEL-log.zip"));
    EXPECT_TRUE(std::filesystem::exists(local));
    EXPECT_FALSE(log.Find(google::GLOG_ERROR, "Ftp upload failed[").empty());
  }
}

TEST_F(FtpUploadTest, AMissingLocalFileFailsWithoutTransfer) {
  LoopbackFtpServer server({FtpAccount{kUser, kFtpPassword}});
  HttpResponse response = Run(Upload(server, "/ZEL-log.zip", dir_.File("no-archive.zip")));
  EXPECT_EQ(response.code, 2);
  EXPECT_EQ(response.elapsedMs, -1);
}

}  // namespace
}  // namespace http_test
