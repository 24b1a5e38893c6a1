# One version everywhere: the project's (VERSION) must be debian/changelog's,
# the shared libraries' file names (soname: its major), the pkg-config files',
# the CMake package version file's, and what each program's --version says
# ("<name> VERSION", its name the file's own).
#   -DVERSION=  -DCHANGELOG=  -DPROGRAMS=  -DLIBRARIES=  -DPC_FILES=
#   -DCONFIG_VERSION=  -DREADELF=  [-DEMULATOR=]
set(faults)

file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\) ")
  list(APPEND faults "debian/changelog: no version in its first line '${first}'")
else()
  # A Debian revision (-N) or epoch (N:) is the package's own, not the tree's.
  set(package_version "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^[0-9]+:" "" upstream "${package_version}")
  string(REGEX REPLACE "-[^-]+$" "" upstream "${upstream}")
  if(NOT upstream STREQUAL VERSION)
    list(APPEND faults "debian/changelog says ${package_version}, the project ${VERSION}")
  endif()
endif()

string(REGEX MATCH "^[0-9]+" major "${VERSION}")
foreach(library ${LIBRARIES})
  get_filename_component(name "${library}" NAME)
  if(NOT name MATCHES "\\.so\\.${VERSION}$")
    list(APPEND faults "${name}: not named for version ${VERSION}")
  endif()
  execute_process(COMMAND ${READELF} -d "${library}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT dynamic MATCHES "Library soname: \\[[^]]+\\.so\\.${major}\\]")
    list(APPEND faults "${name}: its soname is not of major version ${major}")
  endif()
endforeach()

foreach(pc ${PC_FILES})
  file(STRINGS "${pc}" line REGEX "^Version: ")
  if(NOT line STREQUAL "Version: ${VERSION}")
    list(APPEND faults "${pc}: '${line}'")
  endif()
endforeach()

file(STRINGS "${CONFIG_VERSION}" line REGEX "set\\(PACKAGE_VERSION " LIMIT_COUNT 1)
if(NOT line STREQUAL "set(PACKAGE_VERSION \"${VERSION}\")")
  list(APPEND faults "${CONFIG_VERSION}: '${line}'")
endif()

foreach(program ${PROGRAMS})
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND ${EMULATOR} "${program}" --version OUTPUT_VARIABLE said ERROR_VARIABLE errors
                  RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0 OR NOT said STREQUAL "${name} ${VERSION}\n")
    list(APPEND faults "${program} --version: exit ${status}, said '${said}' ${errors}")
  endif()
endforeach()

list(LENGTH PROGRAMS programs)
if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "versions disagree with the project's ${VERSION}:\n  ${faults}")
endif()
message(STATUS "version ${VERSION}: debian/changelog, the libraries, the pkg-config files, the CMake package and ${programs} programs")
