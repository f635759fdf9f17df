# The manual pages, written in scdoc and turned into roff by the build, and the gzip-compressed files the
# package installs (Debian wants manual pages and changelogs compressed with gzip -9n).

find_program(TAVENMORI_SCDOC scdoc REQUIRED)
find_program(TAVENMORI_GZIP gzip REQUIRED)

# Compresses INPUT (a built file) into OUTPUT with gzip -9n: no name or time stamp, so the same input
# always gives the same bytes.
function(tavenmori_gzip input output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c [["$0" -9n -c "$1" > "$2.part" && mv "$2.part" "$2"]] ${TAVENMORI_GZIP} ${input} ${output}
        DEPENDS ${input}
        VERBATIM)
endfunction()

# Builds NAME.SECTION from NAME.SECTION.scd of the calling folder and installs it compressed. The roff
# page stays in the build folder for `man -l`.
function(tavenmori_manual_page name section)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${name}.${section}.scd)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.${section})
    add_custom_command(OUTPUT ${page}
        COMMAND sh -c [["$0" < "$1" > "$2.part" && mv "$2.part" "$2"]] ${TAVENMORI_SCDOC} ${source} ${page}
        DEPENDS ${source}
        COMMENT "Writing the manual page ${name}(${section})"
        VERBATIM)
    tavenmori_gzip(${page} ${page}.gz)
    add_custom_target(${name}_manual_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
