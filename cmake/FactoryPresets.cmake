# The factory presets: ".opreset" files in resources/presets/, saved as the plug-in
# saves a user's preset, with the preset's one-line description in English and
# Spanish as two more attributes of the root element ("descriptionEn",
# "descriptionEs"). This list is their order in the preset menu and in the README.
#
# They are compiled into vovuza_factory_presets (plain C++, the files' bytes in
# this order), which both the plug-in and vovuza-render link, so the renderer
# loads the same files the plug-in lists.
set(VOVUZA_FACTORY_PRESETS
    vocal-lead
    vocal-backing
    voice-podcast
    drums-kick
    drums-snare
    drums-toms
    drums-overheads
    drums-room-crush
    drums-bus
    bass-di
    guitar-electric
    guitar-acoustic
    piano-clear
    pads-strings-backdrop
    mix-bus-gentle-glue
    any-track-clean-up)

include(${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)

add_library(vovuza_factory_presets STATIC)
target_include_directories(vovuza_factory_presets PUBLIC ${PROJECT_SOURCE_DIR}/resources)
target_compile_features(vovuza_factory_presets PUBLIC cxx_std_17)

set(declarations "")
set(entries "")
foreach(preset IN LISTS VOVUZA_FACTORY_PRESETS)
    string(MAKE_C_IDENTIFIER "factoryPreset_${preset}" symbol)
    vovuza_embed_file(vovuza_factory_presets "${PROJECT_SOURCE_DIR}/resources/presets/${preset}.opreset" ${symbol})
    string(APPEND declarations "extern const unsigned char ${symbol}[];\nextern const std::size_t ${symbol}Size;\n")
    string(APPEND entries "        { ${symbol}, ${symbol}Size },\n")
endforeach()
list(LENGTH VOVUZA_FACTORY_PRESETS count)

file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/embedded/factoryPresets.cpp" @ONLY CONTENT
"// Generated from cmake/FactoryPresets.cmake at configure time.
#include \"FactoryPresetFiles.h\"

namespace resources {

@declarations@
std::size_t factoryPresetCount() { return @count@; }

EmbeddedFile factoryPresetFile(std::size_t index)
{
    static const EmbeddedFile files[] = {
@entries@    };
    return index < @count@ ? files[index] : EmbeddedFile {};
}

} // namespace resources
")
target_sources(vovuza_factory_presets PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/embedded/factoryPresets.cpp")
