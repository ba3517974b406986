# The LV2 build of the plug-in, next to the VST3 one from the same sources.
#
# LV2 ports are fixed in the bundle's description, which the framework writes at build
# time from an instance in its default layout (stereo in / stereo out; every bus
# enabled, so that an optional bus added later gets optional ports of its own). The
# VST3's list of preferred channel configurations is not given to this target: it
# would pin the description to its first entry whatever buses the plug-in has.
# Hosts put the stereo plug-in on mono tracks themselves.

# Debian's JUCE falls back to the product name as the LV2 URI unless the definition
# is on the compiler's command line, ahead of the header the framework generates.
target_compile_definitions(Vovuza_LV2 PRIVATE "JucePlugin_LV2URI=\"${VOVUZA_LV2_URI}\"")

# The framework's description generator runs the plug-in (it needs no display) and
# writes empty author links, which resolve to the description file itself; they go.
add_custom_command(TARGET Vovuza_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "TTL=$<TARGET_FILE_DIR:Vovuza_LV2>/dsp.ttl"
            -P "${CMAKE_CURRENT_LIST_DIR}/Lv2TidyTtl.cmake"
    VERBATIM)

if(VOVUZA_SANITIZE)
    target_link_options(Vovuza_LV2 PRIVATE -Wl,-z,undefs)
endif()

get_target_property(VOVUZA_LV2_DIR Vovuza_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
set(VOVUZA_LV2_BUNDLE "${VOVUZA_LV2_DIR}" CACHE INTERNAL "Built LV2 bundle")
