// Looks a name up on a thread and runs a leak check while that thread ends:
// after the address sanitizer has finished with the thread (its last
// thread-specific destructor round) and before glibc frees the thread's
// resolver state. Exit code 0 when the check finds no leak.
#include <netdb.h>
#include <pthread.h>
#include <sanitizer/lsan_interface.h>
#include <semaphore.h>

#include <cstdint>
#include <cstdio>

namespace {

// glibc runs at most this many destructor rounds; the sanitizer's own
// destructor, created first, lets go of the thread in the last one.
constexpr std::uintptr_t kLastRound = 4;

pthread_key_t g_key;
sem_t g_in_last_round;
sem_t g_checked;

void OnThreadEnd(void* value) {
  auto round = reinterpret_cast<std::uintptr_t>(value);
  if (round < kLastRound) {
    pthread_setspecific(g_key, reinterpret_cast<void*>(round + 1));
    return;
  }
  sem_post(&g_in_last_round);
  sem_wait(&g_checked);
}

void* LookUp(void*) {
  addrinfo* found = nullptr;
  if (getaddrinfo("update.zel-lookup.invalid", "80", nullptr, &found) == 0)
    freeaddrinfo(found);
  pthread_setspecific(g_key, reinterpret_cast<void*>(1));
  return nullptr;
}

}  // namespace

int main() {
  sem_init(&g_in_last_round, 0, 0);
  sem_init(&g_checked, 0, 0);
  pthread_key_create(&g_key, OnThreadEnd);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, LookUp, nullptr) != 0) {
    std::fprintf(stderr, "no thread\n");
    return 2;
  }
  sem_wait(&g_in_last_round);
  const int leaked = __lsan_do_recoverable_leak_check();
  sem_post(&g_checked);
  pthread_join(thread, nullptr);
  std::printf("leak check: %s\n", leaked ? "leaks" : "none");
  return leaked ? 1 : 0;
}
