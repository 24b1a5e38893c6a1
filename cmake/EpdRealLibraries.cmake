# Finds the real lgpio and wiringPi libraries (neither ships a pkg-config
# file). Each one found gets an imported target, epd::lgpio (lgpio::lgpio of
# Findlgpio.cmake, which libepaper's CMake package installs) or epd::wiringpi,
# and the program on it is built in the top of the build tree. A library that
# is required (EPD_REQUIRE_LGPIO, EPD_REQUIRE_WIRINGPI, or both through
# EPD_REQUIRE_REAL_LIBS) and not found is a configure error.

find_package(lgpio QUIET)
if(lgpio_FOUND)
  add_library(epd::lgpio ALIAS lgpio::lgpio)
  message(STATUS "epaper: lgpio found (${LGPIO_LIBRARY}): building epaper_demo_lgpio on it")
elseif(EPD_REQUIRE_LGPIO OR EPD_REQUIRE_REAL_LIBS)
  message(FATAL_ERROR "epaper: lgpio not found (lgpio.h and liblgpio); install liblgpio-dev or set CMAKE_PREFIX_PATH")
else()
  message(STATUS "epaper: lgpio not found (lgpio.h and liblgpio): epaper_demo_lgpio is built on the virtual board only")
endif()

find_path(WIRINGPI_INCLUDE_DIR wiringPi.h)
find_path(WIRINGPI_SPI_INCLUDE_DIR wiringPiSPI.h)
find_library(WIRINGPI_LIBRARY wiringPi)
find_library(CRYPT_LIBRARY crypt)
if(WIRINGPI_INCLUDE_DIR AND WIRINGPI_SPI_INCLUDE_DIR AND WIRINGPI_LIBRARY)
  add_library(epd::wiringpi UNKNOWN IMPORTED)
  set_target_properties(epd::wiringpi PROPERTIES
    IMPORTED_LOCATION "${WIRINGPI_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${WIRINGPI_INCLUDE_DIR};${WIRINGPI_SPI_INCLUDE_DIR}")
  if(CRYPT_LIBRARY)
    set_property(TARGET epd::wiringpi PROPERTY INTERFACE_LINK_LIBRARIES "${CRYPT_LIBRARY}")
  endif()
  message(STATUS "epaper: wiringPi found (${WIRINGPI_LIBRARY}): building epaper_demo_wiringpi on it")
elseif(EPD_REQUIRE_WIRINGPI OR EPD_REQUIRE_REAL_LIBS)
  message(FATAL_ERROR "epaper: wiringPi not found (wiringPi.h, wiringPiSPI.h and libwiringPi); install wiringPi or set CMAKE_PREFIX_PATH")
else()
  message(STATUS "epaper: wiringPi not found (wiringPi.h, wiringPiSPI.h and libwiringPi): epaper_demo_wiringpi is built on the virtual board only")
endif()
