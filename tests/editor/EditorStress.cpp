// The plug-in's full editor opened in a real desktop window and closed again, over and over, while a
// host's audio thread runs speech through the processor and its automation thread moves parameters.
// This executable builds the product with JUCE's debug checks, so a JUCE assertion or a leaked JUCE
// object is reported on its output; run_editor_stress.sh runs it on a virtual display and fails on
// either.

#include "helpers/Finite.h"
#include "helpers/TemporaryHome.h"
#include "plugin/Processor.h"
#include "shared/TestAudio.h"

#include <catch2/catch.hpp>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <X11/Xlib.h>

using namespace linebird::plugin;

namespace
{
constexpr int kCycles = 200;
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
// Long enough for the window to map and paint and for the editor's timers to poll the read-outs.
constexpr int kShownMilliseconds = 25;

std::atomic<int> xErrors{0};

// A host owns the X connection's error handling; JUCE installs a handler of its own only in a JUCE
// application. Without one, Xlib ends the process at JUCE's first request that names a window-manager
// atom, which a display without a window manager does not have, as this one does not.
int countXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

struct Counters
{
    std::atomic<int> blocks{0};
    std::atomic<int> blocksWithBadSamples{0};
    std::atomic<int> parameterChanges{0};
};

// The host's audio thread: speech in 512-sample blocks at twice real time, until told to stop.
void runAudio(LinebirdProcessor& processor, const std::atomic<bool>& stop, Counters& counters)
{
    // Four seconds, a whole number of blocks, played in a loop.
    const auto speech = testaudio::speechLike(kSampleRate, 375 * kBlockSize);
    juce::AudioBuffer<float> buffer(2, kBlockSize);
    juce::MidiBuffer midi;
    const auto blockTime = std::chrono::microseconds(static_cast<int>(0.5e6 * kBlockSize / kSampleRate));
    auto due = std::chrono::steady_clock::now();
    size_t position = 0;
    while (!stop.load())
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, speech.data() + position, kBlockSize);
        position = (position + kBlockSize) % speech.size();
        processor.processBlock(buffer, midi);
        const testing::AllFinite finite;
        if (!finite.match({buffer.getReadPointer(0), kBlockSize}) ||
            !finite.match({buffer.getReadPointer(1), kBlockSize}))
            ++counters.blocksWithBadSamples;
        ++counters.blocks;
        due += blockTime;
        std::this_thread::sleep_until(due);
    }
}

// The host's automation: a random parameter to a random value every millisecond, inside the gesture a
// host wraps around a change.
void runAutomation(juce::AudioProcessor& processor, const std::atomic<bool>& stop, Counters& counters)
{
    juce::Random random(7);
    const auto& parameters = processor.getParameters();
    while (!stop.load())
    {
        auto* parameter = parameters[random.nextInt(parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(random.nextFloat());
        parameter->endChangeGesture();
        ++counters.parameterChanges;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// One open and close as a host does it: the processor's editor in a desktop window of its own, shown
// for a moment, then the window closed, the processor told, and the editor deleted.
void openAndClose(LinebirdProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    REQUIRE(editor != nullptr);
    auto window = std::make_unique<juce::DocumentWindow>("VX Linebird", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton);
    window->setContentNonOwned(editor.get(), true);
    window->setVisible(true);
    REQUIRE(window->getPeer() != nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(kShownMilliseconds);
    window.reset();
    processor.editorBeingDeleted(editor.get());
    editor.reset();
}
} // namespace

TEST_CASE("The editor opens and closes 200 times in a desktop window while audio and automation run")
{
    REQUIRE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr);
    XSetErrorHandler(countXError);
    TemporaryHome home;
    LinebirdProcessor processor;
    processor.setRateAndBufferSizeDetails(kSampleRate, kBlockSize);
    processor.prepareToPlay(kSampleRate, kBlockSize);

    Counters counters;
    std::atomic<bool> stop{false};
    std::thread audio(runAudio, std::ref(processor), std::cref(stop), std::ref(counters));
    std::thread automation(runAutomation, std::ref(processor), std::cref(stop), std::ref(counters));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int cycle = 0; cycle < kCycles; ++cycle)
        openAndClose(processor);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    stop = true;
    audio.join();
    automation.join();
    // Changes made while no editor listened leave async updates behind; let them run before the end.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

    const auto audioSeconds = counters.blocks.load() * kBlockSize / kSampleRate;
    std::printf("editor stress: %d open/close cycles in %.1f s; %.1f s of audio in %d blocks; %d parameter "
                "changes; %d X errors ignored\n",
                kCycles, seconds, audioSeconds, counters.blocks.load(), counters.parameterChanges.load(),
                xErrors.load());
    CHECK(processor.getActiveEditor() == nullptr);
    CHECK(counters.blocksWithBadSamples.load() == 0);
    CHECK(counters.blocks.load() > kCycles);
    CHECK(counters.parameterChanges.load() > kCycles);
}
