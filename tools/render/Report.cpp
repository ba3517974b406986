/*
 * Turns a RenderReport into either aligned text lines (printReport) or one JSON object
 * (writeReportJson, printReportJson). Both forms describe input, key and output through one shared
 * helper each, fileLine for text and jsonFile for JSON, so the three files look alike. In JSON a
 * failed render keeps the same shape: the failure fills status, exit_code and error, and every
 * figure the render could not produce is written as null. levelText and displayName are shared by
 * both forms, and the text form prints warnings last.
 */
#include "Report.h"

#include "Json.h"

#include <cmath>
#include <cstdio>

namespace render {
namespace {

// The label is padded to 7 columns plus a space, so paths line up with the 8-space second line.
// Duration is frames / rate: 96000 frames at 48000 Hz print "2.000 s". Any channel count other
// than 1 is printed as "stereo". Peaks get two decimals and loudness one.
std::string fileLine(const char* label, const std::string& path, const AudioFormat& format, const Levels& levels)
{
    char line[512];
    std::snprintf(line, sizeof line, "%-7s %s, %s %s, %d Hz, %s, %.3f s\n", label,
                  path.empty() ? "(analysis only, nothing written)" : displayName(path).c_str(),
                  containerName(format.container).c_str(), encodingName(format.encoding).c_str(), format.sampleRate,
                  format.channels == 1 ? "mono" : "stereo",
                  static_cast<double>(format.frames) / static_cast<double>(format.sampleRate));
    std::string text = line;
    text += "        sample peak " + levelText(levels.samplePeakDb, "dBFS") + ", true peak "
            + levelText(levels.truePeakDb, "dBTP") + ", loudness " + levelText(levels.loudnessLufs, "LUFS", 1) + "\n";
    return text;
}

// nonFinite < 0: not counted (the output's samples are all finite).
// format null: the file was not read (a render that failed): every figure is null.
void jsonFile(JsonWriter& w, const char* name, const std::string& path, const AudioFormat* format,
              const Levels& levels, int64_t nonFinite = -1)
{
    w.key(name);
    w.beginObject();
    // An empty output path means analysis only: null in JSON, "(analysis only, nothing written)"
    // in text.
    if (path.empty())
        w.nullField("file");
    else
        w.textField("file", path);
    if (format == nullptr)
    {
        // With no format, every figure is null, so a failed render's file object has the same
        // fields as a good one.
        for (const char* field : { "type", "encoding", "sample_rate", "channels", "frames", "sample_peak_dbfs",
                                   "true_peak_dbtp", "integrated_lufs", "non_finite_samples" })
            w.nullField(field);
        w.endObject();
        return;
    }
    w.textField("type", containerName(format->container));
    w.textField("encoding", encodingName(format->encoding));
    w.integerField("sample_rate", format->sampleRate);
    w.integerField("channels", format->channels);
    w.integerField("frames", format->frames);
    w.numberField("sample_peak_dbfs", levels.samplePeakDb, 2);
    w.numberField("true_peak_dbtp", levels.truePeakDb, 2);
    w.numberField("integrated_lufs", levels.loudnessLufs, 2);
    // Only input and key pass a count; the output uses the default -1 and gets null.
    if (nonFinite >= 0)
        w.integerField("non_finite_samples", nonFinite);
    else
        w.nullField("non_finite_samples");
    w.endObject();
}

// Frames as seconds to three decimals: 44100 frames at 44100 Hz give "1.000 s".
std::string seconds(int64_t frames, int rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / static_cast<double>(rate));
    return text;
}

// How the key lined up with the input: padded with silence, or cut.
std::string keyFit(const KeySummary& key)
{
    // Padding is tested first; a padded key is shorter than the input, so nothing of it is cut.
    // For example, a 100000-frame key using 96000 frames at 48000 Hz leaves 4000 cut, printed "its
    // last 0.083 s".
    if (key.paddedFrames > 0)
        return "padded with " + seconds(key.paddedFrames, key.format.sampleRate) + " of silence to the input's length";
    const int64_t cut = key.format.frames - key.usedFrames;
    if (cut > 0)
        return "its last " + seconds(cut, key.format.sampleRate) + ", after the input's end, not used";
    return "as long as the input";
}

} // namespace

std::string displayName(const std::string& path)
{
    return path == "-" ? "(standard stream)" : path;
}

// Silence measures as -infinity in dB; any non-finite value, NaN included, prints as "-inf" and
// the unit. Example: -6.0206 with "dBFS" and 2 decimals gives "-6.02 dBFS".
std::string levelText(double value, const char* unit, int decimals)
{
    if (! std::isfinite(value))
        return std::string("-inf ") + unit;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

void printReport(const RenderReport& report, std::ostream& out)
{
    out << "Plug-in " << report.pluginName << " " << report.pluginVersion << " (" << report.bundlePath
        << "), latency " << report.latency << " samples, compensated\n";
    out << "Settings";
    if (report.settings.empty())
        out << " (all default)";
    out << "\n";
    for (const auto& s : report.settings)
        out << "        " << s.id.paddedRight(' ', 14) << s.text << "\n";
    out << fileLine("Input", report.inputPath, report.input, report.inputLevels);
    if (report.nonFiniteInput > 0)
        out << "        " << report.nonFiniteInput << " non-finite samples (NaN or infinity), measured as silence\n";
    if (report.key)
    {
        out << fileLine("Key", report.key->path, report.key->format, report.key->levels);
        out << "        " << keyFit(*report.key) << "\n";
    }
    out << fileLine("Output", report.outputPath, report.output, report.outputLevels);
    if (report.dithered)
        out << "        TPDF dither on samples between " << integerBitsOf(report.output.encoding) << "-bit steps\n";
    if (report.automationChanges > 0)
        out << "Automation " << report.automationChanges << " changes\n";
    if (report.loudness)
    {
        const auto& l = *report.loudness;
        out << "Target  " << levelText(l.goal.lufs, "LUFS", 1) << ", true peak at most "
            << levelText(l.goal.ceilingDbtp, "dBTP", 1) << ": output " << levelText(l.outputDb, "dB", 2) << ", "
            << l.passes << " passes, " << (l.reached ? "reached" : l.measured ? "not reached" : "not measured");
        // A negative trim is the cut made after the plug-in to respect the ceiling, printed as a
        // positive amount: -1.5 gives "1.50 dB lower".
        if (l.trimDb < 0.0)
            out << ", " << levelText(-l.trimDb, "dB", 2) << " lower after the plug-in for the ceiling";
        out << "\n";
    }
    if (! report.picturePath.empty())
        out << "Picture " << report.picturePath << "\n";
    for (const auto& warning : report.warnings)
        out << "Warning: " << warning << "\n";
}

// rendered is true when failure holds no problem. Plug-in, latency, settings, input and output
// figures, clipping, dither and automation are null on failure. Paths, key, loudness target,
// warnings and picture are written whenever the report holds them.
void writeReportJson(JsonWriter& w, const RenderReport& report, const Problem& failure)
{
    const bool rendered = ! failure;
    w.beginObject();
    w.textField("status", rendered ? "ok" : "failed");
    w.integerField("exit_code", failure.code);
    if (rendered)
        w.nullField("error");
    else
        w.textField("error", failure.message);
    w.key("plugin");
    if (rendered)
    {
        w.beginObject();
        w.textField("name", report.pluginName.toStdString());
        w.textField("version", report.pluginVersion.toStdString());
        w.textField("bundle", report.bundlePath.toStdString());
        w.endObject();
    }
    else
        w.null();
    if (rendered)
        w.integerField("latency_samples", report.latency);
    else
        w.nullField("latency_samples");
    w.key("settings");
    if (rendered)
    {
        w.beginObject();
        for (const auto& s : report.settings)
            w.textField(s.id.toStdString(), s.text.toStdString());
        w.endObject();
    }
    else
        w.null();
    // On failure a null format nulls the input's figures but keeps its path.
    jsonFile(w, "input", report.inputPath, rendered ? &report.input : nullptr, report.inputLevels,
             report.nonFiniteInput);
    if (report.key)
    {
        const auto& key = *report.key;
        jsonFile(w, "key", key.path, &key.format, key.levels, key.nonFinite);
        w.integerField("key_frames_used", key.usedFrames);
        w.integerField("key_frames_padded", key.paddedFrames);
    }
    else
    {
        w.nullField("key");
        w.nullField("key_frames_used");
        w.nullField("key_frames_padded");
    }
    jsonFile(w, "output", report.outputPath, rendered ? &report.output : nullptr, report.outputLevels);
    if (rendered)
    {
        w.integerField("clipped_samples", report.clippedSamples);
        w.textField("dither", report.dithered ? "tpdf" : "none");
        // Cast because the count is a size_t while the writer takes a long long.
        w.integerField("automation_changes", static_cast<long long>(report.automationChanges));
    }
    else
    {
        w.nullField("clipped_samples");
        w.nullField("dither");
        w.nullField("automation_changes");
    }
    w.key("loudness_target");
    if (report.loudness)
    {
        const auto& l = *report.loudness;
        w.beginObject();
        w.numberField("integrated_lufs", l.goal.lufs, 2);
        w.numberField("true_peak_dbtp", l.goal.ceilingDbtp, 2);
        w.numberField("output_db", l.outputDb, 3);
        w.numberField("trim_db", l.trimDb, 3);
        w.integerField("passes", l.passes);
        w.booleanField("reached", l.reached);
        w.booleanField("measured", l.measured);
        w.key("first_pass");
        // No first-pass text means no first pass: the field is null, not an empty object.
        if (l.firstPass.empty())
            w.null();
        else
        {
            w.beginObject();
            w.textField("measured", l.firstPass);
            w.numberField("integrated_lufs", l.firstPassLufs, 3);
            w.endObject();
        }
        w.endObject();
    }
    else
        w.null();
    w.key("warnings");
    w.beginArray();
    for (const auto& warning : report.warnings)
        w.text(warning);
    w.endArray();
    if (report.picturePath.empty())
        w.nullField("picture");
    else
        w.textField("picture", report.picturePath);
    w.endObject();
}

// The newline ends the object's line, so each report stands on its own line.
void printReportJson(const RenderReport& report, std::ostream& out, const Problem& failure)
{
    JsonWriter w(out);
    writeReportJson(w, report, failure);
    out << "\n";
}

} // namespace render
