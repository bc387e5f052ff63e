// Tests whose code needs no message loop (the line, the renderer) run straight under Catch.
#include "helpers/CatchSession.h"

int main(int argc, char* argv[])
{
    return linebird::testing::runCatchSession(argc, argv);
}
