#pragma once

#include "StateText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>
#include <optional>

// The saved state: the parameter tree written to the host's blob (and, through
// the preset library, to preset files) and read back. Reading is built for
// hostile bytes: any input either yields a checked tree or changes nothing.

namespace vovuza {

// Root properties of the parameter tree. None of them ever goes through the undo
// manager.
namespace props {
inline const juce::Identifier expanded { "expanded" };
inline const juce::Identifier uiScale { "uiScale" };
inline const juce::Identifier presetName { "presetName" };
inline const juce::Identifier scopeTab { "scopeTab" };
// The spectrum analyzer behind the EQ curves: what it shows (an AnalyzerMode)
// and whether its tilt is on. Editor preferences, kept out of A/B and presets.
inline const juce::Identifier analyzer { "analyzer" };
inline const juce::Identifier analyzerTilt { "analyzerTilt" };
inline const juce::Identifier stateVersion { "stateVersion" };
} // namespace props

// The parameter tree's type: the root tag of every saved state.
inline const juce::Identifier kStateType { "STATE" };

// The one state version so far; saved copies carry it and loaded trees get it.
constexpr int kStateVersion = 1;

// Magic number at the start of the host blob (the bytes "VC2!").
constexpr juce::uint32 kStateBlobMagic = 0x21324356;

// The bytes of a regular file of at most maxBytes. Anything else (a directory,
// a device, a pipe, which would block) is not read.
std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes);

// A state document (StateText.h reads it) as the framework's XML: the elements
// and their attributes, and where an element held text a text element in it.
// Nothing when readDocument refuses the text.
std::unique_ptr<juce::XmlElement> parseStateText(const char* utf8, size_t numBytes,
                                                 const StateTextLimits& limits = {});

// The hook every loaded tree (host blob or preset file) passes before it is used.
// It stamps "stateVersion" and gives each parameter added after the first
// release that the tree has no node for (it was saved before the parameter
// existed) a node with the parameter's default.
juce::ValueTree migrateState(juce::ValueTree state);

// A document read (StateText.h) as the framework's XML reader and
// ValueTree::fromXml made it: attributes as text properties in document order
// ("base64:name" holding a '.' as name, holding the decoded bytes), child
// elements as children; text is left out.
juce::ValueTree treeOf(const TextElement& element);

// A state document read into a tree: read as readDocument reads it, its root tag
// naming type (compared ignoring case; the tree gets exactly type), then passed
// through migrateState. Invalid when any of that fails.
juce::ValueTree readStateText(const char* utf8, size_t numBytes, const juce::Identifier& type);

// The number a stored property holds: a number as itself, a text as the number
// it starts with (parseLeadingNumber, NumberText.h), nothing for anything else.
// Text read from a file never reaches the framework's own number conversions.
std::optional<double> numberIn(const juce::var& stored);

// The legal plain value a stored value stands for, by the parameter's row
// (range::legalPlain, the rule preset files are read by): NaN gives the
// parameter's default, text that does not start with a number reads as 0,
// anything else (infinities included) is clamped to the range, snapped to a
// value the parameter can take and settled on one it holds exactly.
float legalPlainValue(const juce::RangedAudioParameter& parameter, const juce::var& stored);

// Every parameter node's value in state becomes its legal plain value: saved
// values then load back as exactly themselves, and save again unchanged.
void settleParameterValues(juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

// Makes a loaded tree safe and unambiguous to install: every parameter gets
// exactly one node (the first "PARAM" node with its ID; other children carrying
// that ID are dropped; a parameter without a node gets one
// holding its current value, so that installing leaves it as it is, where the
// parameter tree would reset it to its default), every stored value becomes its
// legal plain value (nothing non-finite or out of range reaches a parameter or is
// saved again), and the root properties the editor reads as numbers hold numbers:
// "expanded" a bool, "uiScale" a finite double, "scopeTab" a small int (one that
// is not a finite number is dropped, and the editor uses its default).
void prepareLoadedState(juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

// Writes the parameter values still pending into the tree, through the undo
// manager. Done at the edges of a transaction so that its changes form one step.
void commitPendingValues(juce::AudioProcessorValueTreeState& parameters);

// Makes state the live tree (under the tree's lock) and leaves nothing to undo,
// not even the rounding of values the parameters make on the way in.
void installState(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state);

// The host blob: magic, length n, n bytes of single-line XML, a zero byte. The
// saved copy is stamped with the state version; the live tree is not touched.
// Both blob functions may be called from any thread: off the message thread
// they touch the live tree only while holding it (a MessageManagerLock), so
// that thread must be running its message loop.
void saveStateBlob(juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);

// Loads a host blob. A blob that is too short, has another magic or a zero length,
// does not parse, or has another root tag is ignored: nothing changes (state, undo
// history). Returns whether the blob was installed.
bool loadStateBlob(juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);

} // namespace vovuza
