# With EPD_INSTALL_VIRTUAL, `cmake --install` puts the virtual board's
# programs where a desktop without a panel runs them, beside the real ones of
# bin/ without taking their names: libexec/epaper-virtual/ holds
# epaper_show, epaper_doctor, epaper_clock, the demos and epaperd (where it is
# built) on the virtual board, and the kernel front door libepd_virtual_kernel.so (to preload under the
# real programs); epaper_replay, which needs no GPIO library, goes into bin/,
# its man page into share/man/man1.
if(NOT EPD_INSTALL_VIRTUAL)
  return()
endif()
set(EPD_VIRTUAL_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/epaper-virtual)
set(virtual_programs epaper_show_virtual epaper_doctor_virtual epaper_clock_virtual)
get_property(demos GLOBAL PROPERTY EPD_DEMOS)
foreach(demo ${demos})
  list(APPEND virtual_programs epaper_demo_${demo}_virtual)
endforeach()
if(TARGET epaperd_virtual)
  list(APPEND virtual_programs epaperd_virtual)
endif()
# The programs on libepaper-virtual.so.1 find it from their own directory.
set_target_properties(${virtual_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS ${virtual_programs} RUNTIME DESTINATION ${EPD_VIRTUAL_INSTALL_DIR})
if(TARGET epd_virtual_kernel)
  # A library to preload, not to run: not executable.
  install(TARGETS epd_virtual_kernel LIBRARY DESTINATION ${EPD_VIRTUAL_INSTALL_DIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(TARGETS epaper_replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/epaper_replay.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
