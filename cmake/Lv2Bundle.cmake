# The LV2 plug-in: the project's own LV2 entry (processor/lv2/) over the processor
# the VST3 runs, in the bundle Vovuza.lv2 beside the VST3's artefacts. Its
# description is written at build time from the parameter table and the factory
# presets by vovuza_lv2_description, which loads the presets the way the plug-in
# does and needs no display.

set(VOVUZA_LV2_DIR "${CMAKE_BINARY_DIR}/Vovuza_artefacts/$<CONFIG>/LV2/Vovuza.lv2")

find_package(PkgConfig REQUIRED)
pkg_check_modules(LV2_HEADERS REQUIRED IMPORTED_TARGET GLOBAL lv2)

# The description: plain C++ from the parameter table.
add_library(vovuza_lv2_description_text STATIC processor/lv2/Lv2Description.cpp)
target_include_directories(vovuza_lv2_description_text PUBLIC processor/lv2 dsp)
target_compile_features(vovuza_lv2_description_text PUBLIC cxx_std_17)

add_executable(vovuza_lv2_description processor/lv2/Lv2DescriptionMain.cpp)
target_link_libraries(vovuza_lv2_description PRIVATE vovuza_plugin_code vovuza_lv2_description_text)

add_library(Vovuza_LV2 MODULE processor/lv2/Lv2Plugin.cpp processor/lv2/Lv2Ui.cpp)
target_include_directories(Vovuza_LV2 PRIVATE processor/lv2)
target_link_libraries(Vovuza_LV2 PRIVATE vovuza_plugin_code PkgConfig::LV2_HEADERS)
set_target_properties(Vovuza_LV2 PROPERTIES
    OUTPUT_NAME Vovuza
    PREFIX lib
    LIBRARY_OUTPUT_DIRECTORY "${VOVUZA_LV2_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_link_options(Vovuza_LV2 PRIVATE -Wl,--no-undefined)
if(VOVUZA_SANITIZE)
    target_link_options(Vovuza_LV2 PRIVATE -Wl,-z,undefs)
endif()

add_custom_command(TARGET Vovuza_LV2 POST_BUILD
    COMMAND vovuza_lv2_description "${VOVUZA_LV2_DIR}" ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
    VERBATIM)
add_dependencies(Vovuza_LV2 vovuza_lv2_description)
# A change to the description alone relinks the module, so that it is written again.
set_property(TARGET Vovuza_LV2 APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:vovuza_lv2_description>)

set(VOVUZA_LV2_BUNDLE "${VOVUZA_LV2_DIR}" CACHE INTERNAL "Built LV2 bundle")
