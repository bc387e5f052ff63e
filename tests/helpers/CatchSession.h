#pragma once

namespace linebird::testing
{
// Runs the executable's Catch tests with its command line. Catch's implementation is compiled once,
// in CatchSession.cpp, for every test executable of the build: each main starts only what its own
// tests need, then hands over here.
int runCatchSession(int argc, char* argv[]);
} // namespace linebird::testing
