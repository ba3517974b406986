/*
 * Sizes the plug-in window as the content's logical size times the stored interface scale, and
 * scales the content to fit whatever size the window ends up at. applyView pushes the scale from
 * the state into the window. resized pulls a scale back into the state only while the user drags a
 * size that keeps the aspect ratio. The content's refresh callback re-runs applyView when the
 * stored scale drifts from appliedScale, which is how a scale the host restores reaches an open
 * window.
 */
#include "VovuzaAudioProcessorEditor.h"

#include "Palette.h"
#include "StateIo.h"
#include "ViewGeometry.h"
#include "VovuzaAudioProcessor.h"

#include <cmath>

VovuzaAudioProcessorEditor::VovuzaAudioProcessorEditor(VovuzaAudioProcessor& p)
    : juce::AudioProcessorEditor(p), vovuzaProcessor(p), content(p)
{
    addAndMakeVisible(content);
    setResizable(true, true);
    content.onViewChanged = [this] { applyView(); };
    // A void property means no scale was stored, and the window is left alone. For example, a
    // restored 1.5 against an applied 1.0 resizes the compact view to 390 x 1146.
    content.onRefresh = [this] {
        const auto stored = vovuzaProcessor.parameters.state.getProperty(vovuza::props::uiScale);
        if (! stored.isVoid() && std::abs(view::clampScale(static_cast<double>(stored)) - appliedScale) > 1e-4)
            applyView();
    };
    applyView();
}

VovuzaAudioProcessorEditor::~VovuzaAudioProcessorEditor()
{
    // Cleared so the content cannot call back into the editor while the editor's members are torn
    // down.
    content.onViewChanged = nullptr;
    content.onRefresh = nullptr;
}

void VovuzaAudioProcessorEditor::applyView()
{
    auto& state = vovuzaProcessor.parameters.state;
    const auto stored = static_cast<double>(state.getProperty(vovuza::props::uiScale, view::defaultScale));
    const double scale = view::clampScale(stored);
    const auto size = view::logicalSize(content.isExpanded());
    const int w = size.width, h = size.height;

    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio((double) w / (double) h);
    // For the compact view (260 x 764) the limits are 195 x 573 up to 520 x 1528.
    setResizeLimits(juce::roundToInt(view::minScale * w), juce::roundToInt(view::minScale * h),
                    juce::roundToInt(view::maxScale * w), juce::roundToInt(view::maxScale * h));
    appliedScale = scale;
    setSize(juce::roundToInt(w * scale), juce::roundToInt(h * scale));
    // Resizing inside setSize may run resized() with a mouse button held and record a rounded
    // scale. This line and the state write below restore the clamped one.
    appliedScale = scale;
    state.setProperty(vovuza::props::uiScale, scale, nullptr);
    // setSize does nothing when the size is unchanged, yet the content may now need another
    // logical size, so the layout is run anyway.
    resized();
}

void VovuzaAudioProcessorEditor::resized()
{
    const auto size = view::logicalSize(content.isExpanded());
    const auto w = (float) size.width;
    const auto h = (float) size.height;
    // The smaller ratio keeps the whole content visible. A host forcing 600 x 764 on the compact
    // view gives min(1.0, 2.31) = 1.0.
    const float scale = std::min((float) getHeight() / h, (float) getWidth() / w);

    content.setTransform(juce::AffineTransform::scale(scale));
    content.setBounds(0, 0, size.width, size.height);

    const bool atTheScale = std::abs((float) getWidth() - w * scale) < 2.0f
                            && std::abs((float) getHeight() - h * scale) < 2.0f;
    const bool inRange = scale >= (float) view::minScale - 0.005f && scale <= (float) view::maxScale + 0.005f;
    // Without this check, any host-imposed size would overwrite the user's stored scale.
    if (atTheScale && inRange && userIsResizing != nullptr && userIsResizing())
    {
        appliedScale = view::clampScale((double) scale);
        vovuzaProcessor.parameters.state.setProperty(vovuza::props::uiScale, appliedScale, nullptr);
    }
}

void VovuzaAudioProcessorEditor::paint(juce::Graphics& g) { g.fillAll(ui::bg); }
