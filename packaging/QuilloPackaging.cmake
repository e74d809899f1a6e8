# What a Linux desktop expects besides the programs: the desktop entry, the AppStream metainfo,
# the icon, the man page, the copyright file and the changelog, all named by the app id and
# installed under the prefix; then the .deb that CPack builds from the same install rules.
set(QUILLO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUILLO_SUMMARY "${PROJECT_DESCRIPTION}")
set(QUILLO_PACKAGE_MAINTAINER "Quillo maintainers <maintainers@quillo.example>" CACHE STRING
    "Maintainer field of the .deb")

# packaging/changelog (Debian's format) is the one list of releases: newest first.
file(STRINGS ${QUILLO_PACKAGING_DIR}/changelog quillo_changelog_lines)
set(quillo_release_versions)
set(quillo_release_dates)
set(quillo_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS quillo_changelog_lines)
    if(line MATCHES "^quillo \\(([^)]+)\\)")
        list(APPEND quillo_release_versions "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
        list(FIND quillo_months "${CMAKE_MATCH_2}" month)
        math(EXPR month "${month} + 1")
        string(LENGTH "${CMAKE_MATCH_1}" day_digits)
        set(day "${CMAKE_MATCH_1}")
        if(day_digits EQUAL 1)
            set(day "0${day}")
        endif()
        if(month LESS 10)
            set(month "0${month}")
        endif()
        list(APPEND quillo_release_dates "${CMAKE_MATCH_3}-${month}-${day}")
    endif()
endforeach()
list(LENGTH quillo_release_versions release_count)
list(LENGTH quillo_release_dates date_count)
if(release_count EQUAL 0 OR NOT release_count EQUAL date_count)
    message(FATAL_ERROR "packaging/changelog: every entry needs a version line and a trailer line")
endif()
list(GET quillo_release_versions 0 quillo_top_version)
if(NOT quillo_top_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog starts with ${quillo_top_version}, but the project "
        "is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
list(GET quillo_release_dates 0 QUILLO_RELEASE_DATE)
set(QUILLO_METAINFO_RELEASES "")
math(EXPR last "${release_count} - 1")
foreach(i RANGE ${last})
    list(GET quillo_release_versions ${i} version)
    list(GET quillo_release_dates ${i} date)
    string(APPEND QUILLO_METAINFO_RELEASES "    <release version=\"${version}\" date=\"${date}\"/>\n")
endforeach()

set(QUILLO_METAINFO_OPTIONAL "")
if(QUILLO_HOMEPAGE_URL)
    string(APPEND QUILLO_METAINFO_OPTIONAL "  <url type=\"homepage\">${QUILLO_HOMEPAGE_URL}</url>\n")
endif()
if(QUILLO_PUBLISHER)
    string(APPEND QUILLO_METAINFO_OPTIONAL "  <developer_name>${QUILLO_PUBLISHER}</developer_name>\n")
endif()

# The configured files, in the build tree where the tests check them.
set(QUILLO_DESKTOP_FILE ${PROJECT_BINARY_DIR}/share/applications/${QUILLO_APP_ID}.desktop)
set(QUILLO_METAINFO_FILE ${PROJECT_BINARY_DIR}/share/metainfo/${QUILLO_APP_ID}.metainfo.xml)
configure_file(${QUILLO_PACKAGING_DIR}/quillo.desktop.in ${QUILLO_DESKTOP_FILE} @ONLY)
configure_file(${QUILLO_PACKAGING_DIR}/quillo.metainfo.xml.in ${QUILLO_METAINFO_FILE} @ONLY)
set(QUILLO_MAN_LIBEXECDIR ${CMAKE_INSTALL_FULL_LIBEXECDIR})
set(QUILLO_MAN_DATADIR ${CMAKE_INSTALL_FULL_DATADIR})
set(QUILLO_COPYRIGHT_THIRD_PARTY ${CMAKE_INSTALL_FULL_DATADIR}/quillo/ThirdParty)
set(quillo_doc_build_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${QUILLO_PACKAGING_DIR}/quillo.1.in ${quillo_doc_build_dir}/in/quillo.1 @ONLY)
configure_file(${QUILLO_PACKAGING_DIR}/copyright.in ${quillo_doc_build_dir}/copyright @ONLY)

# Compressed as Debian wants them: the best ratio, no name or time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(quillo_gzipped)
foreach(pair IN ITEMS "${quillo_doc_build_dir}/in/quillo.1=quillo.1"
                      "${QUILLO_PACKAGING_DIR}/changelog=changelog")
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 source)
    list(GET parts 1 name)
    add_custom_command(
        OUTPUT ${quillo_doc_build_dir}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${quillo_doc_build_dir}/${name}
        COMMAND ${GZIP_PROGRAM} -9nf ${quillo_doc_build_dir}/${name}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    list(APPEND quillo_gzipped ${quillo_doc_build_dir}/${name}.gz)
endforeach()
add_custom_target(quillo_docs ALL DEPENDS ${quillo_gzipped})

include(${PROJECT_SOURCE_DIR}/resources/icon/QuilloIcon.cmake)
quillo_add_icon(${QUILLO_APP_ID})

install(FILES ${QUILLO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLO_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${quillo_doc_build_dir}/quillo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian's folder is named after the package; CMAKE_INSTALL_DOCDIR would be share/doc/Quillo.
install(FILES ${quillo_doc_build_dir}/copyright ${quillo_doc_build_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillo)

# The .deb: `make package` (top Makefile) builds it in build/package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${QUILLO_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillo backs up the SD card of the Dirtywave M8 hardware tracker into
versioned backups with rsync, restores any version or chosen folders, songs
and samples back to a card, and lets you browse old songs, instruments and
samples.")
set(CPACK_PACKAGE_CONTACT "${QUILLO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "rsync, fonts-jetbrains-mono, fonts-inter, sound-theme-freedesktop, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(QUILLO_HOMEPAGE_URL)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLO_HOMEPAGE_URL}")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
