# Configures the parent project in tests/embedding around this tree and builds one library of it.
# Variables: SOURCE_DIR (this tree), BINARY_DIR (a scratch folder), GENERATOR, C_COMPILER, CXX_COMPILER,
# C_LAUNCHER, CXX_LAUNCHER, TARGET.
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/embedding" -B "${BINARY_DIR}" -G "${GENERATOR}"
    "-DVANTREL_SOURCE_DIR=${SOURCE_DIR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_C_COMPILER_LAUNCHER=${C_LAUNCHER}" "-DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_LAUNCHER}"
    -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCHMARKS=OFF -DVANTREL_BUILD_UPDATER=OFF
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "The parent project does not configure (${configured})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --target "${TARGET}" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "${TARGET} does not build in the parent project (${built})")
endif()
file(REMOVE_RECURSE "${BINARY_DIR}")
