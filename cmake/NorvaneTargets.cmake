# Helpers that turn a source folder into a library and a test file into a test program.

# norvane_library(<name> <folder> [EXCLUDE files...] PUBLIC_INCLUDE dirs... DEPS targets...)
# Every .cpp below <folder> belongs to the library, so adding a class needs no edit here.
function(norvane_library name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;PUBLIC_INCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${ex})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  else()
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  endif()
  foreach(inc IN LISTS ARG_PUBLIC_INCLUDE)
    target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/${inc})
  endforeach()
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
endfunction()

# How long one test may take; the sanitizer suites, whose builds run several times slower, set more.
set(NORVANE_TEST_TIMEOUT 120 CACHE STRING "Seconds one test may take before ctest stops it")

# norvane_test(<source> LIBS targets... [BARE])
# One program per test file; ctest runs each discovered test in a process of its own.
# BARE tests get the plain gtest main, without the start-up installation of the Windows kinds.
function(norvane_test source)
  cmake_parse_arguments(ARG "BARE" "" "LIBS;PROPERTIES" ${ARGN})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${source})
  string(REGEX REPLACE "\\.cpp$" "" rel ${rel})
  string(REPLACE "/" "_" name ${rel})
  add_executable(${name} ${source})
  # The test's own folder, for its data files: __FILE__ may be relative (ccache's base_dir
  # hands the compiler relative paths), and tests run in another folder.
  get_filename_component(sourcedir ${source} DIRECTORY)
  target_compile_definitions(${name} PRIVATE NORVANE_TEST_SOURCE_DIR="${sourcedir}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} norvane_sandbox norvane_testsupport_gtest GTest::gmock)
  set_property(GLOBAL APPEND PROPERTY NORVANE_TEST_PROGRAMS ${name})
  # A program that ends before its summary fails, whatever its exit status: ctest runs it (and
  # its listing) through a script that looks for GoogleTest's premature-exit file.
  set(_form host)
  if(WIN32)
    set(_form windows)
  endif()
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR sh ${CMAKE_SOURCE_DIR}/tests/scripts/run-test-program.sh
    ${CMAKE_BINARY_DIR}/premature-exit ${_form} ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(ARG_BARE)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE norvane_testmain)
  endif()
  # Each case in a process of its own, as the framework keeps some process-wide state. Under
  # an emulator (Wine) the listing takes longer, and the lock-heavy cases run for minutes.
  set(_timeout ${NORVANE_TEST_TIMEOUT})
  set(_lock)
  if(CMAKE_CROSSCOMPILING)
    set(_timeout 400)
    # Under Wine every socket call is a round trip to the one server that all programs
    # share: with the whole suite running at once, a socket's reader falls seconds behind.
    # Cases that must keep up with a fast sender or answer within a second run alone there.
    if(source IN_LIST NORVANE_ALONE_UNDER_WINE)
      set(_lock RUN_SERIAL TRUE)
    endif()
    if(source IN_LIST NORVANE_COMPORT_UNDER_WINE)
      list(APPEND _lock FIXTURES_REQUIRED norvane_wine_com12 RESOURCE_LOCK wine_com12)
    endif()
  endif()
  if(source IN_LIST NORVANE_RAW_ICMP)
    list(APPEND _lock RESOURCE_LOCK raw_icmp)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${_timeout} ${_lock} ${ARG_PROPERTIES} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# The build's test programs, one path a line, in test-programs.txt of the build folder: test.sh
# counts the cases they list itself, so that a suite whose discovery found fewer fails.
function(norvane_write_test_programs)
  get_property(_programs GLOBAL PROPERTY NORVANE_TEST_PROGRAMS)
  set(_content "")
  foreach(p IN LISTS _programs)
    string(APPEND _content "$<TARGET_FILE:${p}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "${_content}")
endfunction()
cmake_language(DEFER CALL norvane_write_test_programs)
