# Build helpers shared by every folder of the suite.
#
#   suite_library(<target> DLL <Name.dll> SOURCES ... [LINKS ...] [INCLUDES ...])
#       A shared library with C exports, named as the module loader maps the Windows
#       file name: "fitting.dll" -> libfitting.so. Laid into build/lib.
#   suite_static(<target> SOURCES ... [LINKS ...] [INCLUDES ...])
#       An internal library linked into programs and shared libraries.
#   suite_program(<target> SOURCES ... [LINKS ...])
#       An executable, laid into build/bin.
#   suite_test(<name> SOURCES ... [LINKS ...] [LABELS ...] [ENV ...] [NO_MAIN])
#       A GoogleTest executable run by CTest. Label "unit" (the default) also runs under the
#       sanitizers; give LABELS integration for slow end-to-end tests. Tests of threaded code
#       carry the label "tsan" as well: scripts/test runs them in the ThreadSanitizer build
#       (SUITE_SANITIZE=thread), with cmake/tsan-suppressions.txt.
#   suite_dist(<program> [TARGETS ...] [FILES ...] [DIRS ...])
#       Lays targets and files into the runnable program folder build/dist/<program>/.

include_guard(GLOBAL)

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/archive)
set(CMAKE_BUILD_RPATH "\$ORIGIN;\$ORIGIN/../lib")
set(CMAKE_INSTALL_RPATH "\$ORIGIN")
set(SUITE_DIST_DIR ${CMAKE_BINARY_DIR}/dist)

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

add_library(suite_flags INTERFACE)
target_compile_options(suite_flags INTERFACE -Wall -Wextra -fno-fast-math)
if(SUITE_WERROR)
  target_compile_options(suite_flags INTERFACE -Werror)
endif()
string(TOLOWER "${SUITE_SANITIZE}" _suite_sanitize)
if(_suite_sanitize STREQUAL "thread")
  set(SUITE_SANITIZER thread)
elseif(SUITE_FUZZ OR (SUITE_SANITIZE AND NOT _suite_sanitize STREQUAL "thread"))
  set(SUITE_SANITIZER address)
else()
  set(SUITE_SANITIZER "")
endif()
if(SUITE_SANITIZER STREQUAL "thread")
  target_compile_options(suite_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(suite_flags INTERFACE -fsanitize=thread)
elseif(SUITE_SANITIZER STREQUAL "address")
  target_compile_options(suite_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(suite_flags INTERFACE -fsanitize=address,undefined)
endif()
# Optimised builds carry the hardening Debian builds its packages with: checked string and memory
# calls, stack protector and stack-clash probes, position-independent programs, and relocations
# made read-only once resolved at start (full RELRO). The sanitizer builds leave them out: their
# own checks cover the same faults and _FORTIFY_SOURCE would hide calls from them.
if(NOT SUITE_SANITIZER)
  set(_suite_optimised "$<NOT:$<CONFIG:Debug>>")
  target_compile_options(suite_flags INTERFACE
    "$<${_suite_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong;-fstack-clash-protection>")
  target_link_options(suite_flags INTERFACE "$<${_suite_optimised}:-Wl,-z,relro,-z,now>")
endif()
include(CheckPIESupported)
check_pie_supported()

# Shared libraries must resolve every symbol at link time, except under clang's sanitizers, whose
# runtime only the programs carry.
if(SUITE_SANITIZER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(SUITE_NO_UNDEFINED "")
else()
  set(SUITE_NO_UNDEFINED -Wl,--no-undefined)
endif()
# The fuzz build instruments every library for libFuzzer's coverage (clang only); the targets
# themselves link libFuzzer's main (fuzz/CMakeLists.txt).
if(SUITE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SUITE_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  # The compiler reads the list without naming it as an input, so neither the build tool nor the
  # compiler cache sees a change of it. The build uses a copy named by the list's digest: a changed
  # list is a new option, which rebuilds what it instruments and misses the cache.
  set(_ignore ${CMAKE_SOURCE_DIR}/fuzz/coverage-ignore.txt)
  file(MD5 ${_ignore} _ignoreDigest)
  set(_ignoreCopy ${CMAKE_BINARY_DIR}/coverage-ignore-${_ignoreDigest}.txt)
  configure_file(${_ignore} ${_ignoreCopy} COPYONLY)
  target_compile_options(suite_flags INTERFACE -fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${_ignoreCopy})
endif()
target_link_libraries(suite_flags INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# Libraries whose results must match bit for bit ask for this as well.
add_library(suite_exact_fp INTERFACE)
target_compile_options(suite_exact_fp INTERFACE -ffp-contract=off)

function(_suite_common target)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;INCLUDES" ${ARGN})
  target_sources(${target} PRIVATE ${A_SOURCES})
  target_link_libraries(${target} PRIVATE suite_flags)
  if(A_LINKS)
    target_link_libraries(${target} PUBLIC ${A_LINKS})
  endif()
  if(A_INCLUDES)
    target_include_directories(${target} PUBLIC ${A_INCLUDES})
  endif()
endfunction()

# "Name.dll" -> "Name" (the loader adds lib and .so).
function(suite_dll_stem dll out)
  string(REGEX REPLACE "\\.[dD][lL][lL]$" "" stem "${dll}")
  set(${out} "${stem}" PARENT_SCOPE)
endfunction()

function(suite_library target)
  cmake_parse_arguments(A "" "DLL" "SOURCES;LINKS;INCLUDES" ${ARGN})
  if(NOT A_DLL)
    message(FATAL_ERROR "suite_library(${target}) needs DLL <Name.dll>")
  endif()
  add_library(${target} SHARED)
  _suite_common(${target} SOURCES ${A_SOURCES} LINKS ${A_LINKS} INCLUDES ${A_INCLUDES})
  suite_dll_stem("${A_DLL}" stem)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME "${stem}" PREFIX "lib" SUFFIX ".so"
                        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON SUITE_DLL_NAME "${A_DLL}")
  target_link_options(${target} PRIVATE ${SUITE_NO_UNDEFINED})
endfunction()

function(suite_static target)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;INCLUDES" ${ARGN})
  add_library(${target} STATIC)
  _suite_common(${target} SOURCES ${A_SOURCES} LINKS ${A_LINKS} INCLUDES ${A_INCLUDES})
endfunction()

function(suite_program target)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;INCLUDES" ${ARGN})
  add_executable(${target})
  _suite_common(${target} SOURCES ${A_SOURCES} LINKS ${A_LINKS} INCLUDES ${A_INCLUDES})
endfunction()

function(suite_test name)
  cmake_parse_arguments(A "NO_MAIN" "TIMEOUT" "SOURCES;LINKS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE suite_flags GTest::gtest ${A_LINKS})
  if(NOT A_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(SUITE_SANITIZER STREQUAL "thread")
    list(APPEND A_ENV "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt:second_deadlock_stack=1")
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # ctest runs the tests side by side: the OpenMP teams of Tesseract, Leptonica and ImageMagick keep
  # to one thread each, since threads that spin-wait for a busy machine's processors made a test
  # of a few seconds take minutes.
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "OMP_THREAD_LIMIT=1;QT_QPA_PLATFORM=offscreen;SUITE_TEST_DATA=${CMAKE_SOURCE_DIR};SUITE_LIB_DIR=${CMAKE_BINARY_DIR}/lib;SUITE_BUILD_DIR=${CMAKE_BINARY_DIR};${A_ENV}")
endfunction()

# Program folders are assembled by one target, "dist", after everything is built.
function(suite_dist program)
  cmake_parse_arguments(A "" "" "TARGETS;FILES;DIRS;DEPENDS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SUITE_DIST_PROGRAMS ${program})
  # DEPENDS: targets that make generated FILES; they run before the folders are laid out.
  set_property(GLOBAL APPEND PROPERTY SUITE_DIST_EXTRA_DEPENDS ${A_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY SUITE_DIST_TARGETS_${program} ${A_TARGETS})
  foreach(f IN LISTS A_FILES)
    get_filename_component(abs "${f}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY SUITE_DIST_FILES_${program} "${abs}")
  endforeach()
  foreach(d IN LISTS A_DIRS)
    get_filename_component(abs "${d}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY SUITE_DIST_DIRS_${program} "${abs}")
  endforeach()
endfunction()

function(suite_finish_dist)
  get_property(programs GLOBAL PROPERTY SUITE_DIST_PROGRAMS)
  list(REMOVE_DUPLICATES programs)
  set(commands "")
  set(depends "")
  foreach(program IN LISTS programs)
    set(dir ${SUITE_DIST_DIR}/${program})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir})
    get_property(targets GLOBAL PROPERTY SUITE_DIST_TARGETS_${program})
    foreach(t IN LISTS targets)
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> ${dir}/)
      list(APPEND depends ${t})
    endforeach()
    get_property(files GLOBAL PROPERTY SUITE_DIST_FILES_${program})
    foreach(f IN LISTS files)
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${dir}/)
    endforeach()
    get_property(dirs GLOBAL PROPERTY SUITE_DIST_DIRS_${program})
    foreach(d IN LISTS dirs)
      get_filename_component(name ${d} NAME)
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${d} ${dir}/${name})
    endforeach()
  endforeach()
  if(programs)
    add_custom_target(dist ALL ${commands} COMMENT "Laying out program folders in ${SUITE_DIST_DIR}" VERBATIM)
    get_property(extra GLOBAL PROPERTY SUITE_DIST_EXTRA_DEPENDS)
    list(APPEND depends ${extra})
    if(depends)
      add_dependencies(dist ${depends})
    endif()
  endif()
endfunction()

# The links between the suite's own targets, written once everything is configured, for the layer
# check of module_graph_test (cmake/CheckModuleGraph.cmake). One line a link:
#   <folder of the target> <target> <folder of the linked target> <linked target>
# with folders relative to the source root.
function(_suite_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _suite_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_suite_own_target item out)
  set(${out} "" PARENT_SCOPE)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
  if(item MATCHES "[$<>]" OR NOT TARGET "${item}")
    return()
  endif()
  get_target_property(aliased ${item} ALIASED_TARGET)
  if(aliased)
    set(item ${aliased})
  endif()
  get_target_property(imported ${item} IMPORTED)
  if(imported)
    return()
  endif()
  set(${out} ${item} PARENT_SCOPE)
endfunction()

function(suite_write_module_graph file)
  _suite_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(lines "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH from ${CMAKE_SOURCE_DIR} ${dir})
    if(from STREQUAL "")
      set(from ".")
    endif()
    set(items "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(items ${t} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    list(APPEND items ${interface})
    list(REMOVE_DUPLICATES items)
    foreach(item IN LISTS items)
      _suite_own_target("${item}" dep)
      if(dep AND NOT dep STREQUAL t)
        get_target_property(depDir ${dep} SOURCE_DIR)
        file(RELATIVE_PATH to ${CMAKE_SOURCE_DIR} ${depDir})
        if(to STREQUAL "")
          set(to ".")
        endif()
        list(APPEND lines "${from} ${t} ${to} ${dep}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES lines)
  list(JOIN lines "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
