# morvane_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# One Qt Test executable per unit, registered with CTest and run headless.
function(morvane_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    MORVANE_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    MORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(WIN32)
    # QtTest's console output does not come through Wine: the log goes to a file ctest prints.
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}>
             -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} -DLOG=${CMAKE_CURRENT_BINARY_DIR}/${name}.txt
             -P ${CMAKE_SOURCE_DIR}/cmake/run_logged_test.cmake)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC;no_proxy=*;http_proxy=;https_proxy=;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# An optimised build's executable, as a package ships it, that some real-binary tests run as
# well (empty: only the tree's own).
set(MORVANE_SHIPPED_BINARY "" CACHE FILEPATH "An optimised morvane for the real-binary tests")

# morvane_add_desktop_test(<name> <script> [ARGS <args...>] [LABELS <labels...>] [TIMEOUT <s>]
#                          [RESOURCE_LOCK <lock>])
# A real-binary test: a bash script that brings up its own X server (exit 77: Xvfb is missing,
# skipped). Loopback traffic must not go through a proxy; the leak report is off as in the unit
# tests.
function(morvane_add_desktop_test name script)
  cmake_parse_arguments(T "" "TIMEOUT;RESOURCE_LOCK" "ARGS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS smoke)
  endif()
  add_test(NAME ${name} COMMAND bash ${script} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "LC_ALL=C.UTF-8;LANG=C.UTF-8;no_proxy=*;http_proxy=;https_proxy=;ASAN_OPTIONS=detect_leaks=0")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
endfunction()
