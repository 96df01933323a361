# Builds cmake/juce-build (the JUCE-made instrument, its test host and what that host plays) as a separate
# project with fixed flags: Release, no sanitizer, the same compiler and launcher as this tree. Targets that
# need its outputs depend on `juce_build` and use the paths below.
include(ExternalProject)

set(VANTREL_JUCE_BUILD_JOBS 4 CACHE STRING "Parallel jobs of the JUCE build")
set(VANTREL_JUCE_BUILD_DIR "${PROJECT_BINARY_DIR}/juce-build")

# The Halvion V3 bundle and its module.
set(HALVION_VST3_BUNDLE
    "${VANTREL_JUCE_BUILD_DIR}/instruments/halvion-vst3/HalvionV3_artefacts/Release/VST3/Halvion V3.vst3")
set(HALVION_VST3_MODULE "${HALVION_VST3_BUNDLE}/Contents/x86_64-linux/Halvion V3.so")
# JUCE's VST 3 host as a renderer, and the scripted synth's bundle built for it (tests only).
set(JUCE_VST3_PEER_HOST "${VANTREL_JUCE_BUILD_DIR}/tests/juce-vst3-peer/JuceVst3Peer_artefacts/Release/JuceVst3Peer")
set(JUCE_VST3_PEER_SCRIPTED_SYNTH_BUNDLE "${VANTREL_JUCE_BUILD_DIR}/tests/fixtures/vst3/ScriptedSynth.vst3")

# JUCE stamps its compile time into juce_core (__DATE__, __TIME__): ccache may ignore that here, so that
# every configuration reuses the same object.
set(juce_c_launcher "${CMAKE_C_COMPILER_LAUNCHER}")
set(juce_cxx_launcher "${CMAKE_CXX_COMPILER_LAUNCHER}")
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(juce_cxx_launcher "${CMAKE_COMMAND}|-E|env|CCACHE_SLOPPINESS=time_macros|${CMAKE_CXX_COMPILER_LAUNCHER}")
endif()
if(CMAKE_C_COMPILER_LAUNCHER MATCHES "ccache")
  set(juce_c_launcher "${CMAKE_COMMAND}|-E|env|CCACHE_SLOPPINESS=time_macros|${CMAKE_C_COMPILER_LAUNCHER}")
endif()

ExternalProject_Add(juce_build
  SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/juce-build"
  BINARY_DIR "${VANTREL_JUCE_BUILD_DIR}"
  CMAKE_GENERATOR "${CMAKE_GENERATOR}"
  LIST_SEPARATOR |
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_C_COMPILER_LAUNCHER=${juce_c_launcher}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${juce_cxx_launcher}
    -DVANTREL_BUILD_TESTS=${VANTREL_BUILD_TESTS}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel ${VANTREL_JUCE_BUILD_JOBS}
  # Its own build decides what is out of date.
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${HALVION_VST3_MODULE}" "${JUCE_VST3_PEER_HOST}"
    "${JUCE_VST3_PEER_SCRIPTED_SYNTH_BUNDLE}/Contents/x86_64-linux/ScriptedSynth.so")
