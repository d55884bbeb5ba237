# `make package`: a Debian package of the programs, the menu entry, the icon
# and the manual pages, made by CPack. Its dependencies are computed from the
# libraries the programs link (dpkg-shlibdeps); the Qt translations and the
# fonts the window asks for are recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pivex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Claire Durand")
set(CPACK_PACKAGE_CONTACT "Claire Durand <c.durand@exemple.fr>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's icon is drawn by Qt's SVG plug-in, which no program links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation2, fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "détourage automatique d'une série de copies d'écran")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vignolet d'Image apprend sur une copie d'écran d'exemple, au format BMP, la
couleur d'un pixel près de chacun des quatre coins de la partie utile, puis
cherche ces couleurs dans chaque image NOM01.bmp à NOM99.bmp du dossier,
découpe le rectangle qu'elles délimitent et l'écrit en BMP et en JPEG. Un
document RTF rassemble les images détourées.

Le paquet contient la fenêtre (pivex) et la commande pivex-batch, qui fait
le même détourage depuis un terminal ou un script.")

# The copyright and changelog files that every Debian package carries.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(pivex-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pivex)

include(CPack)

# The package made and checked, lintian included; not under the sanitizers,
# whose programs are no package.
if(PIVEX_TESTS AND NOT PIVEX_SANITIZE)
  add_test(NAME package COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
