# velk_add_test: declares one test, or one per test function, for ctest.
#
#   velk_add_test(<name> OFFSCREEN|XVFB|NO_DISPLAY
#                 [PROGRAM <target> | COMMAND <command...>]
#                 [SOURCES <files...>] [LIBRARIES <targets...>]
#                 [STARTS <targets...>] [FUNCTIONS <functions...>]
#                 [LABELS <labels...>] [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value...>])
#
# The kind says what the test runs on:
#   OFFSCREEN   Qt's offscreen platform: widgets without any display;
#   XVFB        a throwaway X server of its own (tests/support/with-xvfb), so
#               no two tests share grabs, focus, pointer or keyboard map;
#   NO_DISPLAY  nothing: the test needs none, or starts its own.
# The test runs a QtTest program: PROGRAM names it (default <name>); unless
# a target of that name exists already it is built here from SOURCES
# (default <PROGRAM>.cpp) and linked with LIBRARIES. COMMAND instead gives a
# command of the test's own.
# STARTS lists the programs (targets) the test starts: they are built before
# the test program, which finds each through a compile definition named
# after the target, upper case, '-' as '_' (velk-remapper: VELK_REMAPPER).
# FUNCTIONS makes one ctest test per test function, <name>_<function>, each
# running only that function: each on a display of its own, and each can be
# run alone.
function(velk_add_test name kind)
  cmake_parse_arguments(PARSE_ARGV 2 T "" "PROGRAM;TIMEOUT"
                        "COMMAND;SOURCES;LIBRARIES;STARTS;FUNCTIONS;LABELS;ENVIRONMENT")
  if(NOT kind MATCHES "^(OFFSCREEN|XVFB|NO_DISPLAY)$")
    message(FATAL_ERROR "velk_add_test(${name}): kind ${kind} is none of OFFSCREEN, XVFB, NO_DISPLAY")
  endif()

  set(program)
  if(NOT T_COMMAND)
    set(program ${T_PROGRAM})
    if(NOT program)
      set(program ${name})
    endif()
    if(NOT TARGET ${program})
      if(NOT T_SOURCES)
        set(T_SOURCES ${program}.cpp)
      endif()
      add_executable(${program} ${T_SOURCES})
      target_link_libraries(${program} PRIVATE ${T_LIBRARIES} Qt5::Test)
    endif()
  endif()
  if(program)
    set(T_COMMAND $<TARGET_FILE:${program}>)
    foreach(started IN LISTS T_STARTS)
      string(TOUPPER "${started}" macro)
      string(REPLACE "-" "_" macro "${macro}")
      target_compile_definitions(${program} PRIVATE ${macro}="$<TARGET_FILE:${started}>")
      add_dependencies(${program} ${started})
    endforeach()
  endif()

  set(environment ${T_ENVIRONMENT})
  if(kind STREQUAL "XVFB")
    set(T_COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb ${T_COMMAND})
  elseif(kind STREQUAL "OFFSCREEN")
    list(APPEND environment QT_QPA_PLATFORM=offscreen)
  else()
    # Nothing may reach a desktop the developer happens to run.
    list(APPEND environment DISPLAY= WAYLAND_DISPLAY=)
  endif()

  set(tests)
  if(T_FUNCTIONS)
    foreach(function IN LISTS T_FUNCTIONS)
      add_test(NAME ${name}_${function} COMMAND ${T_COMMAND} ${function})
      list(APPEND tests ${name}_${function})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${T_COMMAND})
    list(APPEND tests ${name})
  endif()
  foreach(test IN LISTS tests)
    if(environment)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    if(T_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_TIMEOUT)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT})
    endif()
  endforeach()
endfunction()
