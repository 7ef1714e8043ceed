# Builds the Panda driver's module as the KESTROVA_FRANKA switch does against an
# installed libfranka 0.9, with our layer's header set installed in its place
# (the real library is not packaged here): a prefix holding include/franka and a
# FrankaConfig.cmake, a tree configured with KESTROVA_FRANKA=installed and
# KESTROVA_FRANKA_ROOT pointing there, and the driver's module built in it.
# The driver must include nothing of our layer but that header set.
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
# Headers only: the driver's module is a static library, built but not linked here.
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
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build --target RoboticsFranka -j 2
  RESULT_VARIABLE built OUTPUT_VARIABLE buildOutput ERROR_VARIABLE buildErrors)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "The driver does not build against the installed header set:\n${buildOutput}\n${buildErrors}")
endif()
message(STATUS "The Panda driver builds against the installed header set of libfranka 0.9.2")
