// A second process for the named-mutex tests: mutex_holder NAME [own].
// Creates the mutex (taking it at once with "own") and prints "created" or
// "exists", then obeys lines on standard input: "wait MS" prints "owned" or
// "timeout", "release" prints "released" or "not owner", "close" prints
// "closed"; "exit" or the end of input ends it without releasing anything.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string name = argv[1];
  const bool own = argc > 2 && std::string(argv[2]) == "own";
  HANDLE mutex = CreateMutexW(nullptr, own ? TRUE : FALSE, std::wstring(name.begin(), name.end()).c_str());
  if (!mutex) return 3;
  std::cout << (GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "created") << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") {
    if (line.rfind("wait ", 0) == 0) {
      const DWORD ms = static_cast<DWORD>(std::atoi(line.c_str() + 5));
      std::cout << (WaitForSingleObject(mutex, ms) == WAIT_OBJECT_0 ? "owned" : "timeout") << std::endl;
    } else if (line == "release") {
      std::cout << (ReleaseMutex(mutex) ? "released" : "not owner") << std::endl;
    } else if (line == "close") {
      CloseHandle(mutex);
      std::cout << "closed" << std::endl;
    }
  }
  std::_Exit(0);  // whatever it holds goes with the process
}
