# The app icon, rendered at build time from the emblem's figure (src/design/components/
# M8MarkFigure.h) into share/icons/hicolor of the build tree, and installed there under the prefix.
set(QUILLO_ICON_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUILLO_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(QUILLO_ICON_BUILD_DIR ${PROJECT_BINARY_DIR}/share/icons/hicolor)

function(quillo_add_icon id)
    add_executable(quillo_render_icon ${QUILLO_ICON_DIR}/render-icon.cpp
        ${PROJECT_SOURCE_DIR}/src/design/M8Theme.cpp
        ${PROJECT_SOURCE_DIR}/src/design/M8ThemePalette.cpp)
    target_include_directories(quillo_render_icon PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quillo_render_icon PRIVATE Qt6::Gui)
    target_compile_options(quillo_render_icon PRIVATE -Wall -Wextra)
    set_target_properties(quillo_render_icon PROPERTIES AUTOMOC OFF)

    set(outputs ${QUILLO_ICON_BUILD_DIR}/scalable/apps/${id}.svg)
    foreach(size IN LISTS QUILLO_ICON_SIZES)
        list(APPEND outputs ${QUILLO_ICON_BUILD_DIR}/${size}x${size}/apps/${id}.png)
    endforeach()
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND quillo_render_icon ${id} ${QUILLO_ICON_BUILD_DIR}
        DEPENDS quillo_render_icon
        COMMENT "Rendering the app icon"
        VERBATIM)
    add_custom_target(quillo_icon ALL DEPENDS ${outputs})

    install(FILES ${QUILLO_ICON_BUILD_DIR}/scalable/apps/${id}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size IN LISTS QUILLO_ICON_SIZES)
        install(FILES ${QUILLO_ICON_BUILD_DIR}/${size}x${size}/apps/${id}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
endfunction()
