// The renderer's library runs without a message loop, so its tests run under Catch's own main.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
