# The plug-in's VST3 client is a copy of the framework's, made at configure time,
# whose process() passes blocks longer than the host announced on in pieces
# (processor/Vst3Pieces.h says why). Should the framework's text change so that
# the edit no longer applies, configuration stops rather than build a client
# that overruns its buffers.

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
        "vovuza::processInPieces<${_type}> (data, processSetup.maxSamplesPerBlock, [this] (Vst::ProcessData& piece) { processAudio<${_type}> (piece); });"
        _edited "${_edited}")
endforeach()
string(REGEX MATCHALL "vovuza::processInPieces<|#include \"Vst3Pieces.h\"" _edits "${_edited}")
list(LENGTH _edits _edit_count)
if(NOT _edit_count EQUAL 3)
    message(FATAL_ERROR "the framework's VST3 client (${_client_source}) no longer matches the block-size guard")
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
