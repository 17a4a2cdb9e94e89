# The version header, the install rules and the Debian packages (CPack DEB).
#   cmake --install build --strip       installs under CMAKE_INSTALL_PREFIX (and $DESTDIR)
#   cmake --build build --target package  the .deb in the build directory
include(GNUInstallDirs)

# ---- Version: the project version and the git revision, printed by --version.
set(SKYRELAY_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_target(skyrelay_version
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${SKYRELAY_GENERATED_DIR}/skyrelay_version.h
          -P ${CMAKE_SOURCE_DIR}/cmake/write_version.cmake
  BYPRODUCTS ${SKYRELAY_GENERATED_DIR}/skyrelay_version.h
  COMMENT "" VERBATIM)

# The programs the package ships: the station and its companions, each printing the version
# with --version.
set(SKYRELAY_PROGRAMS skyrelay skyrelay-check skyrelay-report)
foreach(program ${SKYRELAY_PROGRAMS})
  add_dependencies(${program} skyrelay_version)
  target_include_directories(${program} PRIVATE ${SKYRELAY_GENERATED_DIR})
endforeach()

# ---- Debian's hardening for the shipped binary: fortified libc calls (in optimised builds
# only, where they work), a stack protector, and a read-only relocation table bound at start.
if(NOT SKYRELAY_SANITIZE AND NOT SKYRELAY_FUZZ)
  foreach(target ${SKYRELAY_PROGRAMS} skyrelay_core skyrelay_posix skyrelay_check_lib
                 skyrelay_report)
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  endforeach()
  foreach(program ${SKYRELAY_PROGRAMS})
    target_link_options(${program} PRIVATE -Wl,-z,relro -Wl,-z,now)
  endforeach()
endif()

# ---- Where things go. With the prefix /usr (a package) the unit and the user file go where
# this Debian release's systemd looks; with any other prefix, below the prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(SKYRELAY_UNIT_DIR /lib/systemd/system)
  set(SKYRELAY_SYSUSERS_DIR /usr/lib/sysusers.d)
else()
  set(SKYRELAY_UNIT_DIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
  set(SKYRELAY_SYSUSERS_DIR ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
endif()
set(SKYRELAY_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/skyrelay)
set(SKYRELAY_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/skyrelay)

# Every file that names a directory gets it from here: the unit's WorkingDirectory and its
# programs, the user's home, the maintainer scripts and the example units.
foreach(name skyrelay.service skyrelay-report.service
             skyrelay.sysusers postinst postrm)
  configure_file(${CMAKE_SOURCE_DIR}/dist/${name}.in ${CMAKE_BINARY_DIR}/dist/${name} @ONLY)
endforeach()
# The configuration and the event log's rotation are conffiles: dpkg keeps the operator's edits
# across upgrades, asks when the shipped default changed, and removes them on purge.
file(WRITE ${CMAKE_BINARY_DIR}/dist/conffiles
     "${SKYRELAY_CONFIG_DIR}/SKYRELAY.INI\n${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d/skyrelay\n")

# Debian wants the man page and the changelog compressed (gzip -n: no time stamp, so the
# package is reproducible).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(SKYRELAY_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/dist/changelog.gz)
# Every page in man/ (NAME.SECTION), compressed and installed in its section.
file(GLOB SKYRELAY_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[0-9])
set(SKYRELAY_MAN_GZ)
foreach(page ${SKYRELAY_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(gz ${CMAKE_BINARY_DIR}/dist/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${GZIP_PROGRAM} -9nc ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND SKYRELAY_MAN_GZ ${gz})
endforeach()
add_custom_command(OUTPUT ${SKYRELAY_CHANGELOG_GZ}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/dist/changelog > ${SKYRELAY_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/changelog VERBATIM)
add_custom_target(skyrelay_dist_files ALL DEPENDS ${SKYRELAY_MAN_GZ} ${SKYRELAY_CHANGELOG_GZ})

install(TARGETS ${SKYRELAY_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The installed programs lose the compilers' .comment notes, which serve no one at run time
# (dh_strip removes them from every Debian binary too).
foreach(program ${SKYRELAY_PROGRAMS})
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/dist/skyrelay.service DESTINATION ${SKYRELAY_UNIT_DIR})
install(FILES ${CMAKE_BINARY_DIR}/dist/skyrelay.sysusers DESTINATION ${SKYRELAY_SYSUSERS_DIR}
        RENAME skyrelay.conf)
install(FILES README.md dist/copyright DESTINATION ${SKYRELAY_DOC_DIR})
# The guide beside the README, so its links work where the package puts them.
file(GLOB SKYRELAY_GUIDE_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${SKYRELAY_GUIDE_PAGES} docs/report.png DESTINATION ${SKYRELAY_DOC_DIR}/docs)
install(FILES ${SKYRELAY_CHANGELOG_GZ} DESTINATION ${SKYRELAY_DOC_DIR})
install(FILES SKYRELAY.INI.example ${CMAKE_BINARY_DIR}/dist/skyrelay-report.service
        DESTINATION ${SKYRELAY_DOC_DIR}/examples)
# The alert rules for Prometheus, for an operator to name in rule_files.
install(FILES dist/prometheus/skyrelay-alerts.yml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/skyrelay/prometheus)
install(FILES dist/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME skyrelay)
# The rotation of the event log; a conffile of the package.
install(FILES dist/skyrelay.logrotate DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d
        RENAME skyrelay)
# The station's working directory with the example SKYRELAY.INI (its placeholder call keeps
# the check, and so the unit, from starting the station until the operator has edited it).
# A make install over an edited file leaves it alone; the package's copy is the conffile.
install(DIRECTORY DESTINATION ${SKYRELAY_CONFIG_DIR})
install(CODE "
  if(EXISTS \"\$ENV{DESTDIR}${SKYRELAY_CONFIG_DIR}/SKYRELAY.INI\")
    message(STATUS \"Kept: \$ENV{DESTDIR}${SKYRELAY_CONFIG_DIR}/SKYRELAY.INI\")
  else()
    file(INSTALL DESTINATION \"${SKYRELAY_CONFIG_DIR}\" TYPE FILE RENAME SKYRELAY.INI
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES \"${CMAKE_SOURCE_DIR}/SKYRELAY.INI.example\")
  endif()")

# ---- The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skyrelay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A placeholder address until the project has a list of its own; set it when packaging.
set(SKYRELAY_MAINTAINER "SkyRelay developers <skyrelay@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SKYRELAY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "APRS digipeater for one or two KISS TNCs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "SkyRelay repeats the AX.25 UI frames whose digipeater path asks for this\nstation (its own call, its aliases, flood and trace aliases with a hop count,\ndirectional aliases), suppresses duplicates and identifies itself on a\nschedule. It talks to hardware TNCs on serial ports or to a software TNC such\nas Dire Wolf through a pseudo-terminal or its KISS TCP port, and runs as a\nsystemd service.")
# systemd-sysusers (postinst) and the unit; the terminfo library, which the station loads
# itself in terminal mode (dpkg-shlibdeps sees only the libraries the binary links).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtinfo6 (>= 6), systemd")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts (the user, the unit's state, the stop on removal, the purge) and the
# conffile list.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/dist/postinst
    ${CMAKE_SOURCE_DIR}/dist/prerm ${CMAKE_BINARY_DIR}/dist/postrm
    ${CMAKE_BINARY_DIR}/dist/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_CROSSCOMPILING AND SKYRELAY_DEB_ARCHITECTURE)
  # The cross build (cmake/arm64-toolchain.cmake): dpkg-shlibdeps reads the Depends from the
  # foreign architecture's installed library packages (multiarch).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SKYRELAY_DEB_ARCHITECTURE})
endif()
include(CPack)
