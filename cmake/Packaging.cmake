# What "cmake --install" and the Debian package lay out. The programs and the installation they
# read stay together in lib/tolvek (a program finds its installation beside its executable);
# bin/ holds links to them. Files the program rewrites go to the user's configuration directory
# when lib/tolvek is not writable, so the package needs no writable directory of its own.
include(GNUInstallDirs)
# The package is made from the targets scripts/package builds, not from the whole tree
# (tests and benchmarks are not packaged).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(TOLVEK_INSTALL_LIBDIR "lib/tolvek")

# Reports name the program's version in their footer.
set_source_files_properties("${PROJECT_SOURCE_DIR}/src/scripthost/commissioning_report.cpp" DIRECTORY "${PROJECT_SOURCE_DIR}/src/scripthost"
  PROPERTIES COMPILE_DEFINITIONS "TOLVEK_VERSION=\"${PROJECT_VERSION}\"")

set(_tolvek_programs tolvek tolvek-sl tolvek-archive tolvek-drivesim)
set(_tolvek_links_dir "${PROJECT_BINARY_DIR}/package-links")
file(MAKE_DIRECTORY "${_tolvek_links_dir}")
foreach(program IN LISTS _tolvek_programs)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION "${TOLVEK_INSTALL_LIBDIR}")
    file(CREATE_LINK "../${TOLVEK_INSTALL_LIBDIR}/${program}" "${_tolvek_links_dir}/${program}" SYMBOLIC)
    install(FILES "${_tolvek_links_dir}/${program}" DESTINATION "${CMAKE_INSTALL_BINDIR}")
  endif()
endforeach()

# The demo installation as the build laid it out beside the executables (archives packed,
# firmware generated); the archives' sources stay out.
foreach(dir Archives PackInst ParTrees Scripts Firmware)
  install(DIRECTORY "${TOLVEK_BIN_DIR}/${dir}" DESTINATION "${TOLVEK_INSTALL_LIBDIR}"
          PATTERN "*/Archives/*/*" EXCLUDE)
endforeach()
install(FILES "${TOLVEK_BIN_DIR}/ViewConfig.ini" "${TOLVEK_BIN_DIR}/demo-drive.stx"
        DESTINATION "${TOLVEK_INSTALL_LIBDIR}")
if(TARGET tolvekexample)
  install(TARGETS tolvekexample LIBRARY DESTINATION "${TOLVEK_INSTALL_LIBDIR}")
endif()

install(FILES "${PROJECT_SOURCE_DIR}/include/tolvek_plugin.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/docs/plugins.md" "${PROJECT_SOURCE_DIR}/docs/drivesim.md"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
if(EXISTS "${PROJECT_SOURCE_DIR}/docs/guide.md")
  install(FILES "${PROJECT_SOURCE_DIR}/docs/guide.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/packaging/tolvek.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/tolvek.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# Man pages are shipped compressed, as Debian policy asks; -n keeps the archive reproducible.
find_program(GZIP_PROGRAM gzip)
file(GLOB _tolvek_man_pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/man/*.1")
set(_tolvek_man_outputs)
foreach(page IN LISTS _tolvek_man_pages)
  get_filename_component(name "${page}" NAME)
  set(out "${PROJECT_BINARY_DIR}/man/${name}.gz")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND ${GZIP_PROGRAM} -9nc "${page}" > "${out}"
    DEPENDS "${page}" VERBATIM)
  list(APPEND _tolvek_man_outputs "${out}")
endforeach()
add_custom_target(man_pages ALL DEPENDS ${_tolvek_man_outputs})
install(FILES ${_tolvek_man_outputs} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tolvek")
set(CPACK_PACKAGE_VENDOR "Tolvek")
set(CPACK_PACKAGE_CONTACT "Tolvek developers <tolvek@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "commissioning and configuration tool for Quarvo servo drives")
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvek connects a PC to Quarvo linear-motor servo drives over serial lines: the drive's\n"
    "parameters, live variables, oscilloscope recordings, motion curves, firmware download,\n"
    "message log and whole drive configurations, from windows or from scripts. The package\n"
    "carries the programs, the demo installation, a simulated drive for training and the\n"
    "header for plug-in libraries.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.invalid/tolvek")
# The Qt 6 libraries by their Debian names; dpkg-shlibdeps adds the C++ runtime and the rest.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6core6, libqt6gui6, libqt6widgets6, libqt6printsupport6, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "poppler-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
