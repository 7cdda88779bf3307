# find_package(kivo): the kivo_ui package under the name of its targets'
# namespace (kivo::kivo, kivo::ui, kivo::font, kivo::sim, ...).
include(${CMAKE_CURRENT_LIST_DIR}/../kivo_ui/kivo_uiConfig.cmake)
set(kivo_FOUND ${kivo_ui_FOUND})
