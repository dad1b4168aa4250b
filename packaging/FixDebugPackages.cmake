# Run by CPack after it made the packages. CPack 3.25 writes the -dbgsym packages' md5sums with
# the paths of its own staging folder, which dpkg and debsums cannot find, makes the debug files
# executable and gives the package no documentation. Rewrites each as debhelper would make it.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(NOT file MATCHES "-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(tree ${file}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} -R ${file} ${tree} COMMAND_ERROR_IS_FATAL ANY)

  file(READ ${tree}/DEBIAN/md5sums sums)
  string(REGEX REPLACE "  [^\n]*/(usr/lib/debug/)" "  \\1" sums "${sums}")
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")

  file(READ ${tree}/DEBIAN/control control)
  string(REGEX MATCH "(^|\n)Package: ([^\n]+)" unused "${control}")
  set(package ${CMAKE_MATCH_2})
  string(REGEX REPLACE "-dbgsym$" "" main_package ${package})
  file(GLOB_RECURSE debug_files ${tree}/usr/lib/debug/*.debug)
  if(debug_files)
    file(CHMOD ${debug_files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  # Debug packages share the documentation of the package they belong to.
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${main_package} ${tree}/usr/share/doc/${package} SYMBOLIC)

  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${file}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
