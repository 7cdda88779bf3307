# The reference pictures' test: links what hello links (its modules, the SDK
# and the font engine, drawing with the font set this build renders) and
# defines the overlay hooks itself, so it is not one of the globbed tests.
add_executable(ref_images ${CMAKE_CURRENT_LIST_DIR}/ref_images.cpp)
target_link_libraries(ref_images PRIVATE kivo_test_support kivo_test_main hello_app kivo_ui kivo_font
                      GTest::gtest Threads::Threads)
target_include_directories(ref_images PRIVATE ${PROJECT_SOURCE_DIR}/sdk/src)
target_include_directories(ref_images SYSTEM PRIVATE ${STB_INCLUDE_DIRS})
add_dependencies(ref_images kivo_default_fonts)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/ref-out)
target_compile_definitions(ref_images PRIVATE
  KIVO_REF_DIR="${CMAKE_CURRENT_LIST_DIR}"
  KIVO_REF_OUT="${PROJECT_BINARY_DIR}/ref-out"
  KIVO_REF_FONT_DIR="${PROJECT_BINARY_DIR}/fonts/default")
gtest_discover_tests(ref_images
  TEST_PREFIX "ref."
  DISCOVERY_TIMEOUT 30
  PROPERTIES LABELS ref TIMEOUT 120)
