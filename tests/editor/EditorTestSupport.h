#pragma once

// Helpers for the headless editor tests: a private home folder for the user
// settings, software rendering with PNG copies for a person to look at,
// pixel probes and synthesised mouse events.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Metering.h"
#include "TestEnvironment.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace edtest {

// Bilingual sample texts; the second pair has accented letters before the separator.
inline const char* const undoEs = "Deshacer (Ctrl+Z).";
inline const char* const undoEn = "Undo (Ctrl+Z).";
inline const char* const langEs = "Idioma: espa\xc3\xb1ol / ingl\xc3\xa9s.";
inline const char* const langEnText = "Language: Spanish / English.";

inline juce::String utf8(const char* s) { return juce::String::fromUTF8(s); }

// What a refresh tick takes from the analysis feed.
inline MeterReading meterReading(float inL, float inR, float outL, float outR, float gateDb = 0.0f,
                                 float compDb = 0.0f)
{
    MeterReading r;
    r.inPeak = { inL, inR };
    r.outPeak = { outL, outR };
    r.gateGainDb = gateDb;
    r.compGainDb = compDb;
    return r;
}

// Every test in the binary runs with HOME and the XDG folders in a fresh
// temporary folder, so the settings file is never the user's.
juce::File testHome();

// Writes the interface language as the language button does.
void setLanguage(bool english);

// Paints c (and its children) at size w x h over a filled underlay with the
// software renderer, and saves a PNG copy under the build folder when a name
// is given.
juce::Image render(juce::Component& c, int w, int h, juce::Colour underlay, const juce::String& pngName = {});

// An image filled with underlay on which a drawing function paints.
juce::Image draw(int w, int h, juce::Colour underlay, const std::function<void(juce::Graphics&)>& paint);

void savePng(const juce::Image& image, const juce::String& name);

// src drawn at the given opacity over dst, as the renderer composites it.
juce::Colour over(juce::Colour dst, juce::Colour src, float alpha);

// Passes when text drawn in font fits a box boxWidth wide at each of the
// window's corner scales (0.75, 1, 1.5, 2): the font and the box grow together.
::testing::AssertionResult fitsAtEveryScale(const juce::Font& font, const juce::String& text, float boxWidth);

// Passes when every channel of actual is within tolerance of expected.
::testing::AssertionResult sameColour(juce::Colour actual, juce::Colour expected, int tolerance = 0);

// The same for the pixel at (x, y).
::testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 0);

// The brightest pixel (sum of channels) inside r.
juce::Colour brightestIn(const juce::Image& image, juce::Rectangle<int> r);

// Number of pixels inside r whose red channel exceeds threshold.
int countBrighterThan(const juce::Image& image, juce::Rectangle<int> r, int threshold);

// A mouse event at local position p on c, as the framework would deliver it.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p, int clicks = 1,
                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);

// Runs the message loop for about ms milliseconds (timers, window events).
void pump(int ms);

using testenv::pumpUntil;

// Moves the pointer of the X display as the user would; the windows under it
// get the usual enter and motion events.
void moveMouse(juce::Point<int> screenPos);

// Every gesture and notification the host would see, as "begin lf_gain",
// "set lf_gain", "end lf_gain".
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float) override { add(p, index, "set"); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* p, int index) override { add(p, index, "begin"); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* p, int index) override { add(p, index, "end"); }

    void add(juce::AudioProcessor* p, int index, const char* what)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(p->getParameters()[index]);
        events.push_back(std::string(what) + " " + param->getParameterID().toStdString());
    }
    // The events without repeated "set" lines.
    std::vector<std::string> summary() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (out.empty() || out.back() != e)
                out.push_back(e);
        return out;
    }
    std::vector<std::string> events;
};

// True when an X display is available for tests that open desktop windows.
bool haveDisplay();

// A parameter's plain value, and setting one as host automation does.
float plainValue(juce::AudioProcessorValueTreeState& parameters, const char* id);
void setPlain(juce::AudioProcessorValueTreeState& parameters, const char* id, float value);

// The direct child of parent with the component ID id, as a T; throws when
// there is none.
template <typename T = juce::Component>
T& child(juce::Component& parent, const juce::String& id)
{
    auto* c = dynamic_cast<T*>(parent.findChildWithID(id));
    if (c == nullptr)
        throw std::runtime_error(("no child " + id + " of the right type").toStdString());
    return *c;
}

} // namespace edtest
