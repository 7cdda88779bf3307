# Reads MAJOR.MINOR.PATCH from the public header, where the version is
# written once, into KIVO_UI_VERSION (and _MAJOR, _MINOR, _PATCH).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../sdk/include/kivo_ui.h kivo_version_lines
     REGEX "^#define KIVO_UI_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
foreach(part MAJOR MINOR PATCH)
  set(KIVO_UI_VERSION_${part} "")
  foreach(line IN LISTS kivo_version_lines)
    if(line MATCHES "^#define KIVO_UI_VERSION_${part} +([0-9]+)$")
      set(KIVO_UI_VERSION_${part} ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(KIVO_UI_VERSION_${part} STREQUAL "")
    message(FATAL_ERROR "kivo_ui.h defines no KIVO_UI_VERSION_${part}")
  endif()
endforeach()
set(KIVO_UI_VERSION ${KIVO_UI_VERSION_MAJOR}.${KIVO_UI_VERSION_MINOR}.${KIVO_UI_VERSION_PATCH})
