# brilvane_library(<name> <folder> <link deps...>)
# Makes brilvane_<name> from every .cpp below <folder> (sub-folders included); a library that links
# Qt also compiles in every .qrc resource file below it. A folder without sources yet becomes an
# interface library so dependants link the same way either way.
function(brilvane_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  set(target brilvane_${name})
  if(sources)
    if("${ARGN}" MATCHES "Qt6::")
      file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
      list(APPEND sources ${resources})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json ${ARGN})
    if("${ARGN}" MATCHES "Qt6::")
      set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE nlohmann_json::nlohmann_json ${ARGN})
  endif()
endfunction()

# brilvane_shared_resource(<lock> <suite>...)
# The named GoogleTest suites use one outside resource of the test machine (the X keyboard, the
# screen's picture, the sound server's sink); no two of their cases run at the same time. Declare
# before the brilvane_test lines.
function(brilvane_shared_resource lock)
  set_property(GLOBAL APPEND PROPERTY BRILVANE_RESOURCE_LOCKS ${lock})
  set_property(GLOBAL APPEND PROPERTY BRILVANE_RESOURCE_SUITES_${lock} ${ARGN})
endfunction()

# Longest run of one test case, sanitizer builds and a loaded machine included.
set(BRILVANE_TEST_TIMEOUT 300)

# brilvane_test(<name> <folder> <link deps...>)
# One GoogleTest executable per folder of tests/. In the normal build each case is its own CTest
# test, named "<name>.<Suite>.<Case>" and labelled <name>, so a failure names the case and
# `ctest -R` selects one; the cases are listed when the tests start. A sanitizer build registers
# each executable as one test (its output names a failing case): there every process costs about
# half a second of start-up and leak check, which for each of several hundred cases would make
# those runs thirty times costlier.
function(brilvane_test name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARGN} brilvane_test_support GTest::gmock GTest::gtest_main)
  if("${name}" STREQUAL "ui")
    set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
  endif()
  if(NOT BRILVANE_SANITIZE STREQUAL "")
    add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS ${name})
    return()
  endif()
  set(common TEST_PREFIX "${name}." EXTRA_ARGS --gtest_brief=1 DISCOVERY_MODE PRE_TEST)
  set(properties TIMEOUT ${BRILVANE_TEST_TIMEOUT} LABELS ${name})
  set(locked_suites "")
  get_property(locks GLOBAL PROPERTY BRILVANE_RESOURCE_LOCKS)
  foreach(lock IN LISTS locks)
    get_property(suites GLOBAL PROPERTY BRILVANE_RESOURCE_SUITES_${lock})
    list(TRANSFORM suites APPEND ".*")
    list(JOIN suites ":" filter)
    gtest_discover_tests(test_${name} ${common} TEST_FILTER "${filter}"
                         PROPERTIES ${properties} RESOURCE_LOCK ${lock})
    list(APPEND locked_suites ${suites})
  endforeach()
  list(JOIN locked_suites ":" locked_filter)
  gtest_discover_tests(test_${name} ${common} TEST_FILTER "-${locked_filter}" PROPERTIES ${properties})
endfunction()
