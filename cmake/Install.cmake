# What `cmake --install` puts under the prefix: the binary in bin, the resources in share/mirelda
# (where NSBundle finds them beside bin), the desktop entry and the icon in every hicolor size.
include(GNUInstallDirs)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MIRELDA_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(MIRELDA_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(MIRELDA_ICON_FILES "")
foreach(size ${MIRELDA_ICON_SIZES})
  list(APPEND MIRELDA_ICON_FILES ${MIRELDA_ICON_DIR}/${size}x${size}/apps/mirelda.png)
endforeach()
add_custom_command(OUTPUT ${MIRELDA_ICON_FILES}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/make_icon.py ${MIRELDA_ICON_DIR} ${MIRELDA_ICON_SIZES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_icon.py
  COMMENT "Drawing the application icon")
add_custom_target(mirelda_icons ALL DEPENDS ${MIRELDA_ICON_FILES})

install(TARGETS mirelda RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mirelda)
install(FILES desktop/mirelda.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${MIRELDA_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
