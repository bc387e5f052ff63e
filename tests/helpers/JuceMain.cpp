// The main of the test executables whose tests need JUCE's message thread and GUI.
#include "helpers/CatchSession.h"

#include <juce_events/juce_events.h>

int main(int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    return linebird::testing::runCatchSession(argc, argv);
}
