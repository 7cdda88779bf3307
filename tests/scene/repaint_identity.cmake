# Partial against full repaints with the font set this build renders (and
# hello's demo page): links the font engine in place of the host stand-ins, and defines the overlay
# hooks itself, so it is not one of the globbed tests.
add_executable(repaint_identity ${CMAKE_CURRENT_LIST_DIR}/repaint_identity.cpp)
target_link_libraries(repaint_identity PRIVATE kivo_test_support kivo_test_main hello_app kivo_ui kivo_font
                      GTest::gtest Threads::Threads)
target_include_directories(repaint_identity PRIVATE ${PROJECT_SOURCE_DIR}/sdk/src)
add_dependencies(repaint_identity kivo_default_fonts)
target_compile_definitions(repaint_identity PRIVATE KIVO_FONT_DIR="${PROJECT_BINARY_DIR}/fonts/default")
gtest_discover_tests(repaint_identity
  TEST_PREFIX "scene."
  DISCOVERY_TIMEOUT 30
  PROPERTIES LABELS scene TIMEOUT 120)
