# Builds the Panda driver's module as the KESTROVA_FRANKA switch does against an
# installed libfranka 0.9, with our layer's header set installed in its place
# (the real library is not packaged here): a prefix holding include/franka and a
# FrankaConfig.cmake, a tree configured with KESTROVA_FRANKA=installed and
# KESTROVA_FRANKA_ROOT pointing there, and the driver's sources compiled as that
# tree compiles them. The driver must include nothing of our layer but that header set.
#
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> [-DLAUNCHER=ccache] -P DriverAgainstInstalledLibrary.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE driverSources ${SOURCE_DIR}/Source/*.cpp ${SOURCE_DIR}/Source/*.h)
foreach(source IN LISTS driverSources)
  file(STRINGS ${source} reaching REGEX "#include \"Support/franka/")
  if(reaching)
    message(FATAL_ERROR "${source} includes our robot-library layer beyond the library's own headers: ${reaching}")
  endif()
endforeach()

set(prefix ${WORK_DIR}/libfranka-0.9)
file(REMOVE_RECURSE ${prefix})
file(COPY ${SOURCE_DIR}/Support/franka/include/franka DESTINATION ${prefix}/include)
file(WRITE ${prefix}/lib/cmake/Franka/FrankaConfig.cmake "
# Headers only: the driver's sources are compiled, nothing is linked here.
if(NOT TARGET Franka::Franka)
  add_library(Franka::Franka INTERFACE IMPORTED)
  set_target_properties(Franka::Franka PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \${CMAKE_CURRENT_LIST_DIR}/../../../include)
endif()
")
file(WRITE ${prefix}/lib/cmake/Franka/FrankaConfigVersion.cmake "
set(PACKAGE_VERSION 0.9.2)
set(PACKAGE_VERSION_COMPATIBLE FALSE)
if(PACKAGE_FIND_VERSION_MAJOR EQUAL 0 AND PACKAGE_FIND_VERSION VERSION_LESS_EQUAL PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
  set(PACKAGE_VERSION_EXACT TRUE)
endif()
")

set(options -DKESTROVA_FRANKA=installed -DKESTROVA_FRANKA_ROOT=${prefix} -DKESTROVA_BUILD_TESTS=OFF
  -DKESTROVA_BUILD_BENCH=OFF -DKESTROVA_BUILD_FUZZ=OFF -DKESTROVA_BUILD_GUI=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0)
if(LAUNCHER)
  list(APPEND options -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja ${options}
  RESULT_VARIABLE configured OUTPUT_VARIABLE configureOutput ERROR_VARIABLE configureErrors)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "Configuring with KESTROVA_FRANKA=installed failed:\n${configureOutput}\n${configureErrors}")
endif()
string(FIND "${configureOutput}" "Panda driver: built against the installed robot library libfranka 0.9.2" chosen)
if(chosen EQUAL -1)
  message(FATAL_ERROR "The switch did not choose the installed library:\n${configureOutput}")
endif()
# Each of the driver's sources, compiled as that tree compiles it (only checked: nothing else is built).
file(READ ${WORK_DIR}/build/compile_commands.json compileCommands)
string(JSON entries LENGTH "${compileCommands}")
math(EXPR last "${entries} - 1")
set(checked 0)
foreach(index RANGE ${last})
  string(JSON file GET "${compileCommands}" ${index} file)
  if(NOT file MATCHES "/Source/Franka/[^/]+\\.cpp$")
    continue()
  endif()
  string(JSON command GET "${compileCommands}" ${index} command)
  string(JSON directory GET "${compileCommands}" ${index} directory)
  string(REGEX REPLACE " -o [^ ]+ " " -fsyntax-only " command "${command}")
  separate_arguments(arguments UNIX_COMMAND "${command}")
  execute_process(COMMAND ${arguments} WORKING_DIRECTORY ${directory} RESULT_VARIABLE compiled ERROR_VARIABLE errors)
  if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "${file} does not compile against the installed header set:\n${errors}")
  endif()
  string(FIND "${command}" "-isystem ${prefix}/" fromPrefix)
  if(fromPrefix EQUAL -1)
    message(FATAL_ERROR "${file} was not compiled against the installed headers: ${command}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "No source of the driver was found in ${WORK_DIR}/build/compile_commands.json")
endif()
message(STATUS "The Panda driver's ${checked} sources compile against the installed header set of libfranka 0.9.2")
