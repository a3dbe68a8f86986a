// The secret watch finds a secret wherever it lies in the stream of stderr,
// split between writes or after much other text, and in glog records.
#include <glog/logging.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SecretWatch.h"

namespace {

using test_support::SecretScan;
using test_support::SecretWatch;

TEST(SecretScanTest, FindsASecretHoweverTheTextIsCut) {
  const std::string filler(10000, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool seen;
  } cases[] = {
      {"in one piece", {"a Secr3t b"}, true},
      {"split in two", {"a Sec", "r3t b"}, true},
      {"a letter a piece", {"S", "e", "c", "r", "3", "t"}, true},
      {"after much other text", {filler, filler + "Secr3t"}, true},
      {"split around much other text", {filler + "Sec", filler, "r3t"}, false},
      {"only its beginning", {"Secr3", ""}, false},
  };
  for (const Case& c : cases) {
    // A fresh scan is used for each case. Index 1 is "Secr3t", and index 0, "0ther", never occurs,
    // which checks that nothing else matches.
    SecretScan scan({"0ther", "Secr3t"});
    for (const std::string& piece : c.pieces) scan.Feed(piece.data(), piece.size());
    EXPECT_EQ(c.seen, scan.Seen(1)) << c.name;
    EXPECT_FALSE(scan.Seen(0)) << c.name;
  }
}

// The failures of the watch's end.
std::string Failures(SecretWatch& watch) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // TearDown's expectation failures are caught here on this thread, so they come back as text
    // instead of failing this test.
    watch.TearDown();
  }
  std::string text;
  for (int i = 0; i < results.size(); ++i) text += std::string(results.GetTestPartResult(i).message()) + "\n";
  return text;
}

TEST(SecretWatchTest, FailsOnASecretWrittenToStderrInPieces) {
  SecretWatch watch({"Secr3t"});
  // SetUp is called directly here, instead of registering the watch as a global environment.
  watch.SetUp();
  std::fputs("a Sec", stderr);
  // The flush sends the first half before the second is written, so the secret reaches the pipe in
  // separate writes.
  std::fflush(stderr);
  std::fputs("r3t b\n", stderr);
  const std::string failures = Failures(watch);
  EXPECT_NE(std::string::npos, failures.find("stderr holds a secret")) << failures;
  // The sink sees only glog records, so raw stderr output must not produce a log-record failure.
  EXPECT_EQ(std::string::npos, failures.find("a log record")) << failures;
}

TEST(SecretWatchTest, FailsOnASecretInALogRecord) {
  SecretWatch watch({"Secr3t"});
  watch.SetUp();
  LOG(WARNING) << "a Secr3t b";
  const std::string failures = Failures(watch);
  EXPECT_NE(std::string::npos, failures.find("a log record holds a secret")) << failures;
}

TEST(SecretWatchTest, PassesWithoutSecrets) {
  SecretWatch watch({"Secr3t"});
  watch.SetUp();
  // Neither stream holds the exact secret, since each near miss has a space inside it.
  std::fputs("Secr3 t\n", stderr);
  LOG(WARNING) << "Sec r3t";
  EXPECT_EQ("", Failures(watch));
}

}  // namespace
