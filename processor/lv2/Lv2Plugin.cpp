// The LV2 plug-in's entry point (lv2_descriptor) and its instances.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "Lv2Features.h"
#include "Lv2Instance.h"
#include "MessageThread.h"
#include "vaz/KeyInput.h"

#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vovuza::lv2 {
namespace {

// Blocks longer than the host announced (or than this, when it announced none)
// run in pieces.
constexpr int kDefaultMaxBlock = 4096;

// How often the parameters take the host's values on the message thread.
constexpr int kHandOverHz = 30;

int announcedMaxBlock(const LV2_Feature* const* features)
{
    if (const auto* value = optionValue(features, LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, sizeof(std::int32_t)))
        return std::max(1, *static_cast<const std::int32_t*>(value));
    if (const auto* value = optionValue(features, LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Long, sizeof(std::int64_t)))
        return static_cast<int>(std::clamp<std::int64_t>(*static_cast<const std::int64_t*>(value), 1, 1 << 20));
    return kDefaultMaxBlock;
}

// The value a parameter holds once it is set to plain: limited, snapped to its
// steps, and settled where the range's conversions give it back unchanged.
float legalValue(const juce::RangedAudioParameter& p, float plain)
{
    const auto& range = p.getNormalisableRange();
    if (std::isnan(plain))
        plain = p.convertFrom0to1(p.getDefaultValue());
    plain = juce::jlimit(range.start, range.end, plain);
    for (int i = 0; i < 4; ++i)
    {
        const float next = p.convertFrom0to1(p.convertTo0to1(plain));
        if (juce::exactlyEqual(next, plain))
            break;
        plain = next;
    }
    return plain;
}

} // namespace

// The framework's message loop on its own thread, as its LV2 client runs it: the
// parameter tree's timers, the hand-over and, until a host drives the loop
// from its editor's idle calls, the editor's events.
struct Lv2Instance::MessageLoop
{
    juce::SharedResourcePointer<juce::detail::MessageThread> thread;
};

Lv2Instance::Lv2Instance(double rate, int maxBlockIn, const LV2_URID_Map* map)
    : messageLoop(std::make_unique<MessageLoop>()),
      plugin(static_cast<VovuzaAudioProcessor*>(
          juce::createPluginFilterOfType(juce::AudioProcessor::wrapperType_LV2).release())),
      sampleRate(rate),
      maxBlock(std::max(1, maxBlockIn))
{
    for (std::size_t row = 0; row < vaz::param::kCount; ++row)
    {
        const auto id = juce::String(std::string(vaz::param::kFacts[row].id));
        parameters[row] = plugin->parameters.getParameter(id);
        parameterValues[row] = plugin->parameters.getRawParameterValue(id);
        // The editor's interface finds them by their index, the row.
        jassert(parameters[row] == plugin->getParameters()[static_cast<int>(row)]);
    }

    // Every bus on: the main pair and the key, whose ports a host may leave
    // unconnected (then the key is silence).
    plugin->enableAllBuses();
    plugin->setRateAndBufferSizeDetails(sampleRate, maxBlock);
    plugin->prepareToPlay(sampleRate, maxBlock);
    silence.assign(static_cast<std::size_t>(maxBlock), 0.0f);
    for (auto& channel : work)
        channel.assign(static_cast<std::size_t>(maxBlock), 0.0f);

    if (map != nullptr)
    {
        stateKey = map->map(map->handle, std::string(kStateUri).c_str());
        stringType = map->map(map->handle, LV2_ATOM__String);
    }
    startTimerHz(kHandOverHz);
}

Lv2Instance::~Lv2Instance()
{
    stopTimer();
    const juce::ScopedLock waitForHandOver(handOverLock);
}

void Lv2Instance::connect(std::uint32_t port, void* data)
{
    if (port < kPortCount)
        ports[port] = data;
}

void Lv2Instance::activate()
{
    // The strip starts cleared, as after the host's preparation in the VST3.
    plugin->prepareToPlay(sampleRate, maxBlock);
}

void Lv2Instance::run(std::uint32_t samples)
{
    const bool restored = stateRestored.exchange(false, std::memory_order_acquire);
    for (std::size_t k = 0; k < kParameterPorts; ++k)
    {
        const auto* port = static_cast<const float*>(ports[kFirstParameterPort + k]);
        if (port == nullptr)
            continue;
        const auto row = kPortRows[k];
        if (restored)
            host.takeAsRead(row, *port);
        else
            host.read(row, *port, [p = parameters[row]](float v) { return legalValue(*p, v); });
    }

    for (std::uint32_t done = 0; done < samples;)
    {
        const auto n = std::min(samples - done, static_cast<std::uint32_t>(maxBlock));
        runChunk(done, n);
        done += n;
    }

    if (auto* latency = static_cast<float*>(ports[kLatency]))
        *latency = static_cast<float>(plugin->getLatencySamples());
}

void Lv2Instance::runChunk(std::uint32_t offset, std::uint32_t samples)
{
    const auto* enabled = static_cast<const float*>(ports[kEnabled]);
    const float bypass = enabled != nullptr && *enabled < 0.5f ? 1.0f : 0.0f;
    auto snapshot = vaz::param::snapshot([this, bypass](std::size_t row) {
        return row == kBypassRow ? bypass : host.value(row, parameterValues[row]->load(std::memory_order_relaxed));
    });
    // Key ports the host left unconnected are no key (the KEY switches then
    // listen to the track, as in the VST3 with its Key input off); one key port
    // alone feeds both sides.
    const auto* keyL = static_cast<const float*>(ports[kKeyL]);
    const auto* keyR = static_cast<const float*>(ports[kKeyR]);
    vaz::keepKeyOnlyIfConnected(snapshot, keyL != nullptr || keyR != nullptr);

    const float* const inputs[] = { static_cast<const float*>(ports[kInL]), static_cast<const float*>(ports[kInR]),
                                    keyL != nullptr ? keyL : keyR, keyR != nullptr ? keyR : keyL };
    float* channels[4];
    for (std::size_t c = 0; c < 4; ++c)
    {
        const float* from = inputs[c] != nullptr ? inputs[c] + offset : silence.data();
        std::copy(from, from + samples, work[c].begin());
        channels[c] = work[c].data();
    }
    juce::AudioBuffer<float> buffer(channels, 4, static_cast<int>(samples));
    plugin->processBlockWith(buffer, snapshot);

    constexpr std::uint32_t outputs[] = { kOutL, kOutR };
    for (std::size_t c = 0; c < 2; ++c)
        if (auto* out = static_cast<float*>(ports[outputs[c]]))
            std::copy(work[c].begin(), work[c].begin() + samples, out + offset);
}

namespace {
thread_local bool handingOver = false;
}

bool Lv2Instance::handingOverOnThisThread() { return handingOver; }

void Lv2Instance::handOverHostValues()
{
    const juce::ScopedLock hold(handOverLock);
    const juce::ScopedValueSetter<bool> mark(handingOver, true);
    host.handOver([this](std::size_t row, float value) {
        auto& p = *parameters[row];
        p.setValueNotifyingHost(p.convertTo0to1(value));
    });
}

LV2_State_Status Lv2Instance::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;
    // The state holds what the host set last, even if the message thread has
    // not handed it over yet.
    handOverHostValues();
    juce::MemoryBlock blob;
    plugin->getStateInformation(blob);
    const auto text = blob.toBase64Encoding();
    return store(handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Instance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*>(retrieve(handle, stateKey, &size, &type, &flags));
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding(juce::String(data, strnlen(data, size))))
        return LV2_STATE_ERR_UNKNOWN;
    // The message thread is held before the hand-over lock is taken, the order
    // its timer takes them in (the timer runs on that thread): the lock first,
    // then a wait for the message thread inside the state's load, could wait
    // for ever on a timer waiting for the lock.
    withMessageThreadHeld([&] {
        // Values the host set before the state arrived do not override it.
        const juce::ScopedLock hold(handOverLock);
        host.forgetPending();
        plugin->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    });
    stateRestored.store(true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}

} // namespace vovuza::lv2

using vovuza::lv2::Lv2Instance;

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
    static const std::string uri(vovuza::lv2::kPluginUri);
    static const LV2_Descriptor descriptor {
        uri.c_str(),
        [](const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle {
            const auto* map = static_cast<const LV2_URID_Map*>(vovuza::lv2::featureData(features, LV2_URID__map));
            return new Lv2Instance(rate, vovuza::lv2::announcedMaxBlock(features), map);
        },
        [](LV2_Handle h, std::uint32_t port, void* data) { static_cast<Lv2Instance*>(h)->connect(port, data); },
        [](LV2_Handle h) { static_cast<Lv2Instance*>(h)->activate(); },
        [](LV2_Handle h, std::uint32_t samples) { static_cast<Lv2Instance*>(h)->run(samples); },
        [](LV2_Handle) {},
        [](LV2_Handle h) { delete static_cast<Lv2Instance*>(h); },
        [](const char* extension) -> const void* {
            static const LV2_State_Interface state {
                [](LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t,
                   const LV2_Feature* const*) { return static_cast<Lv2Instance*>(h)->save(store, handle); },
                [](LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t,
                   const LV2_Feature* const*) { return static_cast<Lv2Instance*>(h)->restore(retrieve, handle); }
            };
            return std::strcmp(extension, LV2_STATE__interface) == 0 ? &state : nullptr;
        }
    };
    return index == 0 ? &descriptor : nullptr;
}
