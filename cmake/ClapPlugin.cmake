# The CLAP build of the plug-in: Vovuza.clap, a shared object exporting
# clap_entry (processor/clap/), over the same processor as the VST3 and the LV2
# (the shared code target Vovuza). The framework has no CLAP client of its own;
# the module links the shared code the way the framework's clients do.

add_library(Vovuza_CLAP MODULE
    processor/clap/ClapEditor.cpp
    processor/clap/ClapEntry.cpp
    processor/clap/ClapMainLoop.cpp
    processor/clap/ClapParameters.cpp
    processor/clap/ClapPlugin.cpp)
target_include_directories(Vovuza_CLAP PRIVATE
    processor/clap
    $<TARGET_PROPERTY:Vovuza,INCLUDE_DIRECTORIES>)
target_link_libraries(Vovuza_CLAP PRIVATE Vovuza)
# The file exports clap_entry alone: nothing of the static libraries it links.
target_link_options(Vovuza_CLAP PRIVATE "-Wl,--no-undefined" "-Wl,--exclude-libs,ALL")
set_target_properties(Vovuza_CLAP PROPERTIES
    OUTPUT_NAME Vovuza
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Vovuza_artefacts/$<CONFIG>/CLAP"
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

if(VOVUZA_SANITIZE)
    target_link_options(Vovuza_CLAP PRIVATE -Wl,-z,undefs)
endif()
