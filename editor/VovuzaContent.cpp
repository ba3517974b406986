/*
 * Lays out and runs everything inside the editor window: the compact or expanded view, the shared
 * command bar, the expand controls and INPUT learn. A 33 ms timer drives all refreshing. Each tick
 * takes the meter feed once, feeds it to the view on screen, updates the panels, the analyzer and
 * the commands, and adopts the view the state asks for. The "expanded" state property is the
 * source of truth for the view: toggling writes it, and each tick adopts whatever it holds, so a
 * view restored by the host appears on the next tick.
 */
#include "VovuzaContent.h"

#include "HiddenActivity.h"
#include "Hints.h"
#include "Palette.h"
#include "StateIo.h"
#include "Texts.h"
#include "ViewGeometry.h"
#include "VovuzaAudioProcessor.h"

VovuzaContent::VovuzaContent(VovuzaAudioProcessor& p)
    : processor(p), spectrum(p), actions(p, *this, lookAndFeel), strip(p), visor(p)
{
    setLookAndFeel(&lookAndFeel);
    setWantsKeyboardFocus(true);

    const ControlSite site(*this, processor.parameters);
    compact = std::make_unique<CompactView>(processor, site, spectrum.backdrop());
    commands = std::make_unique<CommandBar>(processor, site, actions);
    // Switching hints from the command bar creates or removes the tooltip window.
    commands->onHintsChanged = [this](bool on) { setTooltipsEnabled(on); };

    expandArrow.setComponentID("expand_arrow");
    expandButton.setComponentID("expand_button");
    for (auto* b : { &expandArrow, &expandButton })
    {
        b->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        b->onClick = [this] { toggleView(); };
        addAndMakeVisible(*b);
    }
    strip.setComponentID("strip");
    visor.setComponentID("visor");
    // Added hidden; resized() shows these only in the expanded view.
    addChildComponent(strip);
    addChildComponent(visor);
    visor.showSpectrum(spectrum.backdrop());
    // Both meter displays hold the same PeakHold, so a hold or reset seen in one shows in the
    // other.
    compact->shareHold(peakHold);
    visor.shareHold(peakHold);
    ledColumn.setComponentID("led_column");
    ledColumn.setTooltip(ui::hint("led_column"));
    addChildComponent(ledColumn);

    inputLearn = std::make_unique<InputLearnControl>(processor, *this);

    // Listening to every child routes each press anywhere in the window to mouseDown, which opens
    // a new undo transaction.
    addMouseListener(this, true);

    setTooltipsEnabled(commands->hintsOn());

    // The view persists in the state; with nothing stored, the window opens compact.
    expanded = static_cast<bool>(processor.parameters.state.getProperty(vovuza::props::expanded, false));
    updateExpandButton();
    const auto size = view::logicalSize(expanded);
    setSize(size.width, size.height);

    // Started last, because the callback uses compact, commands and inputLearn, all of which must
    // exist by then.
    startTimer(timerMs);
}

VovuzaContent::~VovuzaContent()
{
    // Ends any audition first, so a listen never outlives the editor.
    processor.audition().end();
    removeMouseListener(this);
    stopTimer();
    // Detaches the look-and-feel before the lookAndFeel member it points to is destroyed.
    setLookAndFeel(nullptr);
}

void VovuzaContent::setTooltipsEnabled(bool enabled) { ui::setTooltipsEnabled(tooltipWindow, enabled, lookAndFeel); }

void VovuzaContent::mouseDown(const juce::MouseEvent&) { processor.undoManager.beginNewTransaction(); }

bool VovuzaContent::keyPressed(const juce::KeyPress& key) { return commands->handleKey(key); }

void VovuzaContent::toggleView()
{
    const bool next = ! expanded;
    // The state is written before the view changes, so the next refreshView finds both agreeing
    // and does not switch back.
    processor.parameters.state.setProperty(vovuza::props::expanded, next, nullptr);
    if (next != expanded)
        adoptView(next);
}

void VovuzaContent::adoptView(bool isExpanded)
{
    expanded = isExpanded;
    updateExpandButton();
    const auto size = view::logicalSize(expanded);
    setSize(size.width, size.height);
    // The content now has its new logical size; the editor then resizes the window to that size
    // times the scale.
    if (onViewChanged)
        onViewChanged();
}

void VovuzaContent::updateExpandButton()
{
    const bool english = ui::langEn();
    juce::String tip;
    if (expanded)
    {
        tip = hidden::expandTip(true, {});
        for (auto* b : { &expandArrow, &expandButton })
        {
            b->pointsRight = false;
            b->showDot = false;
        }
        expandButton.caption = english ? "MINIMIZE" : "MINIMIZAR";
    }
    else
    {
        const auto keys = hidden::activeKeys(processor.settings());
        tip = hidden::expandTip(false, keys);
        for (auto* b : { &expandArrow, &expandButton })
        {
            b->pointsRight = true;
            // The dot on the compact view's controls appears when activeKeys returns any keys.
            b->showDot = ! keys.empty();
        }
        expandButton.caption = english ? "EXPAND" : "EXPANDIR";
    }

    // This runs on every tick, so tooltips are only set when the text actually changes.
    if (expandArrow.getTooltip() != tip)
    {
        expandTip = tip;
        expandArrow.setTooltip(tip);
        expandButton.setTooltip(tip);
    }
    expandArrow.repaint();
    expandButton.repaint();
}

void VovuzaContent::timerCallback()
{
    const auto reading = takeFeed();
    // With no new publication since the last tick, the meters are left as they were; the comp
    // panel still gets an empty reading.
    if (reading)
        refreshMeters(*reading);
    compact->refreshEqPanel();
    refreshAnalyzer();
    compact->refreshCompPanel(reading);
    commands->refresh();
    inputLearn->refresh(juce::Time::getMillisecondCounterHiRes());
    // Runs late in the tick, so a view written into the state by the host is adopted within one
    // tick.
    refreshView();
    if (onRefresh)
        onRefresh();
}

std::optional<MeterReading> VovuzaContent::takeFeed()
{
    vaz::FeedValues feed;
    if (! processor.meterFeed().take(lastFeedSerial, feed))
        return std::nullopt;
    MeterReading reading;
    // The feed's two channels are copied into the editor's own reading type.
    for (size_t c = 0; c < 2; ++c)
    {
        reading.inPeak[c] = feed.inPeak[c];
        reading.outPeak[c] = feed.outPeak[c];
    }
    reading.gateGainDb = feed.gateGainDb;
    reading.compGainDb = feed.compGainDb;
    return reading;
}

void VovuzaContent::refreshMeters(const MeterReading& reading)
{
    // Only the view on screen is fed; the hidden view's meters stay as they are.
    if (expanded)
    {
        visor.feed(reading, processor.settings());
        ledColumn.feed(reading);
    }
    else
        compact->feed(reading);
}

void VovuzaContent::refreshAnalyzer()
{
    // The analyzer runs while the compact view is up, since its EQ curve is always visible, or
    // while the Visor shows its EQ tab. On any other tab the tap stops.
    const bool pictureChanged = spectrum.tick(! expanded || visor.tab() == Visor::eqTab);
    // Each display repaints only when the picture changed and its view is the one on screen.
    compact->refreshAnalyzer(pictureChanged && ! expanded);
    visor.spectrumChanged(pictureChanged && expanded);
}

void VovuzaContent::refreshView()
{
    const auto& state = processor.parameters.state;
    const bool stateExpanded = static_cast<bool>(state.getProperty(vovuza::props::expanded, false));
    if (stateExpanded != expanded)
        adoptView(stateExpanded);
    // Refreshed every tick because the settings behind the dot and hint can change at any time.
    updateExpandButton();
}

void VovuzaContent::resized()
{
    compact->show(! expanded);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &strip, &visor, &ledColumn })
        c->setVisible(expanded);

    commands->layOut(expanded);
    inputLearn->layOut(expanded);
    // Coordinates are in logical units; the editor's transform scales them to the window.
    if (! expanded)
    {
        compact->layOut();
        expandArrow.setBounds(118, 13, 36, 22);
        expandButton.setBounds(10, 652, 240, 26);
    }
    else
    {
        expandArrow.setBounds(520, 13, 30, 22);
        strip.setBounds(0, 44, 560, 668);
        visor.setBounds(12, 488, 262, 222);
        ledColumn.setBounds(148, 318, 116, 40);
        expandButton.setBounds(244, 720, 116, 22);
    }
    // Repainted because paint() draws the compact view's own graphics and the title, which depend
    // on the view.
    repaint();
}

void VovuzaContent::paint(juce::Graphics& g)
{
    g.fillAll(ui::bg);
    commands->paintTitle(g);
    if (! expanded)
        compact->paint(g);
}

// Drawn after the children so the listen frame sits on top of the controls.
void VovuzaContent::paintOverChildren(juce::Graphics& g) { commands->paintListenFrame(g); }
