# Helpers that keep each package's CMakeLists.txt short:
#   zub_package(name SOURCES ... DEPS ... PRIVATE_DEPS ...)
#   zub_tests(package SOURCES ... DEPS ... [ENVIRONMENT k=v ...] [LABELS extra ...] [NO_MAIN] [FULL_STACKS_FOR regex])
#   zub_discover_tests(target LABELS ... [ENVIRONMENT k=v ...] [FULL_STACKS_FOR regex])
#   zub_benchmark(name SOURCES ... DEPS ...)
#   zub_fuzzer(name SOURCES ... DEPS ... [CORPUS dir ...])
#   zub_element_ids(target PACKAGE name VERSION version)
#   zub_link_unsanitised(target package ...)

function(_zub_check_deps)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^dep::(.*)$" AND NOT TARGET ${dep})
      set(debian "${ZUB_DEBIAN_PACKAGE_${CMAKE_MATCH_1}}")
      message(FATAL_ERROR "${dep} is missing: install ${debian} (scripts/setup does)")
    endif()
  endforeach()
endfunction()

function(zub_package name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  _zub_check_deps(${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                       PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    zub_target_warnings(${name})
    zub_function_sections(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The identity under which a target's sources declare their element
# identifiers. Set here once per target: the registry refuses a name declared
# under two identities.
function(zub_element_ids target)
  cmake_parse_arguments(ARG "" "PACKAGE;VERSION" "" ${ARGN})
  if(NOT ARG_PACKAGE OR NOT ARG_VERSION)
    message(FATAL_ERROR "zub_element_ids(${target}) needs PACKAGE and VERSION")
  endif()
  target_compile_definitions(${target} PRIVATE "ZUB_ELEMENT_ID_PACKAGE=\"${ARG_PACKAGE}\""
                                               "ZUB_ELEMENT_ID_VERSION=\"${ARG_VERSION}\"")
endfunction()

# Links a module a web process loads to packages. Web processes run without
# the sanitizers, so under them each package (and each of ours it uses) is
# linked as a copy built without them: <package>-unsanitised, a
# position-independent static library made once every package is known.
# Without the sanitizers the packages themselves are that already.
function(zub_link_unsanitised target)
  foreach(package IN LISTS ARGN)
    if(ZUB_SANITIZE)
      target_link_libraries(${target} PRIVATE ${package}-unsanitised)
      # A deferred call expands its arguments when it runs: name the package now.
      cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _zub_unsanitised [[${package}]])")
    else()
      target_link_libraries(${target} PRIVATE ${package})
    endif()
  endforeach()
endfunction()

# The libraries a copy links: our own libraries' copies in place of them.
function(_zub_unsanitised_uses out)
  set(uses "")
  foreach(use IN LISTS ARGN)
    if(use MATCHES "^::@")
      continue()
    endif()
    set(wrap "")
    if(use MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(use "${CMAKE_MATCH_1}")
      set(wrap LINK_ONLY)
    endif()
    if(TARGET ${use})
      get_target_property(imported ${use} IMPORTED)
      get_target_property(aliased ${use} ALIASED_TARGET)
      if(NOT imported AND NOT aliased)
        _zub_unsanitised(${use})
        set(use ${use}-unsanitised)
      endif()
    endif()
    if(wrap)
      set(use "$<LINK_ONLY:${use}>")
    endif()
    list(APPEND uses "${use}")
  endforeach()
  set(${out} "${uses}" PARENT_SCOPE)
endfunction()

function(_zub_unsanitised package)
  set(copy ${package}-unsanitised)
  if(TARGET ${copy})
    return()
  endif()
  # get_property answers an empty list for a property that is not set.
  get_property(type TARGET ${package} PROPERTY TYPE)
  get_property(includes TARGET ${package} PROPERTY INTERFACE_INCLUDE_DIRECTORIES)
  get_property(interface TARGET ${package} PROPERTY INTERFACE_LINK_LIBRARIES)
  if(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${copy} INTERFACE)
  else()
    get_property(dir TARGET ${package} PROPERTY SOURCE_DIR)
    get_property(sources TARGET ${package} PROPERTY SOURCES)
    set(paths "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}")
      list(APPEND paths "${source}")
    endforeach()
    add_library(${copy} STATIC EXCLUDE_FROM_ALL ${paths})
    get_property(private_includes TARGET ${package} PROPERTY INCLUDE_DIRECTORIES)
    get_property(options TARGET ${package} PROPERTY COMPILE_OPTIONS)
    get_property(definitions TARGET ${package} PROPERTY COMPILE_DEFINITIONS)
    get_property(links TARGET ${package} PROPERTY LINK_LIBRARIES)
    _zub_unsanitised_uses(links ${links})
    list(APPEND options -fno-sanitize=all)
    set_target_properties(${copy} PROPERTIES
      INCLUDE_DIRECTORIES "${private_includes}"
      COMPILE_OPTIONS "${options}"
      COMPILE_DEFINITIONS "${definitions}"
      LINK_LIBRARIES "${links}"
      POSITION_INDEPENDENT_CODE ON)
  endif()
  _zub_unsanitised_uses(interface ${interface})
  set_target_properties(${copy} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_LINK_LIBRARIES "${interface}")
endfunction()

# Without BUILD_TESTING the tests, benchmarks and fuzz targets are not made.
function(zub_tests package)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "NO_MAIN" "FULL_STACKS_FOR" "SOURCES;DEPS;ENVIRONMENT;LABELS" ${ARGN})
  _zub_check_deps(${ARG_DEPS})
  set(target ${package}-tests)
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  if(ARG_NO_MAIN)
    target_link_libraries(${target} PRIVATE ${package} ${ARG_DEPS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE ${package} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE "ZUB_TESTDATA_DIR=\"${ZUB_TESTDATA_DIR}\"")
  zub_target_warnings(${target})
  set(full_stacks "")
  if(ARG_FULL_STACKS_FOR)
    set(full_stacks FULL_STACKS_FOR "${ARG_FULL_STACKS_FOR}")
  endif()
  zub_discover_tests(${target} ${full_stacks}
    LABELS ${package} ${ARG_LABELS}
    ENVIRONMENT "ZUB_TESTDATA=${ZUB_TESTDATA_DIR}" ${ARG_ENVIRONMENT})
endfunction()

# Registers a GoogleTest binary's tests with CTest, each carrying every label
# and environment entry given. Discovery writes its properties unquoted, so a
# list would lose all but its first element; the lists are set by a script
# CTest runs after the discovered tests are defined.
function(zub_discover_tests target)
  cmake_parse_arguments(ARG "" "FULL_STACKS_FOR" "LABELS;ENVIRONMENT" ${ARGN})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${target}_TESTS)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  # The system libraries have no frame pointers: without the slow unwinder
  # the stacks of their leaks stop before a frame the list names. It costs
  # most of a window's time (every allocation and every free unwinds, frame
  # by frame from the tables), so only tests that drive such a library into
  # a leak the list names ask for it by name (FULL_STACKS_FOR).
  set(full "")
  set(fast "")
  if(ZUB_LSAN_SUPPRESSIONS)
    set(full "LSAN_OPTIONS=suppressions=${ZUB_LSAN_SUPPRESSIONS}:fast_unwind_on_malloc=0")
    set(fast "LSAN_OPTIONS=suppressions=${ZUB_LSAN_SUPPRESSIONS}")
  endif()
  set(full_environment ${ARG_ENVIRONMENT} ${full})
  list(APPEND ARG_ENVIRONMENT ${fast})
  # Written as a list, as the labels are: each entry one variable.
  set(text "")
  string(APPEND text
    "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\" ENVIRONMENT \"${ARG_ENVIRONMENT}\")\n")
  if(ARG_FULL_STACKS_FOR AND full)
    string(APPEND text
      "  foreach(test IN LISTS ${target}_TESTS)\n"
      "    if(test MATCHES [[${ARG_FULL_STACKS_FOR}]])\n"
      "      set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${full_environment}\")\n"
      "    endif()\n"
      "  endforeach()\n")
  endif()
  string(APPEND text "endif()\n")
  file(WRITE "${script}" "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

function(zub_benchmark name)
  if(NOT ZUB_BENCHMARKS OR NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  _zub_check_deps(${ARG_DEPS})
  set(target bench-${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${target} PRIVATE "ZUB_TESTDATA_DIR=\"${ZUB_TESTDATA_DIR}\"")
  zub_target_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY ZUB_BENCHMARK_TARGETS ${target})
endfunction()

function(zub_fuzzer name)
  if(NOT ZUB_FUZZ OR NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "CORPUS;SOURCES;DEPS" ${ARGN})
  set(target fuzz-${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  zub_target_warnings(${target})
  # Seed folders; ones that do not exist (shared data absent) are skipped by `make fuzz`.
  string(REPLACE ";" "," corpus "${ARG_CORPUS}")
  set_property(GLOBAL APPEND PROPERTY ZUB_FUZZ_TARGETS "${target}|${corpus}")
endfunction()

# Writes the lists of benchmark and fuzz programs for `make bench` and `make fuzz`.
function(zub_finish_targets)
  get_property(benches GLOBAL PROPERTY ZUB_BENCHMARK_TARGETS)
  set(lines "")
  foreach(target IN LISTS benches)
    string(APPEND lines "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/benchmarks.txt" CONTENT "${lines}")
  if(benches)
    add_custom_target(benchmarks DEPENDS ${benches})
  else()
    add_custom_target(benchmarks)
  endif()

  get_property(fuzzers GLOBAL PROPERTY ZUB_FUZZ_TARGETS)
  set(lines "")
  set(targets "")
  foreach(entry IN LISTS fuzzers)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 target)
    list(LENGTH parts n)
    set(corpus "")
    if(n GREATER 1)
      list(GET parts 1 corpus)
    endif()
    string(APPEND lines "$<TARGET_FILE:${target}> ${corpus}\n")
    list(APPEND targets ${target})
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzzers.txt" CONTENT "${lines}")
  if(targets)
    add_custom_target(fuzzers DEPENDS ${targets})
  else()
    add_custom_target(fuzzers)
  endif()
endfunction()
