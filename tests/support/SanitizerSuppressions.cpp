// Compiled into every test program that links test_support.
//
// glog stamps each record with the local time; glibc's tzset() frees and
// copies the zone name under a lock of its own, which ThreadSanitizer does
// not see, so records written from two threads look like a race.
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }
