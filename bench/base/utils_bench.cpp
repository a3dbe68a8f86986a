// FileMd5Hex against md5sum and ZipFolder against "zip -r -6" on one 200 MB
// folder of log-like files; prints each pair's times and our speed as a
// ratio of theirs (above 1 is faster).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/common/Md5.h"
#include "base/common/Zip.h"
#include "win32/testing/temp_dir.h"

namespace {

// Forty files of 5 MB each make the 200 MB folder; the size printed in main is kFiles * kFileSize
// >> 20 = 209715200 >> 20 = 200.
constexpr int kFiles = 40;
constexpr size_t kFileSize = 5 * 1024 * 1024;
constexpr int kRuns = 3;

// Writes kFiles files under logs/ in dir and returns the strings WriteFile gives back, which the
// md5 steps use as the files' paths. The engine's fixed seed of 7 gives the same content on every
// run.
std::vector<std::string> MakeLogFolder(const win32::testing::TempDir& dir) {
  const char* units[] = {"MainContext", "HttpClient", "LogUploader", "BrowserManager", "Wechat",
                         "browser\\wechat_handler", "renderer\\client_renderer"};
  const char* texts[] = {"[PUSH] wx_msg_push answered", "request complete", "timer fired",
                         "query WxGotMsg handled", "dialog id created for contact", "upload finished"};
  std::mt19937 engine(7);
  const auto random = [&engine] { return static_cast<unsigned>(engine()); };
  std::vector<std::string> files;
  for (int f = 0; f < kFiles; ++f) {
    std::string content;
    content.reserve(kFileSize + 256);
    char line[256];
    // Lines are added until the file reaches kFileSize, so each file ends up to one line over it;
    // the extra 256 reserved covers that line.
    while (content.size() < kFileSize) {
      const unsigned r = random();
      // The day, hour, minute, second, thread, unit, line and text all come from separate bit
      // ranges of one draw r. For example, units[r % 7] picks the unit and texts[(r >> 9) % 6] the
      // text.
      std::snprintf(line, sizeof line, "I202601%02u %02u:%02u:%02u.%06u %u %s:%u] %s id=%u size=%u\n", 1 + r % 28,
                    r % 24, (r >> 5) % 60, (r >> 11) % 60, random() % 1000000, 4000 + (r >> 17) % 64,
                    units[r % 7], 20 + (r >> 3) % 400, texts[(r >> 9) % 6], random() % 100000, random() % 65536);
      content += line;
    }
    files.push_back(dir.WriteFile("logs/ZEL.host.user.log.INFO." + std::to_string(f), content));
  }
  return files;
}

// Best of kRuns, in seconds.
double Time(const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Any non-zero status from std::system, such as a missing md5sum or zip, ends the bench with 1
// rather than timing a failed command.
void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The ratio is their time over ours. For example, zip taking 2.0 s against our 1.0 s prints 2.00x.
void Report(const char* ours, double our_time, const char* theirs, double their_time) {
  std::printf("%-12s %7.3f s   %-12s %7.3f s   ratio %.2fx\n", ours, our_time, theirs, their_time,
              their_time / our_time);
}

}  // namespace

int main() {
  win32::testing::TempDir dir;
  const std::vector<std::string> files = MakeLogFolder(dir);
  std::printf("%d files, %zu MB in %s\n", kFiles, kFiles * kFileSize >> 20, dir.Path("logs").c_str());

  // One command line names every file, and its output is thrown away.
  std::string md5sum = "md5sum";
  for (const auto& f : files) md5sum += " " + f;
  md5sum += " > /dev/null";
  Run(md5sum);  // both read from the page cache
  const double our_md5 = Time([&] {
    for (const auto& f : files) {
      // Each char of the path is widened as it stands. A digest whose length is not 32 ends the
      // run, so a failing hash is not timed.
      if (FileMd5Hex(std::wstring(f.begin(), f.end())).size() != 32) std::exit(1);
    }
  });
  const double their_md5 = Time([&] { Run(md5sum); });

  const std::wstring folder = dir.WPath("logs");
  // The logs.zip read at the end is taken as ZipFolder's archive.
  const double our_zip = Time([&] { ZipFolder(folder); });
  // The old ref.zip is removed first, so each run builds a new archive instead of updating the one
  // from the run before.
  const std::string zip = "cd " + dir.path() + " && rm -f ref.zip && zip -q -r -6 ref.zip logs";
  const double their_zip = Time([&] { Run(zip); });

  Report("FileMd5Hex", our_md5, "md5sum", their_md5);
  Report("ZipFolder", our_zip, "zip -r -6", their_zip);
  // Opening at the end makes tellg the file's size; a file that is missing gives -1.
  std::ifstream ours(dir.Path("logs.zip"), std::ios::ate | std::ios::binary);
  std::ifstream theirs(dir.Path("ref.zip"), std::ios::ate | std::ios::binary);
  std::printf("archive sizes: ZipFolder %lld bytes, zip %lld bytes\n", static_cast<long long>(ours.tellg()),
              static_cast<long long>(theirs.tellg()));
  return 0;
}
