# Man pages made from the programs' pages under docs/.
#
#   epd_man_page(NAME PAGE [INSTALL_WITH TARGET])
#
# man/NAME.1 is made from PAGE (docs/NAME.md, say) by man/make-man-page.sh,
# with pandoc. The pages are committed: the target regenerate_man_pages makes
# every one again, and the test ManPages.InStepWithTheirPages holds the
# committed ones to what their pages make. With INSTALL_WITH, `cmake --install` puts the page
# into share/man/man1 when TARGET, the program it installs, is built.
find_program(EPD_PANDOC pandoc)

if(EPD_PANDOC)
  add_custom_target(regenerate_man_pages)
else()
  add_custom_target(regenerate_man_pages
    COMMAND ${CMAKE_COMMAND} -E echo "epaper: pandoc not found: install it (scripts/install-deps.sh all) to make the man pages"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()

function(epd_man_page name page)
  cmake_parse_arguments(PARSE_ARGV 2 MAN "" "INSTALL_WITH" "")
  set_property(GLOBAL APPEND PROPERTY EPD_MAN_PAGES "${name}=${page}")
  if(EPD_PANDOC)
    add_custom_target(regenerate_man_page_${name}
      COMMAND ${PROJECT_SOURCE_DIR}/man/make-man-page.sh ${EPD_PANDOC} ${PROJECT_SOURCE_DIR}
              ${name} ${page} ${PROJECT_SOURCE_DIR}/man/${name}.1
      VERBATIM)
    add_dependencies(regenerate_man_pages regenerate_man_page_${name})
  endif()
  if(MAN_INSTALL_WITH AND TARGET ${MAN_INSTALL_WITH})
    install(FILES ${PROJECT_SOURCE_DIR}/man/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
