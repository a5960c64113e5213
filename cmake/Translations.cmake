# The texts in the user's language: po/<language>.po (the languages listed in po/LINGUAS) built
# with msgfmt into <build>/locale/<language>/LC_MESSAGES/mirelda.mo, where the app and the tests
# find them beside the build, and installed under share/locale.
find_program(MIRELDA_MSGFMT msgfmt REQUIRED)
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS MIRELDA_LANGUAGES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/LINGUAS)
set(catalogues "")
foreach(language ${MIRELDA_LANGUAGES})
  string(STRIP "${language}" language)
  set(catalogue ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES/mirelda.mo)
  add_custom_command(OUTPUT ${catalogue}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES
    COMMAND ${MIRELDA_MSGFMT} --check-format --check-domain -o ${catalogue} ${PROJECT_SOURCE_DIR}/po/${language}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
    COMMENT "Translations: ${language}")
  list(APPEND catalogues ${catalogue})
  install(FILES ${catalogue} DESTINATION ${CMAKE_INSTALL_DATADIR}/locale/${language}/LC_MESSAGES)
endforeach()
add_custom_target(mirelda_translations ALL DEPENDS ${catalogues})
