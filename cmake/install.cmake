# Where cmake --install puts the program and its files, and the Debian package made of them
# (cpack -G DEB in the build folder).
include(GNUInstallDirs)

install(TARGETS affine2d RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/affine2d.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/affine2d.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES packaging/icons/${size}x${size}/affine2d.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/affine2d/examples
        FILES_MATCHING PATTERN "*.txt")

set(CPACK_PACKAGE_NAME affine2d)
set(CPACK_PACKAGE_VENDOR "Affine2D")
set(CPACK_PACKAGE_CONTACT "Affine2D developers <affine2d@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "affine transforms of a plane figure")
set(CPACK_PACKAGE_DESCRIPTION "Affine2D reads a plane figure from a text point file, draws \
it with the two coordinate axes, and translates, scales, rotates and reflects it about the world \
origin, each command on top of the last. Its user interface is in Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# dpkg-shlibdeps finds the libraries the executable links; Qt loads its platform plugin and its
# own Russian translation at run time, where it cannot see them, and the layout is measured in
# DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")

include(CPack)
