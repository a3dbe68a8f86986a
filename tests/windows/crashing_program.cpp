// Writes through a null pointer when run without arguments: an access
// violation nothing handles.
#include <cstdint>

int main(int argc, char**) {
  auto* target = reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(argc - 1));
  *target = 1;
  return 0;
}
