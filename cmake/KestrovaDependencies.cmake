# Every third-party library comes from Debian 12 (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(CONSOLE_BRIDGE REQUIRED IMPORTED_TARGET console_bridge)
pkg_check_modules(URDFDOM REQUIRED IMPORTED_TARGET urdfdom)
pkg_check_modules(NLOPT REQUIRED IMPORTED_TARGET nlopt)
find_package(fmt REQUIRED)

# KDL with our own URDF conversion (Support/kdl_parser): Debian's kdl_parser is
# built against ROS 1, whose console bridge takes over console_bridge's output.
find_library(OROCOS_KDL_LIBRARY orocos-kdl REQUIRED)
add_library(Kestrova::KDL INTERFACE IMPORTED)
target_link_libraries(Kestrova::KDL INTERFACE kdl_parser ${OROCOS_KDL_LIBRARY}
  PkgConfig::URDFDOM PkgConfig::CONSOLE_BRIDGE PkgConfig::TINYXML2 Eigen3::Eigen)

if(KESTROVA_BUILD_GUI)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Charts OpenGL)
endif()
# The teleoperation benchmark borrows the tests' model fixtures, which use GoogleTest.
if(KESTROVA_BUILD_TESTS OR KESTROVA_BUILD_BENCH)
  find_package(GTest REQUIRED)
endif()
if(KESTROVA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
