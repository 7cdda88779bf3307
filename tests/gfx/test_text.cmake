# The font engine calls are wrapped so that tests can play an engine that
# loads, reports capping or records what it was handed.
target_link_options(${KIVO_TEST_TARGET} PRIVATE
  -Wl,--wrap=kivo_font_load
  -Wl,--wrap=kivo_font_reload_tier
  -Wl,--wrap=kivo_font_config_multifont
  -Wl,--wrap=kivo_font_drawtext32_w)
