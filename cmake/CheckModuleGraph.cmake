# The module rules, checked over the source tree (run by CTest as module_graph_test):
#   cmake -DROOT=<source root> -P cmake/CheckModuleGraph.cmake
#
#  1. No source file includes through a parent folder ("../"): a module reaches another only by
#     linking its target and including its public include/ folder.
#  2. No CMake file names another folder's include or src folder (${CMAKE_SOURCE_DIR}/...,
#     ${PROJECT_SOURCE_DIR}/..., $<TARGET_PROPERTY:...INCLUDE_DIRECTORIES>) as an include folder,
#     except the fuzz targets and benchmarks of inner steps, which name them in fuzz/ and bench/.
#     A module's own tests may name ../src and ../include of their module.
#  3. No suite_* call exports a src/ folder through INCLUDES (its public include folders).
if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the source root) is not given")
endif()

set(problems "")
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/*.cpp ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.c)
foreach(f IN LISTS sources)
  if(f MATCHES "^(build|\\.git)")
    continue()
  endif()
  file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line IN LISTS lines)
    list(APPEND problems "${f}: includes through a parent folder: ${line}")
  endforeach()
endforeach()

file(GLOB_RECURSE cmakes RELATIVE ${ROOT} ${ROOT}/*CMakeLists.txt ${ROOT}/*.cmake)
foreach(f IN LISTS cmakes)
  if(f MATCHES "^(build|\\.git)" OR f STREQUAL "cmake/CheckModuleGraph.cmake")
    continue()
  endif()
  file(READ ${ROOT}/${f} text)
  # One statement per entry: the text up to each closing parenthesis at the end of a line.
  string(REGEX MATCHALL "(suite_[a-z]+|target_include_directories|include_directories)\\([^)]*\\)"
         calls "${text}")
  foreach(call IN LISTS calls)
    if(call MATCHES "TARGET_PROPERTY:[^>]*INCLUDE_DIRECTORIES")
      list(APPEND problems "${f}: borrows a target's include folders: ${call}")
    endif()
    if(call MATCHES "\\$\\{(CMAKE|PROJECT)_SOURCE_DIR\\}/[^ )]*/(include|src)"
       AND NOT f MATCHES "^(fuzz|bench)/")
      list(APPEND problems "${f}: names another folder's include folder: ${call}")
    endif()
    if(call MATCHES "^suite_" AND call MATCHES "INCLUDES[^)]*/src")
      list(APPEND problems "${f}: exports a src folder: ${call}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "Module rules broken:\n  ${report}")
endif()
message(STATUS "Module rules hold")
