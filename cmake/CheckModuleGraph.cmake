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
#  4. With -DGRAPH=<build>/module_graph.txt (the links the configure step wrote): every target
#     stands in a layer, and no target links one of a higher layer. The layers, lowest first:
#       platform < picturefiles < imaging, records < outside < auxlib, scanner, identity, ocr
#       < entry, cardprint, setup < testkit, tools, bench, fuzz
#     A folder stands for all below it except the longer folders of the list; a tests/ folder is
#     in the top layer.
#     Given GRAPH alone (no ROOT), only rule 4 is checked.
if(NOT ROOT AND NOT GRAPH)
  message(FATAL_ERROR "ROOT (the source root) or GRAPH (the link list) is not given")
endif()

set(problems "")
if(ROOT)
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
endif()

# Rule 4. The layers, lowest first, by folder.
set(layer_names "platform" "picturefiles" "imaging, records" "outside"
                "auxlib, scanner, identity, ocr" "entry, cardprint, setup" "testkit, tools, bench, fuzz")
set(layer_0 platform)
set(layer_1 outside/picturefiles)
set(layer_2 imaging records)
set(layer_3 outside)
set(layer_4 auxlib scanner identity ocr)
set(layer_5 entry cardprint setup)
set(layer_6 testkit tools bench fuzz)

# The layer (0 .. 6) of a folder's targets; "" for the root's flag targets, which link nothing
# of the suite; "none" for a folder of no layer.
function(layer_of folder out)
  if(folder STREQUAL ".")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(found none)
  set(longest -1)
  foreach(i RANGE 6)
    foreach(entry IN LISTS layer_${i})
      string(LENGTH "${entry}" n)
      if((folder STREQUAL entry OR folder MATCHES "^${entry}/") AND n GREATER longest)
        set(found ${i})
        set(longest ${n})
      endif()
    endforeach()
  endforeach()
  if(folder MATCHES "(^|/)tests(/|$)")
    set(found 6)
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(GRAPH)
  if(NOT EXISTS ${GRAPH})
    message(FATAL_ERROR "${GRAPH} is missing: configure the build first")
  endif()
  file(STRINGS ${GRAPH} links)
  foreach(link IN LISTS links)
    string(REPLACE " " ";" fields "${link}")
    list(LENGTH fields n)
    if(NOT n EQUAL 4)
      list(APPEND problems "${GRAPH}: not a link: ${link}")
      continue()
    endif()
    list(GET fields 0 fromDir)
    list(GET fields 1 from)
    list(GET fields 2 toDir)
    list(GET fields 3 to)
    layer_of(${fromDir} a)
    layer_of(${toDir} b)
    foreach(side IN ITEMS "${fromDir} ${from}:${a}" "${toDir} ${to}:${b}")
      if(side MATCHES ":none$")
        string(REGEX REPLACE ":none$" "" side "${side}")
        list(APPEND problems "${side} stands in no layer")
      endif()
    endforeach()
    if(a STREQUAL "none" OR b STREQUAL "none" OR a STREQUAL "" OR b STREQUAL "")
      continue()
    endif()
    if(b GREATER a)
      list(GET layer_names ${a} aName)
      list(GET layer_names ${b} bName)
      list(APPEND problems
           "${fromDir}: ${from} (${aName}) links ${to} of ${toDir} (${bName}), a higher layer")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES problems)
endif()

if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "Module rules broken:\n  ${report}")
endif()
message(STATUS "Module rules hold")
