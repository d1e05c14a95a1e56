# Manual pages, licence and Debian's per-package documentation files.
#
# Every man/*.1, man/*.3 and man/*.5 is installed under share/man, compressed as
# Debian wants (gzip -9n: best compression, no name or time stamp, so that
# builds are reproducible). With KESTRUM_DEBIAN (the package preset sets it)
# each package also gets the machine-readable copyright file and the
# changelog under share/doc/<package>, and kestrum its lintian overrides;
# otherwise LICENSE goes beside the README.
find_program(KESTRUM_GZIP gzip REQUIRED)
option(KESTRUM_DEBIAN "Install the files of the Debian packages (copyright, changelog, lintian overrides)" OFF)

# Compresses `source` into `output` at build time and adds it to `list_var`.
function(kestrum_gzip source output list_var)
  get_filename_component(directory ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${directory})
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${KESTRUM_GZIP} ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(${list_var} ${${list_var}} ${output} PARENT_SCOPE)
endfunction()

set(KESTRUM_COMPRESSED_DOCS)
# The library's page (section 3) goes with the headers into libkestrum-dev,
# the others with the programs.
file(GLOB KESTRUM_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[135])
foreach(page IN LISTS KESTRUM_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
  kestrum_gzip(${page} ${compressed} KESTRUM_COMPRESSED_DOCS)
  if(section STREQUAL "3")
    set(component dev)
  else()
    set(component runtime)
  endif()
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()
# The examples of building against the library go with it too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libkestrum-dev/examples
        COMPONENT dev PATTERN "build*" EXCLUDE)

if(KESTRUM_DEBIAN)
  # A package whose version has no Debian revision is native: its changelog
  # is changelog.gz.
  kestrum_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz
               KESTRUM_COMPRESSED_DOCS)
  foreach(package IN ITEMS "kestrum;runtime" "libkestrum-dev;dev")
    list(GET package 0 name)
    list(GET package 1 component)
    install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
  endforeach()
  install(FILES packaging/kestrum.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME kestrum COMPONENT runtime)
else()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()
add_custom_target(kestrum_docs ALL DEPENDS ${KESTRUM_COMPRESSED_DOCS})

# Every manual page renders without a warning, by mandoc's and by groff's rules.
if(KESTRUM_TESTS)
  include(${PROJECT_SOURCE_DIR}/cmake/test-requirements.cmake)
  kestrum_test_requires(linters PACKAGES mandoc man-db TESTS man_pages)
  if(linters)
    enable_testing()
    add_test(NAME man_pages COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/lint-man ${KESTRUM_MAN_PAGES})
  endif()
endif()
