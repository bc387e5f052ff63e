#define CATCH_CONFIG_RUNNER
#include "helpers/CatchSession.h"

#include <catch2/catch.hpp>

int linebird::testing::runCatchSession(int argc, char* argv[])
{
    return Catch::Session().run(argc, argv);
}
