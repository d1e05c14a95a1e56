# The installed library, libkestrum: the sources of kestrum_core built once
# more as a library for other programs to link, with its public headers, a
# CMake package (find_package(kestrum 1 CONFIG) gives kestrum::kestrum) and a
# pkg-config file. It is static by default and shared with
# -DBUILD_SHARED_LIBS=ON; the in-tree programs and tests link kestrum_core
# either way, so that they are built as before whatever that option says.
include(GenerateExportHeader)
include(CMakePackageConfigHelpers)

# The installed library is built from kestrum_core's sources with its compile
# options and definitions, so that whatever is added to kestrum_core is in it
# too; kestrum_core itself, and so every program, stays as it is.
add_library(kestrum_lib $<TARGET_PROPERTY:kestrum_core,SOURCES>)
add_library(kestrum::kestrum ALIAS kestrum_lib)
set_target_properties(kestrum_lib PROPERTIES
  OUTPUT_NAME kestrum
  EXPORT_NAME kestrum
  LINKER_LANGUAGE CXX
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  # Only what the headers mark KESTRUM_API is exported from libkestrum.so.
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  # The static library may end up in a consumer's shared library.
  POSITION_INDEPENDENT_CODE ON)
target_compile_features(kestrum_lib PUBLIC cxx_std_20)
# The watcher runs a thread of its own.
find_package(Threads REQUIRED)
target_link_libraries(kestrum_lib PUBLIC Threads::Threads)
target_compile_options(kestrum_lib PRIVATE $<TARGET_PROPERTY:kestrum_core,COMPILE_OPTIONS>)
target_compile_definitions(kestrum_lib PRIVATE $<TARGET_PROPERTY:kestrum_core,COMPILE_DEFINITIONS>)
target_link_libraries(kestrum_lib PRIVATE $<BUILD_INTERFACE:kestrum_options>)
target_include_directories(kestrum_lib PRIVATE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)

# KESTRUM_API marks what the library exports; the in-tree build includes the
# generated header from the build tree.
generate_export_header(kestrum_lib
  BASE_NAME kestrum
  EXPORT_MACRO_NAME KESTRUM_API
  EXPORT_FILE_NAME ${PROJECT_BINARY_DIR}/include/kestrum/export.hpp)
target_include_directories(kestrum_core PUBLIC ${PROJECT_BINARY_DIR}/include)

# The public API; the headers in src/ are the library's own and not installed.
target_sources(kestrum_lib PUBLIC
  FILE_SET HEADERS
  BASE_DIRS ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include
  FILES
    include/kestrum/kestrum.hpp
    include/kestrum/config.hpp
    include/kestrum/diagnostics.hpp
    include/kestrum/json_reader.hpp
    include/kestrum/observer.hpp
    include/kestrum/path.hpp
    include/kestrum/reload.hpp
    include/kestrum/result.hpp
    include/kestrum/search.hpp
    include/kestrum/watcher.hpp
    ${PROJECT_BINARY_DIR}/include/kestrum/export.hpp)

set(KESTRUM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kestrum)
install(TARGETS kestrum_lib EXPORT kestrumTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev NAMELINK_COMPONENT dev
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT kestrumTargets NAMESPACE kestrum:: DESTINATION ${KESTRUM_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/kestrumConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kestrumConfig.cmake
  INSTALL_DESTINATION ${KESTRUM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kestrumConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kestrumConfig.cmake ${PROJECT_BINARY_DIR}/kestrumConfigVersion.cmake
  DESTINATION ${KESTRUM_CMAKE_DIR} COMPONENT dev)

# pkg-config: directories relative to ${prefix} where they are, so that
# --define-variable=prefix=... relocates an unpacked tree.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(KESTRUM_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(KESTRUM_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(cmake/kestrum.pc.in ${PROJECT_BINARY_DIR}/kestrum.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrum.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
