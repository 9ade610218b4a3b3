# Included right after project() when cross-check.sh configures the project for
# Windows against Debian's (Linux) Qt 5 CMake packages. On Windows CMake wants
# the import library of every Qt DLL; the Linux packages name none, and CMake
# would make "Qt5::Core-NOTFOUND" a file to build before moc may run. The
# check compiles and never links, so the Linux library stands in.
function(_velk_cross_qt_imports)
  foreach(target Qt5::Core Qt5::Gui Qt5::Widgets)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
    foreach(config IN LISTS configs)
      get_target_property(location ${target} IMPORTED_LOCATION_${config})
      set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB_${config} "${location}")
    endforeach()
  endforeach()
endfunction()

# After the project's own find_package(Qt5 ...), at the end of the top level.
cmake_language(DEFER CALL _velk_cross_qt_imports)
