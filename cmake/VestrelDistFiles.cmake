# The files a desktop installation carries beside the program, made at build
# time from dist/: the manual page, the AppStream metainfo, the icon rendered
# in the hicolor sizes, the changelog, all compressed as Debian asks (gzip -9n:
# the greatest compression, no name or time stamp, so that two builds give the
# same bytes).

set(VESTREL_HOMEPAGE "https://vestrel.example.org/" CACHE STRING "The program's home page")
set(VESTREL_REPOSITORY_URL "https://vestrel.example.org/source"
    CACHE STRING "Where the source is browsed")
set(VESTREL_SCREENSHOTS_URL "${VESTREL_REPOSITORY_URL}/raw/main/docs/screenshots"
    CACHE STRING "Where the images of docs/screenshots are served")
set(VESTREL_APPSTREAM_ID "org.example.vestrel")
# Until a licence is chosen the metainfo says what dist/copyright says.
set(VESTREL_PROJECT_LICENSE "LicenseRef-proprietary")
set(VESTREL_ICON_SIZES 16 22 24 32 48 64 128 256)

set(dist_out ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${dist_out})

# The latest changelog entry names the version and the release date; a new
# project version without an entry of its own is a mistake caught here.
file(STRINGS ${CMAKE_SOURCE_DIR}/dist/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^vestrel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "dist/changelog: the latest entry is not version ${PROJECT_VERSION}")
endif()
file(STRINGS ${CMAKE_SOURCE_DIR}/dist/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "dist/changelog: the latest entry has no date")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
    message(FATAL_ERROR "dist/changelog: no month ${CMAKE_MATCH_2}")
endif()
math(EXPR month "${month} + 1")
if(month LESS 10)
    set(month "0${month}")
endif()
if(day LESS 10)
    set(day "0${day}")
endif()
set(VESTREL_RELEASE_DATE "${year}-${month}-${day}")

configure_file(${CMAKE_SOURCE_DIR}/dist/vestrel.1.in ${dist_out}/vestrel.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/vestrel.metainfo.xml.in
               ${dist_out}/${VESTREL_APPSTREAM_ID}.metainfo.xml @ONLY)

# vestrel_gzip(OUT in out): out is in compressed as Debian asks.
function(vestrel_gzip in out)
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy ${in} ${out}.plain
        COMMAND gzip -9nf ${out}.plain
        COMMAND ${CMAKE_COMMAND} -E rename ${out}.plain.gz ${out}
        DEPENDS ${in}
        VERBATIM)
endfunction()

vestrel_gzip(${dist_out}/vestrel.1 ${dist_out}/vestrel.1.gz)
vestrel_gzip(${CMAKE_SOURCE_DIR}/dist/changelog ${dist_out}/changelog.gz)
set(dist_files ${dist_out}/vestrel.1.gz ${dist_out}/changelog.gz)

# The launcher's page is the program's own.
file(CREATE_LINK vestrel.1.gz ${dist_out}/vestrel-launch.1.gz SYMBOLIC)

find_program(VESTREL_RSVG_CONVERT rsvg-convert)
if(VESTREL_RSVG_CONVERT)
    foreach(size ${VESTREL_ICON_SIZES})
        set(png ${dist_out}/icons/${size}x${size}/vestrel.png)
        add_custom_command(
            OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dist_out}/icons/${size}x${size}
            COMMAND ${VESTREL_RSVG_CONVERT} --width ${size} --height ${size} --format png
                    --output ${png} ${CMAKE_SOURCE_DIR}/dist/vestrel.svg
            DEPENDS ${CMAKE_SOURCE_DIR}/dist/vestrel.svg
            VERBATIM)
        list(APPEND dist_files ${png})
    endforeach()
else()
    message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: the icon is "
                    "installed in its scalable form only. scripts/package installs it.")
endif()

add_custom_target(vestrel_dist_files ALL DEPENDS ${dist_files})
