# The engine's own dictionary, which the damaged copies are made from.
if(KIVO_PINYIN_DICT_DEFAULT)
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_TEST_PINYIN_DICT="${KIVO_PINYIN_DICT_DEFAULT}")
else()
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_TEST_PINYIN_DICT="")
endif()
