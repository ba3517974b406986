#pragma once

// What both fuzz targets share: the framework initialised once, one processor
// reset to a known state before every input, and the properties every input must
// leave true. A property that fails aborts the run, which libFuzzer reports as a
// finding with the input that caused it.

#include "StateIo.h"
#include "VovuzaAudioProcessor.h"

#include "FuzzRequire.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzzing {

class Fixture
{
public:
    Fixture()
    {
        // A state unlike the defaults, the three output switches included.
        for (const auto& [id, value] : { std::pair { "lf_gain", 0.8f }, { "hpf", 0.3f }, { "tr_shape", 1.0f },
                                         { "bypass", 1.0f }, { "delta", 1.0f }, { "guard", 0.0f } })
            processor.parameters.getParameter(id)->setValueNotifyingHost(value);
        processor.parameters.state.setProperty("presetName", "Baseline", nullptr);
        baseline = processor.parameters.copyState();
        reset();
        baseline = processor.parameters.copyState();
        for (auto* p : processor.getParameters())
            baselineValues.push_back(plain(*p));
    }

    VovuzaAudioProcessor processor;

    void reset()
    {
        vovuza::installState(processor.parameters, baseline.createCopy());
    }

    juce::String stateText() { return processor.parameters.copyState().toXmlString(); }

    // A refused input leaves everything as it was.
    void requireUnchanged()
    {
        require(processor.parameters.copyState().isEquivalentTo(baseline), "a refused input changes no value or property");
        require(! processor.undoManager.canUndo(), "a refused input adds nothing to undo");
    }

    // Every parameter holds a finite value inside its range.
    void requireLegalParameters()
    {
        for (auto* p : processor.getParameters())
        {
            const auto& range = static_cast<juce::RangedAudioParameter*>(p)->getNormalisableRange();
            const float v = plain(*p);
            require(std::isfinite(v) && v >= range.start && v <= range.end, "parameter values are finite and in range");
        }
    }

    // Parameter i holds the baseline's value (to float rounding).
    bool hasBaselineValue(int i)
    {
        const float v = plain(*processor.getParameters()[i]);
        const float b = baselineValues[static_cast<size_t>(i)];
        return std::abs(v - b) <= 1e-5f * (1.0f + std::abs(b));
    }

    static juce::String idOf(juce::AudioProcessorParameter& p)
    {
        return static_cast<juce::RangedAudioParameter&>(p).getParameterID();
    }

private:
    float plain(juce::AudioProcessorParameter& p) const
    {
        return processor.parameters.getRawParameterValue(idOf(p))->load();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::ValueTree baseline;
    std::vector<float> baselineValues;
};

// The one fixture of the run, reset for the next input.
inline Fixture& freshFixture()
{
    static Fixture fixture;
    fixture.reset();
    return fixture;
}

} // namespace fuzzing
