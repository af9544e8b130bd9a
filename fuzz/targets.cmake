# The fuzz targets: one source file each in this folder, plus what it drives. Read by the
# libFuzzer build (CORVELLA_FUZZ) and by the tests that replay every kept input with the normal
# build.
set(CORVELLA_FUZZ_TARGETS
    launcher_url groups_file preferences_domain icns_file app_info scheme_handler
    instance_channel dock_events app_entry)

# The launcher reads Info.plists with expat.
find_package(EXPAT REQUIRED)

# The launcher program links nothing of src/, so its sources are compiled into its targets.
set(_launcher ${PROJECT_SOURCE_DIR}/launcher)
set(fuzz_launcher_url_SOURCES ${PROJECT_SOURCE_DIR}/src/shell/LauncherUrl.cpp)
set(fuzz_launcher_url_LIBS Qt6::Core)
set(fuzz_groups_file_LIBS corvella_model)
set(fuzz_preferences_domain_LIBS corvella_platform)
set(fuzz_icns_file_LIBS corvella_icns corvella_platform)
set(fuzz_app_info_SOURCES ${_launcher}/BundleInfo.cpp ${_launcher}/UnicodeText.cpp
    ${_launcher}/FilePath.cpp)
set(fuzz_app_info_LIBS corvella_platform EXPAT::EXPAT)
set(fuzz_scheme_handler_SOURCES ${_launcher}/SchemeHandlerXdg.cpp ${_launcher}/UnicodeText.cpp
    ${_launcher}/FilePath.cpp)
set(fuzz_scheme_handler_LIBS Qt6::Core)
set(fuzz_instance_channel_LIBS corvella_platform)
set(fuzz_dock_events_SOURCES ${_launcher}/EventMessage.cpp)
set(fuzz_dock_events_LIBS Qt6::Core)
set(fuzz_app_entry_LIBS corvella_platform)

# corvella_fuzz_target_sources(executable target): the target's source, what it drives, and the
# include folders both need.
function(corvella_fuzz_target_sources executable target)
    target_sources(${executable} PRIVATE
        ${PROJECT_SOURCE_DIR}/fuzz/${target}.cpp ${fuzz_${target}_SOURCES})
    target_include_directories(${executable} PRIVATE
        ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/launcher)
    target_link_libraries(${executable} PRIVATE ${fuzz_${target}_LIBS} corvella_build_flags)
endfunction()
