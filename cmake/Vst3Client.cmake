# The plug-in's VST3 client is a copy of the framework's, made at configure time,
# with three edits:
# - process() passes blocks longer than the host announced on in pieces
#   (processor/Vst3Pieces.h says why);
# - process() takes output buses wider than the plug-in's from hosts that keep
#   passing the buffers they sized at first (processor/Vst3Buses.h says which);
# - setBusArrangements() refuses an arrangement the plug-in does not support
#   and keeps the current one, where the framework would switch to a "next
#   best" one. Ardour (strict I/O on a mono track) asks for stereo in / mono
#   out, ignores the refusal and keeps passing the stereo buffers it read from
#   getBusInfo: after a switch to mono/mono the wrapper would leave the host's
#   two output channels unmatched and clear them. Kept at stereo/stereo, the
#   plug-in fills both and Ardour takes the first. A request that names only
#   the main buses keeps the key input as it is (processor/Vst3Buses.h).
# Should the framework's text change so that an edit no longer applies,
# configuration stops rather than build a client that overruns its buffers or
# changes its layout behind the host's back.

get_target_property(_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(_client_source "")
foreach(_source IN LISTS _client_sources)
    if(_source MATCHES "juce_audio_plugin_client_VST3\\.cpp$")
        set(_client_source "${_source}")
    endif()
endforeach()
if(NOT _client_source)
    message(FATAL_ERROR "the framework's VST3 client source was not found")
endif()

file(READ "${_client_source}" _client_text)
set(_edited "${_client_text}")
string(REPLACE
    "#include <juce_audio_processors/format_types/juce_VST3Common.h>\n"
    "#include <juce_audio_processors/format_types/juce_VST3Common.h>\n#include \"Vst3Pieces.h\"\n"
    _edited "${_edited}")
foreach(_type float double)
    string(REGEX REPLACE
        "processAudio<${_type}> *\\(data\\);"
        "vovuza::fitOutputs<${_type}> (data, [this] (int bus) { return pluginInstance->getChannelCountOfBus (false, bus); }, [this] (Vst::ProcessData& fitted) { vovuza::processInPieces<${_type}> (fitted, processSetup.maxSamplesPerBlock, [this] (Vst::ProcessData& piece) { processAudio<${_type}> (piece); }); });"
        _edited "${_edited}")
endforeach()
string(REGEX MATCHALL "vovuza::processInPieces<|#include \"Vst3Pieces.h\"" _edits "${_edited}")
list(LENGTH _edits _edit_count)
if(NOT _edit_count EQUAL 3)
    message(FATAL_ERROR "the framework's VST3 client (${_client_source}) no longer matches the block-size guard")
endif()

set(_requested_from "        const auto& requestedLayout = *optionalRequestedLayout;\n")
set(_requested_to "        const auto requestedLayout = vovuza::withUnnamedBuses (*optionalRequestedLayout, pluginInstance->getBusesLayout());\n")
set(_next_best_from "        // apply layout changes in reverse order as Steinberg says we should prioritize main buses\n")
set(_next_best_to "            bufferMapper.updateFromProcessor (*pluginInstance);\n\n        return kResultFalse;\n")
string(FIND "${_edited}" "${_requested_from}" _requested_at)
string(FIND "${_edited}" "${_next_best_from}" _next_best_at)
if(_requested_at LESS 0 OR _next_best_at LESS _requested_at)
    message(FATAL_ERROR "the framework's VST3 client (${_client_source}) no longer matches the bus-arrangement edit")
endif()
string(SUBSTRING "${_edited}" ${_next_best_at} -1 _after_next_best)
string(FIND "${_after_next_best}" "${_next_best_to}" _next_best_end)
if(_next_best_end LESS 0)
    message(FATAL_ERROR "the framework's VST3 client (${_client_source}) no longer matches the bus-arrangement edit")
endif()
string(LENGTH "${_next_best_to}" _tail_length)
math(EXPR _cut_end "${_next_best_at} + ${_next_best_end} + ${_tail_length}")
string(SUBSTRING "${_edited}" 0 ${_next_best_at} _before)
string(SUBSTRING "${_edited}" ${_cut_end} -1 _after)
set(_edited "${_before}        return kResultFalse;\n${_after}")
string(REPLACE "${_requested_from}" "${_requested_to}" _edited "${_edited}")
string(REPLACE
    "#include \"Vst3Pieces.h\"\n"
    "#include \"Vst3Pieces.h\"\n#include \"Vst3Buses.h\"\n"
    _edited "${_edited}")
string(FIND "${_edited}" "nextBest" _next_best_left)
string(FIND "${_edited}" "vovuza::withUnnamedBuses" _padding_in)
if(NOT _next_best_left EQUAL -1 OR _padding_in LESS 0)
    message(FATAL_ERROR "the framework's VST3 client (${_client_source}) no longer matches the bus-arrangement edit")
endif()

set(_client_copy "${CMAKE_BINARY_DIR}/vst3_client/juce_audio_plugin_client_VST3.cpp")
set(_previous "")
if(EXISTS "${_client_copy}")
    file(READ "${_client_copy}" _previous)
endif()
if(NOT _previous STREQUAL _edited)
    file(WRITE "${_client_copy}" "${_edited}")
endif()
list(REMOVE_ITEM _client_sources "${_client_source}")
list(APPEND _client_sources "${_client_copy}")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_client_sources}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_client_source}")
