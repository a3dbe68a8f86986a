/*
 * Runs a copy of the Client in a private temporary directory and talks to it over a Unix stream
 * socket, one JSON object per line. The constructor builds the install, home and run folders and
 * copies the program and its test.ini. Start spawns it with HOME, the XDG folders and the driver
 * socket pointed into that directory, and its stdout and stderr sent to files there; Connect then
 * retries until the socket accepts. Send and Receive share the socket and the m_pending buffer,
 * and each parsed object is appended to m_received with a matching m_taken flag that WaitFor sets.
 * Terminate reaps the child, and the destructor kills whatever still runs and deletes the
 * directory unless it is kept.
 */
#include "ClientRun.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// The inherited environment, which Start copies for the child before it sets its own variables.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// An unopened file inserts no characters, so a missing log yields empty text and FilesContaining
// simply finds nothing in it.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Clamped at zero so the result can go straight to poll: a deadline passed by 5 ms gives 0, not
// -5, which poll would treat as an infinite wait.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// If mkdtemp fails, m_root stays empty; Start then reports "no install layout" and the destructor
// removes nothing. Filesystem errors here are not checked, and a failed copy shows up in Start as
// a missing m_program.
ClientRun::ClientRun(const std::string& client_program, const std::string& test_ini, bool keep) : m_keep(keep) {
  char templ[] = "/tmp/message-road-XXXXXX";
  if (!mkdtemp(templ)) return;
  m_root = templ;
  std::error_code error;
  const fs::path install = fs::path(m_root) / "install" / "1.0.0.1";
  fs::create_directories(install, error);
  fs::create_directories(fs::path(m_root) / "home", error);
  fs::create_directories(fs::path(m_root) / "run", error);
  fs::permissions(fs::path(m_root) / "run", fs::perms::owner_all, error);
  m_program = (install / "Client").string();
  fs::copy_file(client_program, m_program, fs::copy_options::overwrite_existing, error);
  std::ofstream(install / "test.ini", std::ios::binary) << test_ini;
}

// The socket is closed first; SIGKILL plus a blocking waitpid leaves no zombie. After Terminate or
// a failed Start, m_pid is -1, so nothing is signalled twice.
ClientRun::~ClientRun() {
  if (m_fd >= 0) close(m_fd);
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  std::error_code error;
  if (!m_keep && !m_root.empty()) fs::remove_all(m_root, error);
}

bool ClientRun::Start(std::string& error) {
  if (m_root.empty() || !fs::exists(m_program)) {
    error = "no install layout";
    return false;
  }
  const std::string home = m_root + "/home";
  const std::pair<std::string, std::string> settings[] = {
      {"HOME", home},
      {"XDG_DATA_HOME", home + "/data"},
      {"XDG_CONFIG_HOME", home + "/config"},
      {"XDG_RUNTIME_DIR", m_root + "/run"},
      {"ZEL_CEF_DRIVER", m_root + "/driver.sock"},
  };
  std::vector<std::string> environment;
  // Drops every inherited variable whose "NAME=" prefix matches a setting, then appends the
  // settings, so the child sees each one exactly once. For example "HOME=/root" is dropped, but
  // "HOMEDIR=x" is kept because "HOME=" is not its prefix.
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : settings) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp and argv point into `environment` and `program`, so both must stay alive until
  // posix_spawn returns.
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::string program = m_program;
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdin reads /dev/null, and stdout and stderr are truncated files under the root, which
  // FilesContaining searches later.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = m_root + "/stdout.txt";
  const std::string err = m_root + "/stderr.txt";
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn returns the error number instead of setting errno, so the message is built from
  // `result`.
  const int result = posix_spawn(&m_pid, m_program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    m_pid = -1;
    error = std::string("cannot start: ") + std::strerror(result);
    return false;
  }
  return true;
}

// A timeout of zero or less skips the loop and returns false at once.
bool ClientRun::Connect(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::string path = m_root + "/driver.sock";
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The zero-initialised address keeps the last byte as the terminator; a longer path would be cut
  // short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  while (Clock::now() < deadline) {
    // A WNOHANG wait that returns the pid has already reaped the child, so m_pid is cleared to
    // stop any later kill or wait on it.
    if (m_pid <= 0 || waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      m_fd = fd;
      return true;
    }
    close(fd);
    // The program is still starting: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The trailing newline is the frame that Receive splits on, so the JSON itself is written without
// indentation or line breaks.
bool ClientRun::Send(const Json::Value& message) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  const std::string line = Json::writeString(builder, message) + "\n";
  size_t sent = 0;
  while (m_fd >= 0 && sent < line.size()) {
    // A long line goes out while the program writes too: what it sends is
    // read meanwhile, or both would wait on a full channel.
    pollfd fd = {m_fd, POLLIN | POLLOUT, 0};
    if (poll(&fd, 1, -1) < 0) continue;
    if ((fd.revents & POLLIN) && !Receive(0)) return false;
    if (!(fd.revents & POLLOUT)) continue;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. MSG_DONTWAIT can
    // hit a buffer that filled again after poll, which the next line retries.
    const ssize_t n = send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // A zero or failed send ends the attempt but leaves the socket open.
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return m_fd >= 0;
}

bool ClientRun::Receive(int timeout_ms) {
  if (m_fd < 0) return false;
  pollfd fd = {m_fd, POLLIN, 0};
  // A poll timeout or error reads nothing and returns true; only a closed channel reports false.
  if (poll(&fd, 1, timeout_ms) <= 0) return true;
  char buffer[65536];
  const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
  // Zero means the peer closed. Either way m_fd becomes -1, which also ends Send's loop and makes
  // later calls return false.
  if (n <= 0) {
    close(m_fd);
    m_fd = -1;
    return false;
  }
  m_pending.append(buffer, static_cast<size_t>(n));
  // Only complete lines are parsed; a tail such as "b" of "a\nb" stays in m_pending for the next
  // read. Lines that fail to parse or are not objects are dropped, which keeps m_taken the same
  // length as m_received.
  for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(m_pending.substr(0, end));
    m_pending.erase(0, end + 1);
    Json::Value message;
    if (Json::parseFromStream(builder, in, &message, &errors) && message.isObject()) {
      m_received.push_back(message);
      m_taken.push_back(false);
    }
  }
  return true;
}

std::optional<Json::Value> ClientRun::WaitFor(const std::function<bool(const Json::Value&)>& match, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Messages taken at the front are never looked at again, and each wait
  // looks at every message once: long runs stay linear.
  while (m_firstUntaken < m_taken.size() && m_taken[m_firstUntaken]) ++m_firstUntaken;
  for (size_t from = m_firstUntaken;;) {
    for (size_t i = from; i < m_received.size(); ++i) {
      if (m_taken[i] || !match(m_received[i])) continue;
      m_taken[i] = true;
      return m_received[i];
    }
    // The next pass scans only messages that arrived after this one, so nothing is matched twice.
    from = m_received.size();
    // With a zero timeout only the messages already received are searched. A read that brings a
    // non-matching message loops again until the deadline.
    if (Remaining(deadline) == 0 || !Receive(Remaining(deadline))) {
      // A closed channel may still have left something new.
      if (m_received.size() == from) return std::nullopt;
    }
  }
}

// Returns a copy, so later receives do not change it.
std::vector<Json::Value> ClientRun::Received() const { return m_received; }

std::optional<int> ClientRun::Terminate(int timeout_ms) {
  if (m_pid <= 0) return std::nullopt;
  kill(m_pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(m_pid, &status, WNOHANG);
    if (ended == m_pid) break;
    // On timeout the child is force-killed and reaped, and nullopt tells the caller it did not end
    // by itself.
    if (Remaining(deadline) == 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
      return std::nullopt;
    }
    // Keeps reading so that the program never blocks on a full channel.
    Receive(20);
  }
  m_pid = -1;
  // An end by a signal also gives nullopt; otherwise the result is the low eight bits of the exit
  // status.
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// Stdout and stderr are always searched. Under home, a file counts if its folder is named "log" or
// its name starts with "console.log", such as "console.log.1". An iteration error ends the walk,
// and results follow that search order.
std::vector<std::string> ClientRun::FilesContaining(const std::string& text) const {
  std::vector<fs::path> files = {fs::path(m_root) / "stdout.txt", fs::path(m_root) / "stderr.txt"};
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(fs::path(m_root) / "home", error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    const bool log_folder = it->path().parent_path().filename() == "log";
    if (log_folder || name.rfind("console.log", 0) == 0) files.push_back(it->path());
  }
  std::vector<std::string> found;
  for (const fs::path& file : files)
    if (ReadAll(file).find(text) != std::string::npos) found.push_back(file.string());
  return found;
}

}  // namespace e2e
