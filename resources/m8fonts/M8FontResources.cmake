# The five display font strips, rendered at build time from the grids beside this file and
# compiled into <target> as Qt resources under ":/m8fonts/<name>.png".
set(QUILLO_M8FONTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUILLO_M8FONTS m8font_v1_small m8font_v1_large m8font_v2_small m8font_v2_large m8font_v2_huge)

function(quillo_add_m8_font_resources target)
    if(NOT TARGET quillo_m8_render_strip)
        add_executable(quillo_m8_render_strip ${QUILLO_M8FONTS_DIR}/render-strip.cpp)
        target_link_libraries(quillo_m8_render_strip PRIVATE Qt6::Gui)
        target_compile_options(quillo_m8_render_strip PRIVATE -Wall -Wextra)
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/m8fonts)
    set(pngs)
    foreach(font ${QUILLO_M8FONTS})
        add_custom_command(
            OUTPUT ${out}/${font}.png
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
            COMMAND quillo_m8_render_strip ${QUILLO_M8FONTS_DIR}/${font}.txt ${out}/${font}.png
            DEPENDS quillo_m8_render_strip ${QUILLO_M8FONTS_DIR}/${font}.txt
            COMMENT "Rendering display font ${font}"
            VERBATIM)
        list(APPEND pngs ${out}/${font}.png)
    endforeach()
    qt_add_resources(${target} m8fonts PREFIX /m8fonts BASE ${out} FILES ${pngs})
endfunction()
