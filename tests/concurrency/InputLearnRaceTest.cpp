// INPUT learn between the audio thread and the message thread: the audio thread
// plays silence without a pause, so every take that completes reports silent,
// while the message thread starts, restarts and cancels takes at random moments
// and polls as the editor's timer does; in calm spells between the bursts of
// restarts and cancels, takes are left to complete however slowly the audio
// thread runs (under ThreadSanitizer many times slower). A take reports only
// after the audio
// thread has played a whole take's length since its start (a take begun before
// a restart or a cancel never reports), and a cancelled take never reports.
// tools/sanitize.sh runs this binary under ThreadSanitizer too.
#include "processor/ProcessorHelpers.h"
#include "vaz/LoudnessTake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

constexpr double kRate = 48000;
constexpr int kBlock = 2400;   // long blocks: a take completes within a few milliseconds

TEST(InputLearnRace, NoTakeReportsBeforeItsOwnLengthOfAudioOrAfterACancel)
{
    VovuzaAudioProcessor p;
    testing_support::prepareChannels(p, 2, kRate, kBlock);
    auto& learn = p.inputLearn();

    std::atomic<bool> running { true };
    std::atomic<long> played { 0 };   // samples whose processBlock has returned
    std::thread audio([&] {
        juce::AudioBuffer<float> silence(2, kBlock);
        silence.clear();
        juce::MidiBuffer midi;
        while (running.load())
        {
            p.processBlock(silence, midi);
            played.fetch_add(kBlock);
        }
    });

    const long takeLength = static_cast<long>(vaz::LoudnessTake::kTakeSeconds * kRate);
    std::mt19937 rng(11);
    long reports = 0, early = 0, afterCancel = 0, restarts = 0;
    bool cancelled = false;
    long playedAtStart = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::seconds(3), latest = start + std::chrono::seconds(60);
    double nowMs = 0.0;
    for (long step = 0;; ++step)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= latest || (now >= until && reports > 5 && restarts > 50))
            break;
        const bool calm = (step / 200) % 2 == 1;
        const int action = calm ? 9 : static_cast<int>(rng() % 10);
        if (action == 0 || ! learn.measuring())
        {
            playedAtStart = played.load();
            learn.start(kRate);
            cancelled = false;
            ++restarts;
        }
        else if (action == 1)
        {
            learn.cancel();
            cancelled = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        const auto outcome = learn.poll(nowMs += 1.0);
        if (outcome.result != vovuza::InputLearn::Result::none)
        {
            ++reports;
            EXPECT_EQ(outcome.result, vovuza::InputLearn::Result::silent);
            // A block in flight at the start may belong to the new take.
            early += played.load() - playedAtStart + kBlock < takeLength;
            afterCancel += cancelled;
        }
    }
    running = false;
    audio.join();

    EXPECT_GT(restarts, 50);
    EXPECT_GT(reports, 5) << "takes complete while the message thread works";
    EXPECT_EQ(early, 0);
    EXPECT_EQ(afterCancel, 0);
}

} // namespace
