/*
 * Connects the processor's parameters to the CLAP params extension. The constructor makes one
 * entry per ranged parameter, holding its CLAP id, flags and any layout facts, plus an id-sorted
 * index for lookups. Host calls use that index for info, value and text conversion, and `apply`
 * writes incoming value events into the parameters. Changes made on the plug-in side reach the
 * listener callbacks, are queued in a fixed FIFO and announced through `requestFlush`.
 * `sendChanges` then drains them to the host. `Quiet` marks the thread that is applying a host
 * change so that its echo is not queued back.
 */
#include "ClapParameters.h"

#include "ParameterLayout.h"

#include <algorithm>
#include <cstring>

namespace vovuza::clap {
namespace {

// Copies at most capacity − 1 bytes and always terminates when capacity is not 0: "Gain" with
// capacity 4 becomes "Gai".
void copyText(const juce::String& text, char* to, uint32_t capacity)
{
    if (capacity == 0)
        return;
    const auto utf8 = text.toStdString();
    const auto n = std::min<size_t>(utf8.size(), capacity - 1);
    std::memcpy(to, utf8.data(), n);
    to[n] = '\0';
}

uint32_t flagsOf(const juce::RangedAudioParameter& p, const juce::AudioProcessor& processor)
{
    uint32_t flags = 0;
    if (p.isAutomatable())
        flags |= kClapParamIsAutomatable;
    // Discrete and boolean parameters are stepped, choices are also enums, and the bypass
    // parameter is marked stepped whatever its type.
    if (p.isDiscrete() || p.isBoolean())
        flags |= kClapParamIsStepped;
    if (dynamic_cast<const juce::AudioParameterChoice*>(&p) != nullptr)
        flags |= kClapParamIsEnum;
    if (processor.getBypassParameter() == &p)
        flags |= kClapParamIsBypass | kClapParamIsStepped;
    return flags;
}

} // namespace

// `exchange` both marks this thread and keeps the previous mark, which the destructor restores, so
// nested scopes unwind correctly.
ClapParameters::Quiet::Quiet(ClapParameters& parameters)
    : owner(parameters), previous(parameters.quietThread.exchange(std::this_thread::get_id()))
{
}

ClapParameters::Quiet::~Quiet() { owner.quietThread.store(previous); }

clap_id ClapParameters::idOf(const juce::String& parameterId)
{
    // The framework's VST3 client keeps its IDs in Studio One's range by default.
    constexpr bool studioOneCompatible = true;
    // The conversion the framework's VST3 client uses, so both formats report the same parameter
    // ids.
    return juce::VST3ClientExtensions::convertJuceParameterId(parameterId, studioOneCompatible);
}

ClapParameters::ClapParameters(juce::AudioProcessor& p, std::function<void()> flush)
    : processor(p), requestFlush(std::move(flush))
{
    const auto& all = processor.getParameters();
    // Maps a processor index to a position in `entries`; parameters that are not ranged keep −1
    // and are never sent.
    entryOfIndex.assign(static_cast<size_t>(all.size()), -1);
    for (auto* parameter : all)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            const auto row = vaz::param::indexOf(ranged->getParameterID().toStdString());
            // Parameters outside the layout get no facts and fall back on the parameter's own text
            // conversion.
            const auto* facts = row < vaz::param::kCount ? &vaz::param::kFacts[row] : nullptr;
            entryOfIndex[static_cast<size_t>(parameter->getParameterIndex())] = static_cast<int>(entries.size());
            entries.push_back({ idOf(ranged->getParameterID()), ranged, flagsOf(*ranged, processor), facts });
        }
    // The pointers are taken only after `entries` is complete, since any later `push_back` could
    // move the entries they point to.
    for (const auto& entry : entries)
        byId.push_back(&entry);
    std::sort(byId.begin(), byId.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });
    jassert(std::adjacent_find(byId.begin(), byId.end(), [](const Entry* a, const Entry* b) { return a->id == b->id; })
            == byId.end());
    // Registered last, so no callback can arrive before the tables exist.
    processor.addListener(this);
}

ClapParameters::~ClapParameters() { processor.removeListener(this); }

const ClapParameters::Entry* ClapParameters::find(clap_id id) const
{
    // Binary search over `byId`, which the constructor sorted by id.
    const auto it = std::lower_bound(byId.begin(), byId.end(), id, [](const Entry* e, clap_id x) { return e->id < x; });
    return it != byId.end() && (*it)->id == id ? *it : nullptr;
}

float ClapParameters::normalised(const Entry& entry, double plainValue)
{
    const auto& range = entry.parameter->getNormalisableRange();
    // Clamped, then snapped to the range's steps: for a 0–10 range with interval 1, a value of
    // 12.3 becomes 10 and then 1.0.
    const auto limited = juce::jlimit(range.start, range.end, static_cast<float>(plainValue));
    return entry.parameter->convertTo0to1(range.snapToLegalValue(limited));
}

double ClapParameters::plain(const Entry& entry, float normalisedValue)
{
    return entry.parameter->convertFrom0to1(normalisedValue);
}

bool ClapParameters::info(uint32_t index, clap_param_info& out) const
{
    // Indices follow the order of `entries`, which is the processor's order with non-ranged
    // parameters left out.
    if (index >= entries.size())
        return false;
    const auto& entry = entries[index];
    const auto& range = entry.parameter->getNormalisableRange();
    out = {};
    out.id = entry.id;
    out.flags = entry.flags;
    out.cookie = nullptr;
    copyText(entry.parameter->getName(static_cast<int>(kClapNameSize) - 1), out.name, kClapNameSize);
    copyText({}, out.module, kClapPathSize);
    out.min_value = range.start;
    out.max_value = range.end;
    // The default is stored normalised and reported in plain units, like `min_value` and
    // `max_value`.
    out.default_value = plain(entry, entry.parameter->getDefaultValue());
    return true;
}

bool ClapParameters::value(clap_id id, double& out) const
{
    const auto* entry = find(id);
    if (entry == nullptr)
        return false;
    out = plain(*entry, entry->parameter->getValue());
    return true;
}

bool ClapParameters::toText(clap_id id, double plainValue, char* text, uint32_t capacity) const
{
    const auto* entry = find(id);
    if (entry == nullptr || text == nullptr)
        return false;
    const auto& range = entry->parameter->getNormalisableRange();
    // The value is clamped and snapped first, so the text shows what the parameter would actually
    // hold.
    const auto held = range.snapToLegalValue(juce::jlimit(range.start, range.end, static_cast<float>(plainValue)));
    copyText(entry->facts != nullptr ? valueText(*entry->facts, held)
                                     : entry->parameter->getText(entry->parameter->convertTo0to1(held), static_cast<int>(capacity)),
             text, capacity);
    return true;
}

bool ClapParameters::fromText(clap_id id, const char* text, double& out) const
{
    const auto* entry = find(id);
    if (entry == nullptr || text == nullptr)
        return false;
    const auto typed = juce::String::fromUTF8(text);
    // Layout facts parse the text directly into a plain value, which is then snapped; otherwise
    // the parameter parses it to 0–1 and the result is converted back.
    out = entry->facts != nullptr
              ? entry->parameter->getNormalisableRange().snapToLegalValue(plainForHost(*entry->facts, typed))
              : plain(*entry, entry->parameter->getValueForText(typed));
    return true;
}

void ClapParameters::apply(const clap_event_header& event)
{
    // Only core-space param-value events large enough for that struct are read; everything else is
    // ignored.
    if (event.space_id != kClapCoreEventSpace || event.type != kClapEventParamValue
        || event.size < sizeof(clap_event_param_value))
        return;
    const auto& change = reinterpret_cast<const clap_event_param_value&>(event);
    const auto* entry = find(change.param_id);
    if (entry == nullptr)
        return;
    const float value = normalised(*entry, change.value);
    auto& parameter = *entry->parameter;
    // Unchanged values are skipped, so listeners are not notified and nothing is echoed.
    if (juce::exactlyEqual(parameter.getValue(), value))
        return;
    parameter.setValue(value);
    // While this scope lives, `queue` drops changes on this thread, so the host is not sent back
    // the value it just set.
    const Quiet quiet(*this);
    parameter.sendValueChangedMessageToListeners(value);
}

void ClapParameters::queue(int index, uint16_t type, float normalisedValue)
{
    // Drops changes raised by `apply` on the quiet thread, and any index outside the table.
    if (quietThread.load() == std::this_thread::get_id() || index < 0 || index >= static_cast<int>(entryOfIndex.size()))
        return;
    const int at = entryOfIndex[static_cast<size_t>(index)];
    if (at < 0)
        return;
    const auto& entry = entries[static_cast<size_t>(at)];
    {
        const auto scope = fifo.write(1);
        // When the FIFO is full the change is lost and no flush is requested.
        if (scope.blockSize1 < 1)
            return;
        changes[static_cast<size_t>(scope.startIndex1)] = { type, entry.id, plain(entry, normalisedValue) };
    }
    if (requestFlush)
        requestFlush();
}

void ClapParameters::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalisedValue)
{
    queue(index, kClapEventParamValue, normalisedValue);
}

void ClapParameters::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    queue(index, kClapEventParamGestureBegin, 0.0f);
}

void ClapParameters::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    queue(index, kClapEventParamGestureEnd, 0.0f);
}

void ClapParameters::sendChanges(const clap_output_events* out)
{
    // Taking every ready slot consumes them when the scope ends, so a missing output queue
    // discards the pending changes.
    const auto scope = fifo.read(fifo.getNumReady());
    if (out == nullptr || out->try_push == nullptr)
        return;
    const auto send = [out](const Change& change) {
        if (change.type == kClapEventParamValue)
        {
            clap_event_param_value event {};
            event.header = { sizeof(event), 0, kClapCoreEventSpace, change.type, 0 };
            event.param_id = change.id;
            // −1 marks these fields as wildcards, because the change is not tied to a note, port,
            // channel or key.
            event.note_id = -1;
            event.port_index = event.channel = event.key = -1;
            event.value = change.value;
            out->try_push(out, &event.header);
        }
        else
        {
            // Gesture begin and end carry only the parameter id.
            clap_event_param_gesture event {};
            event.header = { sizeof(event), 0, kClapCoreEventSpace, change.type, 0 };
            event.param_id = change.id;
            out->try_push(out, &event.header);
        }
    };
    scope.forEach([&](int i) { send(changes[static_cast<size_t>(i)]); });
}

} // namespace vovuza::clap
