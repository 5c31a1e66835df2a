# The version and build date the program shows, written to generated/build_stamp.h.
# The date is the day of the commit the tree was built from, so the same commit always builds the
# same program (SOURCE_DATE_EPOCH, when set, wins, as reproducible-build tools expect). Without git
# it is the day the top-level CMakeLists.txt was last changed. Never the clock of the build.
set(brilvane_build_date "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  string(TIMESTAMP brilvane_build_date "%Y-%m-%d" UTC)  # honours SOURCE_DATE_EPOCH
endif()
find_package(Git QUIET)
if(brilvane_build_date STREQUAL "" AND GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -c log.showSignature=false log -1 --format=%cs
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  RESULT_VARIABLE git_result OUTPUT_VARIABLE git_date ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(git_result EQUAL 0 AND git_date MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
    set(brilvane_build_date ${git_date})
  endif()
  # A new commit configures again, so the date follows it.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  RESULT_VARIABLE git_result OUTPUT_VARIABLE git_dir ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(git_result EQUAL 0 AND EXISTS "${git_dir}/logs/HEAD")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
  endif()
endif()
if(brilvane_build_date STREQUAL "")
  file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CMakeLists.txt brilvane_build_date "%Y-%m-%d" UTC)
endif()
set(BRILVANE_BUILD_DATE ${brilvane_build_date})
set(BRILVANE_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_stamp.h.in ${CMAKE_BINARY_DIR}/generated/build_stamp.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
