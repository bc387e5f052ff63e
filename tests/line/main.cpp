// The line needs no message loop, so its tests run straight under Catch.
#include "helpers/CatchSession.h"

int main(int argc, char* argv[])
{
    return linebird::testing::runCatchSession(argc, argv);
}
