# cmake --install: the program, its launcher, the desktop entry, the icon in
# the hicolor sizes, the metainfo, the manual page and the documents that a
# package keeps in its doc directory. The information page is built into the
# program as a resource and needs no file of its own.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/VestrelDistFiles.cmake)

install(TARGETS vestrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, cmake --install --strip) also drops the compiler's
# notes, as Debian's own packages do.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vestrel\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")
install(PROGRAMS ${CMAKE_SOURCE_DIR}/dist/vestrel-launch DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/vestrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/vestrel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(VESTREL_RSVG_CONVERT)
    foreach(size ${VESTREL_ICON_SIZES})
        install(FILES ${CMAKE_BINARY_DIR}/dist/icons/${size}x${size}/vestrel.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
endif()
install(FILES ${CMAKE_BINARY_DIR}/dist/${VESTREL_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/dist/vestrel.1.gz ${CMAKE_BINARY_DIR}/dist/vestrel-launch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vestrel)
