# Build settings: configured into one generated header, never written into the sources.
#
# The identity's prefixes and the edition suffix enter the hash from which every device derives its
# ID and relay credential. Their defaults were chosen once and must never change after devices carry
# IDs: a new value gives every installed device a new ID and locks it out of its relay registration.
set(VYN_RELAIS_HOST "relais.vynwerk.de" CACHE STRING "Host of the built-in relay server (port 47820)")
set(VYN_WEB_HOST "vynwerk.de" CACHE STRING "Host of the maker's web server")
set(VYN_OEFFENTLICHER_SCHLUESSEL "" CACHE STRING
    "The maker's RSA-2048 public key as PEM text (empty: signed answers cannot be verified)")
set(VYN_PRODUKT "vyn-remote-linux" CACHE STRING
    "Product key of this edition at the maker's web server: version check, signed record, archive name")
set(VYN_UPDATE_HOECHSTGROESSE 536870912 CACHE STRING "Largest update archive that is downloaded, in bytes")
set(VYN_HILFESEITE "https://vynwerk.de/hilfe" CACHE STRING "Address of the maker's help page")
set(VYN_ID_PRAEFIX "VYNR-ID-01|" CACHE STRING "Fixed prefix of the device ID hash (11 characters)")
set(VYN_GEHEIMNIS_PRAEFIX "VYNR-RELAIS-GEHEIM-1|" CACHE STRING
    "Fixed prefix of the relay credential hash (21 characters)")
set(VYN_EDITION_SUFFIX "|linux-x11-1" CACHE STRING "Edition suffix of the device seed (12 characters)")
# The one name of the program towards the desktop: the application's D-Bus name (one running program
# per user), its desktop and autostart files and the update record's "kennung". Never changed lightly:
# a new value runs a second copy beside an older one and leaves the old autostart file behind.
set(VYN_ANWENDUNGS_ID "de.vynwerk.remote.macos" CACHE STRING "Application id of the program")

function(vyn_pruefe_laenge name laenge)
  string(LENGTH "${${name}}" ist)
  if(NOT ist EQUAL laenge)
    message(FATAL_ERROR "${name} must be ${laenge} characters long, it has ${ist}")
  endif()
  if(NOT "${${name}}" MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${name} must be printable ASCII")
  endif()
endfunction()
vyn_pruefe_laenge(VYN_ID_PRAEFIX 11)
vyn_pruefe_laenge(VYN_GEHEIMNIS_PRAEFIX 21)
vyn_pruefe_laenge(VYN_EDITION_SUFFIX 12)

if(NOT VYN_PRODUKT MATCHES "^[a-z0-9-]+$")
  message(FATAL_ERROR "VYN_PRODUKT must be lower-case letters, digits and dashes")
endif()
if(NOT VYN_UPDATE_HOECHSTGROESSE MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VYN_UPDATE_HOECHSTGROESSE must be a positive number of bytes")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/bau.h.in ${CMAKE_BINARY_DIR}/erzeugt/vyn/bau.h @ONLY)
add_library(vyn_bau INTERFACE)
target_include_directories(vyn_bau INTERFACE ${CMAKE_BINARY_DIR}/erzeugt)
