// The shared library KillZelProcess: its exports live in KillZelProcess.cpp.
