/*
 * Draws the demo picture into an in-memory RGB image with JUCE Graphics, carving the layout from
 * the top of one rectangle: title, caption, the input track, the output track with the input drawn
 * faintly behind it, and a four-column settings grid. The Graphics object lives in its own scope,
 * so drawing is finished before the image is encoded. The PNG is written through a PendingFile and
 * committed only after encoding and flushing have both succeeded.
 */
#include "DemoPicture.h"

#include "PendingFile.h"
#include "Report.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

const juce::Colour kBackground { 0xff16181d };
const juce::Colour kPanel { 0xff1f232b };
const juce::Colour kGrid { 0xff2e3440 };
const juce::Colour kText { 0xffe6e8ec };
const juce::Colour kTextDim { 0xff9aa3b2 };
const juce::Colour kInputWave { 0xff6fa8dc };
const juce::Colour kOutputWave { 0xfff0a04b };

constexpr int kMargin = 28;

juce::Font font(float height, bool bold = false)
{
    return juce::Font(juce::FontOptions("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain));
}

// Draws a centre line plus lines at -6 and -12 dBFS on both sides. Each offset is halfHeight *
// 10^(dB/20), so a 50 px half-height gives offsets of about 25 px and 12.6 px.
void drawGrid(juce::Graphics& g, juce::Rectangle<float> lane)
{
    g.setColour(kGrid);
    g.drawHorizontalLine(juce::roundToInt(lane.getCentreY()), lane.getX(), lane.getRight());
    const float halfHeight = lane.getHeight() * 0.5f;
    for (const float db : { -6.0f, -12.0f })
    {
        const float offset = halfHeight * std::pow(10.0f, db / 20.0f);
        g.drawHorizontalLine(juce::roundToInt(lane.getCentreY() - offset), lane.getX(), lane.getRight());
        g.drawHorizontalLine(juce::roundToInt(lane.getCentreY() + offset), lane.getX(), lane.getRight());
    }
}

// One channel as vertical min/max strokes, one per pixel column.
void drawLane(juce::Graphics& g, const PictureTrack& track, int channel, juce::Rectangle<float> lane,
              juce::Colour colour)
{
    const float halfHeight = lane.getHeight() * 0.5f;
    const auto frames = track.samples.size() / static_cast<size_t>(track.channels);
    const int columns = static_cast<int>(lane.getWidth());
    g.setColour(colour);
    for (int x = 0; x < columns && frames > 0; ++x)
    {
        // Each column covers its share of the frames; 384000 frames over 1128 columns is about 340
        // per column. Taking the maximum with from + 1 keeps at least one frame per column when
        // there are fewer frames than columns.
        const size_t from = frames * static_cast<size_t>(x) / static_cast<size_t>(columns);
        const size_t to = std::max(from + 1, frames * static_cast<size_t>(x + 1) / static_cast<size_t>(columns));
        // Starting lo and hi at zero makes every stroke reach the centre line.
        float lo = 0.0f, hi = 0.0f;
        for (size_t i = from; i < to && i < frames; ++i)
        {
            const float v = track.samples[i * static_cast<size_t>(track.channels) + static_cast<size_t>(channel)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // The values are clamped so strokes stay inside the lane. Screen y grows downward, so hi
        // gives the top of the stroke.
        const float top = lane.getCentreY() - juce::jlimit(-1.0f, 1.0f, hi) * halfHeight;
        const float bottom = lane.getCentreY() - juce::jlimit(-1.0f, 1.0f, lo) * halfHeight;
        // At least 1 px tall, so a silent column still shows as a line.
        g.fillRect(lane.getX() + static_cast<float>(x), top, 1.0f, std::max(1.0f, bottom - top));
    }
}

// A track's lanes, one per channel; behind them, faintly, the track it is compared with.
void drawTrack(juce::Graphics& g, const PictureTrack& track, const PictureTrack* behind, const juce::String& title,
               juce::Colour colour, juce::Rectangle<int> area)
{
    auto header = area.removeFromTop(26);
    g.setColour(kText);
    g.setFont(font(17.0f, true));
    g.drawText(title, header.removeFromLeft(220), juce::Justification::centredLeft);
    g.setColour(kTextDim);
    g.setFont(font(15.0f));
    const auto figures = "sample peak " + levelText(track.levels.samplePeakDb, "dBFS") + "     true peak "
                         + levelText(track.levels.truePeakDb, "dBTP") + "     loudness "
                         + levelText(track.levels.loudnessLufs, "LUFS", 1);
    g.drawText(juce::String(figures), header, juce::Justification::centredLeft);

    g.setColour(kPanel);
    g.fillRoundedRectangle(area.toFloat(), 6.0f);
    auto lanes = area.reduced(8, 6).toFloat();
    // A channel count of zero still draws one lane.
    const int channels = std::max(1, track.channels);
    const float laneHeight = lanes.getHeight() / static_cast<float>(channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto lane = lanes.removeFromTop(laneHeight);
        drawGrid(g, lane);
        // The comparison track is drawn first so the track itself paints over it. It is drawn only
        // on channels that the comparison track has.
        if (behind != nullptr && ch < behind->channels)
            drawLane(g, *behind, ch, lane, kInputWave.withAlpha(0.45f));
        // The track is drawn at 0.8 alpha when overlaid, so the input behind it shows through.
        drawLane(g, track, ch, lane, behind != nullptr ? colour.withAlpha(0.8f) : colour);
    }
}

} // namespace

Problem writeDemoPicture(const DemoPicture& picture, const std::string& path)
{
    // The true argument clears the image before drawing.
    juce::Image image(juce::Image::RGB, kPictureWidth, kPictureHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.fillAll(kBackground);
        auto area = juce::Rectangle<int>(0, 0, kPictureWidth, kPictureHeight).reduced(kMargin, 20);

        auto title = area.removeFromTop(34);
        g.setColour(kText);
        g.setFont(font(26.0f, true));
        g.drawText(picture.pluginName + " demo render", title, juce::Justification::centredLeft);
        const auto frames = picture.input.samples.size() / static_cast<size_t>(std::max(1, picture.input.channels));
        const double seconds = static_cast<double>(frames) / std::max(1, picture.sampleRate);
        g.setColour(kTextDim);
        g.setFont(font(15.0f));
        g.drawText("Synthetic drum-and-bass loop, " + juce::String(seconds, 1) + " s at "
                       + juce::String(picture.sampleRate) + " Hz, "
                       + (picture.input.channels == 1 ? "mono" : "stereo") + ". Plug-in latency "
                       + juce::String(picture.latency) + " samples, compensated: the waveforms line up.",
                   area.removeFromTop(22), juce::Justification::centredLeft);
        area.removeFromTop(12);

        const int settingsHeight = 150;
        // The 720 px left after the margins, minus the title, caption and gap, leaves 652 px. (652
        // - 150 - 16) / 2 gives 243 px per track. The 8 px gap between the tracks is not in this
        // sum, so the settings get 142 px.
        const int trackHeight = (area.getHeight() - settingsHeight - 16) / 2;
        drawTrack(g, picture.input, nullptr, "Input", kInputWave, area.removeFromTop(trackHeight));
        area.removeFromTop(8);
        drawTrack(g, picture.output, &picture.input, "Output (input behind)", kOutputWave, area.removeFromTop(trackHeight));
        area.removeFromTop(16);

        g.setColour(kText);
        g.setFont(font(17.0f, true));
        g.drawText("Settings", area.removeFromTop(24), juce::Justification::centredLeft);
        g.setFont(font(14.0f));
        constexpr int columns = 4;
        // Settings fill the grid column by column, rows = ceil(n / 4). For 18 settings that gives
        // 5 rows, and the columns hold 5, 5, 5 and 3. rowHeight = min(20, 118 / 5) = 20.
        const int rows = std::max(1, static_cast<int>((picture.settings.size() + columns - 1) / columns));
        const int columnWidth = area.getWidth() / columns;
        const int rowHeight = std::min(20, area.getHeight() / rows);
        for (size_t i = 0; i < picture.settings.size(); ++i)
        {
            const int column = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows;
            const juce::Rectangle<int> cell(area.getX() + column * columnWidth, area.getY() + row * rowHeight,
                                            columnWidth - 8, rowHeight);
            const auto& s = picture.settings[i];
            g.setColour(kTextDim);
            g.drawText(s.name, cell, juce::Justification::centredLeft);
            g.setColour(kText);
            g.drawText(s.text, cell, juce::Justification::centredRight);
        }
    }

    // Bytes go to file.path(), not to path. Every early return below skips commit(), so path is
    // only replaced by a fully written picture.
    PendingFile file;
    if (auto problem = file.create(path))
        return problem;
    {
        // The stream lives in its own scope, so it is closed before commit() runs.
        juce::FileOutputStream stream { juce::File(file.path()) };
        juce::PNGImageFormat png;
        if (stream.failedToOpen() || ! png.writeImageToStream(image, stream))
            return fileProblem("cannot write " + path + ": the picture could not be encoded");
        // Buffered write errors may only show once the stream is flushed, so the status is checked
        // after flush().
        stream.flush();
        if (stream.getStatus().failed())
            return fileProblem("cannot write " + path + ": " + stream.getStatus().getErrorMessage().toStdString());
    }
    return file.commit();
}

} // namespace render
