# Adds every immediate subdirectory of DIR that has a CMakeLists.txt, in name
# order, so that areas can be added without touching a shared list.
function(kestrova_add_subdirectories dir)
  get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT IS_DIRECTORY ${abs})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${abs} ${abs}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${abs}/${child} AND EXISTS ${abs}/${child}/CMakeLists.txt)
      add_subdirectory(${abs}/${child})
    endif()
  endforeach()
endfunction()

function(kestrova_apply_sanitizers)
  if(KESTROVA_SANITIZE STREQUAL "address")
    set(flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  elseif(KESTROVA_SANITIZE STREQUAL "thread")
    set(flags -fsanitize=thread -fno-omit-frame-pointer)
  elseif(KESTROVA_SANITIZE STREQUAL "")
    return()
  else()
    message(FATAL_ERROR "Unknown KESTROVA_SANITIZE value '${KESTROVA_SANITIZE}'")
  endif()
  # Sanitizer builds are for finding faults, not for speed: -O1 and line tables only
  # (-g1; function names and lines are all a report needs) override the build type's
  # -O2 -g and take about 40 % off the compile time of the Eigen-heavy code.
  # GCC's may-be-uninitialized analysis misfires on sanitizer-instrumented code
  # (std::regex's automaton states); the plain build keeps that warning. Clang
  # has no such warning and warns about every option it does not know, so each
  # compiler gets only its own.
  add_compile_options(${flags} -O1 -g1 $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  add_link_options(${flags})
  if(KESTROVA_SANITIZE STREQUAL "thread")
    # Our shared libraries call their own copies of the standard library's inline
    # functions. Without this, a call that is not inlined (shared_ptr's
    # _Sp_counted_base::_M_release on an exception's cleanup path, say) goes through
    # the PLT and binds to the first library that exports a copy, which may be a
    # system library built without ThreadSanitizer (urdfdom exports that one):
    # the checker then misses its atomic decrement and reports the free that
    # follows as a race.
    add_link_options("$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>:-Wl,-Bsymbolic-functions>")
  endif()
endfunction()

# mold links the test programs (static archives of the whole plug-in, with debug
# information) four to five times faster than the default linker; where it is
# missing the toolchain's own linker is used.
function(kestrova_use_fast_linker)
  find_program(KESTROVA_MOLD mold)
  if(KESTROVA_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endfunction()

# kestrova_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable; each of its tests becomes a CTest test.
function(kestrova_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} KestrovaTestSupport GTest::gmock GTest::gtest)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_LABELS)
    set(T_LABELS unlabelled)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    TEST_LIST ${name}_TESTS)
  # The discovered tests get their properties from a file of our own, run after
  # the discovery's: gtest_discover_tests splits list values (several labels,
  # several environment variables) into separate arguments, which drops them.
  set(environment "QT_QPA_PLATFORM=offscreen;KESTROVA_SETTINGS_DIR=${CMAKE_BINARY_DIR}/test-settings/${name}")
  if("gl" IN_LIST T_LABELS)
    # LeakSanitizer's exit-time thread scan crashes now and then on Mesa's
    # software-renderer threads ("Tracer caught signal 11"); programs that render
    # keep the address and undefined-behaviour checks, without the leak scan.
    string(APPEND environment ";ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1")
  endif()
  set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${properties}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\" TIMEOUT 600\n"
    "    ENVIRONMENT \"${environment}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

# kestrova_add_test_library(<name> SOURCES <files...> LIBS <targets...>)
# Fixtures that several test programs share, compiled once and linked by each.
function(kestrova_add_test_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LIBS} KestrovaTestSupport GTest::gmock GTest::gtest)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# kestrova_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(kestrova_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# kestrova_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer harness; only configured with clang and KESTROVA_BUILD_FUZZ=ON.
function(kestrova_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# kestrova_add_plugin_module(<name> SOURCES <files...> [DEPS <targets...>])
# One static library of plug-in code. Tests link the modules they need; the
# plug-in library takes every module whole, so that static registrations stay.
function(kestrova_add_plugin_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC KestrovaLib ${M_DEPS})
  target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  set_property(GLOBAL APPEND PROPERTY KESTROVA_PLUGIN_MODULES ${name})
endfunction()
