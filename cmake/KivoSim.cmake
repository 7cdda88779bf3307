# kivo_add_sim(): an app in the desktop simulator, with all of kivo-sim's
# options (--shot, --script, --tap, the window, ...):
#   kivo_add_sim(<target> MAIN SOURCES <app sources> [LIBS <libraries>])
#     for an app with its own main (the app is linked with --wrap=main)
#   kivo_add_sim(<target> ENTRY <function> [SOURCES ...] [LIBS ...])
#     for an app whose entry is a C function without arguments
# LIBS defaults to kivo::kivo (the SDK, the real font engine and the
# overlay stand-ins); pass kivo::host for the built-in 5 x 7 font alone.
# KIVO_SIM_SOURCE_DIR (set by the package config): the entry sources.

function(kivo_add_sim target)
  cmake_parse_arguments(SIM "MAIN" "ENTRY" "SOURCES;LIBS" ${ARGN})
  if(NOT SIM_MAIN AND NOT SIM_ENTRY)
    message(FATAL_ERROR "kivo_add_sim(${target}): give MAIN or ENTRY <function>")
  endif()
  if(NOT SIM_LIBS)
    set(SIM_LIBS kivo::kivo)
  endif()
  if(SIM_MAIN)
    add_executable(${target} ${KIVO_SIM_SOURCE_DIR}/entry_wrap_main.cpp)
    target_link_options(${target} PRIVATE -Wl,--wrap=main)
  else()
    add_executable(${target} ${KIVO_SIM_SOURCE_DIR}/entry_named.cpp)
    target_compile_definitions(${target} PRIVATE KIVO_SIM_ENTRY=${SIM_ENTRY})
  endif()
  target_include_directories(${target} PRIVATE ${KIVO_SIM_SOURCE_DIR})
  target_sources(${target} PRIVATE ${SIM_SOURCES})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  target_compile_features(${target} PRIVATE cxx_std_17)
  target_link_libraries(${target} PRIVATE kivo::sim ${SIM_LIBS} kivo::ui)
endfunction()
