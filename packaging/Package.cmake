# `make package`: two Debian packages made by CPack, one per component:
# pivex-batch (the command and its manual page; no Qt) and pivex (the window,
# its menu entry, icon, software-centre description and manual page). The
# window does not run the command, so neither depends on the other. Their
# dependencies are computed from the libraries each program links
# (dpkg-shlibdeps); the Qt translations and the fonts the window asks for are
# recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL window batch)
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
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME pivex)
# The window's icon is drawn by Qt's SVG plug-in, which no program links.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "libqt6svg6")
# Qt's Wayland platform, for a desktop without X; xdg-open, which the about
# window's mail link asks to open a new message.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-liberation2, fonts-urw-base35, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "détourage automatique d'une série de copies d'écran
Vignolet d'Image apprend sur une copie d'écran d'exemple, au format BMP ou
PNG, la couleur d'un pixel près de chacun des quatre coins de la partie utile,
puis cherche ces couleurs dans chaque image NOM01.bmp à NOM99.bmp (ou
NOM01.png à NOM99.png) du dossier, découpe le rectangle qu'elles délimitent et
l'écrit au format de l'image (BMP ou PNG) et en JPEG. Un document RTF
rassemble les images détourées.
.
Ce paquet contient la fenêtre (pivex). La commande pivex-batch, qui fait le
même détourage depuis un terminal ou un script, est dans le paquet
pivex-batch.")

set(CPACK_DEBIAN_BATCH_PACKAGE_NAME pivex-batch)
set(CPACK_DEBIAN_BATCH_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_BATCH_DESCRIPTION
    "détourage automatique d'une série de copies d'écran, sans fenêtre
La commande pivex-batch cherche, dans chaque image NOM01.bmp à NOM99.bmp (ou
NOM01.png à NOM99.png) du dossier d'une copie d'écran d'exemple au format BMP
ou PNG, les couleurs des quatre coins de la partie utile, découpe le rectangle
qu'elles délimitent et l'écrit au format de l'image (BMP ou PNG) et en JPEG ;
elle écrit aussi le document RTF des images détourées.
.
Elle n'a besoin d'aucun affichage ni de Qt : pour un serveur ou un script. La
fenêtre qui apprend les couleurs à la souris est dans le paquet pivex.")

# The copyright and changelog files that every Debian package carries.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(pivex-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
foreach(package_and_component pivex:window pivex-batch:batch)
  string(REPLACE ":" ";" pair ${package_and_component})
  list(GET pair 0 package)
  list(GET pair 1 component)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)

# The packages made and checked, lintian included; not under the sanitizers,
# whose programs are no package.
if(PIVEX_TESTS AND NOT PIVEX_SANITIZE)
  add_test(NAME package COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
