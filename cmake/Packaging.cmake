# What `cmake --install` puts beside the program, and the Debian package made of it with
# `cpack -G DEB` in the build folder.

# The manual pages, compressed as Debian keeps them: English, and German for man -L de.
set(_man_pages "")
foreach(_lang en de)
    if(_lang STREQUAL en)
        set(_page ${PROJECT_SOURCE_DIR}/docs/quarnel.1)
        set(_dir ${PROJECT_BINARY_DIR}/man/man1)
        set(_install ${CMAKE_INSTALL_MANDIR}/man1)
    else()
        set(_page ${PROJECT_SOURCE_DIR}/docs/quarnel.${_lang}.1)
        set(_dir ${PROJECT_BINARY_DIR}/man/${_lang}/man1)
        set(_install ${CMAKE_INSTALL_MANDIR}/${_lang}/man1)
    endif()
    add_custom_command(
        OUTPUT ${_dir}/quarnel.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
        COMMAND ${CMAKE_COMMAND} -E copy ${_page} ${_dir}/quarnel.1
        COMMAND gzip -9nf ${_dir}/quarnel.1
        DEPENDS ${_page}
        COMMENT "Compressing the manual page (${_lang})"
        VERBATIM)
    install(FILES ${_dir}/quarnel.1.gz DESTINATION ${_install})
    list(APPEND _man_pages ${_dir}/quarnel.1.gz)
endforeach()
add_custom_target(quarnel_man ALL DEPENDS ${_man_pages})

# The example message bases with their profile and lists, and the systemd units.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quarnel developers <quarnel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "harvest the origin lines of echomail message bases into one origin file")
set(CPACK_PACKAGE_DESCRIPTION
    "Quarnel reads the FidoNet-style message bases a sysop lists (Squish, JAM, Hudson,
Fido *.MSG), picks out every origin line, strips the address and merges the texts into
one sorted origin file with no text twice, leaving out what an exclusion list rules out.

It has a window with a setup dialog, and commands without a window for cron jobs and
systemd timers: a harvest, a dry run, and commands that edit the exclusion list and the
message-base list.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Labelled with the architecture the program is built for, not the build machine's: a
# cross build on amd64 for arm64 holds an arm64 program. dpkg-architecture names it from the
# compiler's target; without dpkg-dev the common processors are named here.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE _target
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
find_program(_dpkg_architecture dpkg-architecture)
if(_target AND _dpkg_architecture)
    execute_process(COMMAND ${_dpkg_architecture} -t ${_target} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE _deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT _deb_arch)
    set(_deb_arch_x86_64 amd64)
    set(_deb_arch_aarch64 arm64)
    set(_deb_arch_armv7l armhf)
    set(_deb_arch_i686 i386)
    set(_deb_arch_ppc64le ppc64el)
    set(_deb_arch_riscv64 riscv64)
    set(_deb_arch_s390x s390x)
    set(_deb_arch ${_deb_arch_${CMAKE_SYSTEM_PROCESSOR}})
endif()
if(_deb_arch)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_deb_arch})
endif()
# The libraries the program links, found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (standard buttons, file dialogs) in the desktop's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
