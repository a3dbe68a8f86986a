// Compiled into every test program that links test_support.
//
// glog stamps each record with the local time; glibc's tzset() frees and
// copies the zone name under a lock of its own, which ThreadSanitizer does
// not see, so records written from two threads look like a race.
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }

// A thread's resolver state (the name server addresses res_send copies) lives
// in glibc's thread-local storage and is freed after the sanitizer has already
// let go of the ending thread. A program that ends while libcurl's resolver
// thread ends would see it reported as a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:res_context_send\n"; }
