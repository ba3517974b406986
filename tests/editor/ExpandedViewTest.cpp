// The whole expanded view below the header, as its owner places the pieces:
// the large strip, the Visor over the display area and the LED column in the
// COMPRESSOR panel. Pictures of it on each tab land in editor_png/.

#include "EditorTestSupport.h"

#include "LedColumn.h"
#include "Palette.h"
#include "Visor.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaLookAndFeel.h"
#include "WideStrip.h"

#include <cmath>

using namespace edtest;

namespace {

class ExpandedView : public juce::Component
{
public:
    explicit ExpandedView(VovuzaAudioProcessor& p) : strip(p), visor(p)
    {
        setLookAndFeel(&lnf);
        addAndMakeVisible(strip);
        addAndMakeVisible(visor);
        addAndMakeVisible(leds);
        strip.setBounds(0, 44, 560, 668);
        visor.setBounds(12, 488, 262, 222);
        leds.setBounds(148, 318, 116, 40);
    }
    ~ExpandedView() override { setLookAndFeel(nullptr); }

    VovuzaLookAndFeel lnf;
    WideStrip strip;
    Visor visor;
    LedColumn leds;
};

void setPlain(VovuzaAudioProcessor& p, const char* id, float v)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(v));
}

TEST(ExpandedView, PicturesOnEachTab)
{
    setLanguage(true);
    VovuzaAudioProcessor processor;
    for (const auto& [id, v] : { std::pair<const char*, float> { "gate_on", 1 }, { "gate_thresh", -36 },
                                 { "comp_on", 1 }, { "comp_thresh", -20 }, { "comp_makeup", 1 },
                                 { "lf_gain", 4 }, { "lmf_gain", -3 }, { "hmf_gain", 2.5f }, { "hf_gain", 5 },
                                 { "hpf", 60 }, { "console", 1 }, { "tr_attack", 35 }, { "tr_det_hp", 150 },
                                 { "tr_det_lp", 3000 } })
        setPlain(processor, id, v);

    ExpandedView view(processor);
    view.setSize(560, 752);
    view.strip.setVisible(true);
    view.strip.timerCallback();

    // Four seconds of a drum-like input: hits that decay, with the gate
    // closing between them.
    for (int n = 0; n < 120; ++n)
    {
        const float db = -6.0f - 1.8f * (float) (n % 15);
        const float peak = std::pow(10.0f, db / 20.0f);
        MeterReading r;
        r.inPeak = { peak, 0.9f * peak };
        r.outPeak = { 0.8f * peak, 0.75f * peak };
        r.gateGainDb = db < -36.0f ? -20.0f : 0.0f;
        r.compGainDb = std::min(0.0f, 0.4f * (db + 12.0f));
        view.visor.feed(r, processor.settings());
        view.leds.feed(r);
    }

    const char* names[] = { "expanded-gate", "expanded-comp", "expanded-eq" };
    for (int tab = 0; tab < 3; ++tab)
    {
        view.visor.setTab(tab);
        const auto image = render(view, 560, 752, ui::bg, names[tab]);
        // The Visor covers the display area, the strip's panels lie around it.
        EXPECT_TRUE(pixelIs(image, 14 + 130, 488 + 2, ui::panel2)) << names[tab];
        EXPECT_TRUE(pixelIs(image, 271, 44 + 156, ui::panel)) << names[tab];
    }
}

} // namespace
