# Installs the files the build writes from the configuration (config/CMakeLists.txt): the
# desktop entry that registers the halvora: scheme, the AppStream metadata, the icons in the
# hicolor theme at their real sizes, the manual page and the package's documentation.
# Whole folders, so that the file names stay the configuration's (its identifier and
# package name) and are written down nowhere else.
set(dir ${HALVORA_PACKAGING_DIR})
install(DIRECTORY ${dir}/applications ${dir}/metainfo ${dir}/icons ${dir}/doc
        DESTINATION ${CMAKE_INSTALL_DATADIR})
install(DIRECTORY ${dir}/man1 DESTINATION ${CMAKE_INSTALL_MANDIR})
