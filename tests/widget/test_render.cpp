// Rendering of the single controls, checked by their key pixels in the
// current palette: fills per variant and state, press tints, borders, thumb
// and fill positions, indicator geometry and the disabled veil.
//
// Sections: Buttons; Value controls; Progress, badge, divider; Labels, images,
// button labels and icons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kivo_test.h"
#include "off_screen.h"
#include "kivo_ui.h"
#include "widget/internal.h"

using namespace kivo;

namespace {

using kivo_test::pixel;
using kivo_test::stored;


// Gives each test a clean page in the current palette with no finger down. A test sets up a
// widget, paints it with redraw and reads single pixels back. pixel returns a colour in the form
// the surface holds, so expected palette colours go through stored first, while results of
// under_alpha and veiled were already read back and are compared as they are.
class Render : public kivo_test::OffScreen {
protected:
  // The base set-up runs first because the clear below draws, and pal has to be fetched before its
  // bg is used.
  void SetUp() override {
    kivo_test::OffScreen::SetUp();
    pal = kivo_theme_get();
    kivo_input_touch_set(0, 0, 0, 0);
    kivo_ui_clear(pal->bg);
  }
  void TearDown() override {
    // Touch state lives outside the fixture, so a press left by a test is lifted here too, before
    // the base class is torn down.
    kivo_input_touch_set(0, 0, 0, 0);
    kivo_test::OffScreen::TearDown();
  }

  // What colour c looks like under an alpha fill, through the same primitives.
  uint32_t under_alpha(uint32_t c, uint32_t over, int alpha) {
    // Blends in the last pixel of the 480 x 720 page and reads it back, so rounding matches real
    // drawing. That pixel stays changed until the next clear, so keep probes and whole-page scans
    // away from it.
    kivo_ui_fill_rect(479, 719, 1, 1, c);
    kivo_ui_fill_rect_alpha(479, 719, 1, 1, over, alpha);
    return pixel(479, 719);
  }
  // A disabled widget is covered with on_surface at alpha 90, so the expected colour depends on
  // what was painted beneath.
  uint32_t veiled(uint32_t c) { return under_alpha(c, pal->on_surface, 90); }

  // Repaints the widget alone on a clean page.
  void redraw(kivo_widget_t* w) {
    // Without the clear, pixels of the previous state would remain and alpha fills would pile up.
    // To show a second widget beside the first, call kivo_widget_draw for it, since another redraw
    // would wipe the first.
    kivo_ui_clear(pal->bg);
    kivo_widget_draw(w);
  }

  const kivo_palette_t* pal = nullptr;
};

// ---- Buttons ----------------------------------------------------------------

TEST_F(Render, ButtonVariantsFillAndBorder) {
  struct Case {
    int variant;
    uint32_t inside, edge;
  };
  // Column 100 is the outermost one and shows the border if there is one, while column 104 lies
  // past it in the fill. Row 130 is the middle of the button, clear of the rounded corners.
  // Variants without a border have the same colour in both places.
  const Case cases[] = {
      {KIVO_BTN_FILLED, pal->primary, pal->primary},
      {KIVO_BTN_TONAL, pal->secondary_container, pal->secondary_container},
      {KIVO_BTN_OUTLINED, pal->bg, pal->outline},
      {KIVO_BTN_TEXT, pal->bg, pal->bg},
      {KIVO_BTN_ELEVATED, pal->surface_container_low, pal->outline_variant},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    kivo_widget_t* b = kivo_btn_create_variant(100, 100, 200, 60, "OK", c.variant);
    redraw(b);
    EXPECT_EQ(pixel(104, 130), stored(c.inside));
    EXPECT_EQ(pixel(100, 130), stored(c.edge));
    kivo_widget_free(b);
  }
}

TEST_F(Render, ButtonPressAndLongHoldTint) {
  kivo_widget_t* b = kivo_btn_create(100, 100, 200, 60, "OK");
  // The last argument is how long the finger has been down, in milliseconds. A fresh press tints
  // by 12, and a hold of exactly the long-press time already tints by 24.
  kivo_input_touch_set(1, 150, 130, 0);
  redraw(b);
  EXPECT_EQ(pixel(104, 130), stored(widget::state_tint(pal->primary, pal, 12)));
  kivo_input_touch_set(1, 150, 130, static_cast<uint32_t>(kivo_ui_long_press_ms()));
  redraw(b);
  EXPECT_EQ(pixel(104, 130), stored(widget::state_tint(pal->primary, pal, 24)));
  // The button covers x 100..299, so x 300 is just outside and even a long hold there must leave
  // the plain fill.
  kivo_input_touch_set(1, 300, 130, 10000);  // on the right edge: outside
  redraw(b);
  EXPECT_EQ(pixel(104, 130), stored(pal->primary));
  kivo_input_touch_set(0, 0, 0, 0);
  // With no finger down, the flag alone has to bring the short-press tint.
  b->flags |= KIVO_STATE_PRESSED;  // as the live feedback leaves it
  redraw(b);
  EXPECT_EQ(pixel(104, 130), stored(widget::state_tint(pal->primary, pal, 12)));
  kivo_widget_free(b);
}

TEST_F(Render, TextButtonPressIsASquareOverlay) {
  kivo_widget_t* b = kivo_btn_create_variant(100, 100, 200, 60, "OK", KIVO_BTN_TEXT);
  kivo_input_touch_set(1, 150, 130, 0);
  redraw(b);
  // A text button has no fill to tint, so the press is a blend of primary over the page. The value
  // has already been read back and needs no stored().
  const uint32_t overlay = under_alpha(pal->bg, pal->primary, 12);
  EXPECT_EQ(pixel(100, 100), overlay);  // the corner too: no rounding
  EXPECT_EQ(pixel(104, 130), overlay);
  kivo_widget_free(b);
}

TEST_F(Render, DisabledButtonShowsNoTintUnderItsVeil) {
  kivo_widget_t* b = kivo_btn_create(100, 100, 200, 60, "OK");
  kivo_widget_set_enabled(b, 0);
  // Both sources of a press tint are active, the flag and a long touch inside the button. The
  // result must still equal the veil over the untinted fill.
  b->flags |= KIVO_STATE_PRESSED;
  kivo_input_touch_set(1, 150, 130, 100000);
  redraw(b);
  EXPECT_EQ(pixel(104, 130), veiled(pal->primary));
  kivo_widget_free(b);
}

TEST_F(Render, SelectedButtonUsesPrimaryContainerWithoutBorder) {
  // The outlined variant is used because its border normally differs from its inside. Finding one
  // colour at both probes shows that selection removes the border.
  kivo_widget_t* b = kivo_btn_create_variant(100, 100, 200, 60, "OK", KIVO_BTN_OUTLINED);
  kivo_widget_set_selected(b, 1);
  redraw(b);
  EXPECT_EQ(pixel(104, 130), stored(pal->primary_container));
  EXPECT_EQ(pixel(100, 130), stored(pal->primary_container));
  kivo_widget_free(b);
}

TEST_F(Render, ButtonOptions) {
  kivo_widget_opts_t o{};
  // Radius is set explicitly because a zeroed struct would ask for radius 0, which gives square
  // corners, as the text button below shows.
  o.radius = -1;
  o.border_color = 0xFF0000;
  // A border colour alone does not create a border: the filled button keeps its plain edge, while
  // the outlined one recolours the border it already has.
  kivo_widget_t* filled = kivo_btn_create(100, 100, 200, 60, "OK");
  kivo_widget_set_opts(filled, &o);
  redraw(filled);
  EXPECT_EQ(pixel(100, 130), stored(pal->primary));  // border_width 0: no border
  kivo_widget_t* outlined = kivo_btn_create_variant(100, 100, 200, 60, "OK", KIVO_BTN_OUTLINED);
  kivo_widget_set_opts(outlined, &o);
  redraw(outlined);
  EXPECT_EQ(pixel(100, 130), stored(0xFF0000));

  kivo_widget_opts_t t{};
  t.bg_color = 0x00FF00;
  t.radius = 0;
  // A text button normally paints no background, so green in the very corner proves both the
  // option's fill and the square shape.
  kivo_widget_t* text = kivo_btn_create_variant(100, 100, 200, 60, "OK", KIVO_BTN_TEXT);
  kivo_widget_set_opts(text, &t);
  redraw(text);
  EXPECT_EQ(pixel(100, 100), stored(0x00FF00));  // filled, square corners

  outlined->flags |= KIVO_STATE_FOCUSED;
  redraw(outlined);
  EXPECT_EQ(pixel(100, 130), stored(pal->primary));  // the focus ring over the border
  kivo_widget_free(filled);
  kivo_widget_free(outlined);
  kivo_widget_free(text);
}

TEST_F(Render, FabTintsOnlyOnItsPressedBit) {
  kivo_widget_t* f = kivo_fab_create(200, 200, 56, "+");
  // The touch lies inside the button and lasts long enough for a long press, yet the fill must
  // stay plain. Unlike the other buttons, this one takes its tint only from the flag.
  kivo_input_touch_set(1, 205, 228, 100000);
  redraw(f);
  EXPECT_EQ(pixel(204, 228), stored(pal->primary_container));
  EXPECT_EQ(pixel(201, 201), stored(pal->bg));  // round: radius w / 2
  f->flags |= KIVO_STATE_PRESSED;
  redraw(f);
  EXPECT_EQ(pixel(204, 228), stored(widget::state_tint(pal->primary_container, pal, 12)));
  kivo_widget_set_enabled(f, 0);
  // The flag is cleared so that the expected veil can be worked out over the plain container
  // colour.
  f->flags &= ~KIVO_STATE_PRESSED;
  redraw(f);
  EXPECT_EQ(pixel(204, 228), veiled(pal->primary_container));
  kivo_widget_free(f);
}

// ---- Value controls ---------------------------------------------------------

TEST_F(Render, SliderFillAndThumbFollowTheValue) {
  // The value 50 of 0..100 fills half of the 448 px, which puts the thumb at 16 + 224 = 240.
  kivo_widget_t* s = kivo_slider_create(16, 200, 448, 0, 100, 50);
  redraw(s);
  // Track rows 217..222; fill 224 px; thumb disc centred on (240, 220).
  EXPECT_EQ(pixel(16 + 200, 218), stored(pal->primary));
  EXPECT_EQ(pixel(16 + 300, 218), stored(pal->on_surface_variant));
  EXPECT_EQ(pixel(240, 220), stored(pal->on_surface));
  EXPECT_EQ(pixel(247, 220), stored(pal->on_surface));
  // 12 px right of the centre is beyond the disc, where the unfilled track shows again.
  EXPECT_EQ(pixel(252, 218), stored(pal->on_surface_variant));
  EXPECT_EQ(pixel(240, 215), stored(pal->on_surface));  // the disc rises above the track
  // At the minimum the thumb is centred on the left edge, x 16, and the track 50 px in has lost
  // its fill.
  kivo_slider_set(s, 0);
  redraw(s);
  EXPECT_EQ(pixel(16 + 50, 218), stored(pal->on_surface_variant));
  EXPECT_EQ(pixel(16, 220), stored(pal->on_surface));
  kivo_widget_set_enabled(s, 0);
  redraw(s);
  // Row 200 is the top of the slider's rectangle, above the track, so only the page colour lies
  // under the veil here.
  EXPECT_EQ(pixel(300, 200), veiled(pal->bg));  // square veil over the whole rectangle
  kivo_widget_free(s);
}

TEST_F(Render, SliderFillOverWideAndEmptyRanges) {
  struct Case {
    int min, max, val, fill;
  };
  // The first range spans 4000000000, more than an int holds, so both differences need a wider
  // type. Value 0 lies halfway and gives 400 / 2 = 200. With equal ends a division by the span
  // must be avoided.
  const Case cases[] = {
      {-2000000000, 2000000000, 2000000000, 400},  // val - min does not fit an int
      {-2000000000, 2000000000, 0, 200},
      {7, 7, 7, 0},  // min equal to max: no fill
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.val);
    kivo_widget_t* s = kivo_slider_create(40, 200, 400, 0, 100, 0);
    // The fields are written directly so that the drawing code meets exactly these values,
    // whatever the create and set calls would do with them.
    s->slider_min = c.min;
    s->slider_max = c.max;
    s->slider_val = c.val;
    redraw(s);
    EXPECT_EQ(pixel(40 + c.fill, 220), stored(pal->on_surface));  // thumb centre
    // The probes sit 12 px to either side of the thumb's centre, clear of the disc. Each is
    // skipped where it would leave the track: the left one at fill 0, the right one at fill 400.
    if (c.fill >= 12) {
      EXPECT_EQ(pixel(40 + c.fill - 12, 218), stored(pal->primary));
    }
    if (c.fill + 12 < 400) {
      EXPECT_EQ(pixel(40 + c.fill + 12, 218), stored(pal->on_surface_variant));
    }
    kivo_widget_free(s);
  }
}

TEST_F(Render, SwitchThumbSidesAndTrack) {
  kivo_widget_t* sw = kivo_switch_create(100, 300, 0);
  redraw(sw);
  // The thumb is plain white in both states and not a palette colour. Its probe moves 24 px, from
  // x 116 when off to x 140 when on, and the second probe reads the track on the side the thumb
  // has left.
  EXPECT_EQ(pixel(116, 316), stored(0xFFFFFF));
  EXPECT_EQ(pixel(144, 316), stored(pal->on_surface_variant));
  kivo_switch_set(sw, 1);
  redraw(sw);
  EXPECT_EQ(pixel(140, 316), stored(0xFFFFFF));
  EXPECT_EQ(pixel(110, 316), stored(pal->primary));
  kivo_widget_set_enabled(sw, 0);
  redraw(sw);
  EXPECT_EQ(pixel(140, 316), veiled(0xFFFFFF));
  EXPECT_EQ(pixel(100, 300), stored(pal->bg));  // rounded veil leaves the corner
  kivo_widget_free(sw);
}

TEST_F(Render, CheckboxAndRadioSelection) {
  kivo_widget_t* cb = kivo_checkbox_create(100, 400);
  kivo_widget_t* rb = kivo_radio_create(200, 400);
  redraw(cb);
  // Drawn without a clear so that the checkbox painted just before stays on the page.
  kivo_widget_draw(rb);
  EXPECT_EQ(pixel(100, 417), stored(pal->outline));
  EXPECT_EQ(pixel(110, 410), stored(pal->bg));
  EXPECT_EQ(pixel(229, 417), stored(pal->outline));  // ring radius 12 around (217, 417)
  EXPECT_EQ(pixel(217, 417), stored(pal->bg));

  kivo_widget_set_selected(cb, 1);
  kivo_widget_set_selected(rb, 1);
  redraw(cb);
  kivo_widget_draw(rb);
  EXPECT_EQ(pixel(102, 417), stored(pal->primary));
  EXPECT_EQ(pixel(115, 423), stored(pal->on_primary));  // the tick's corner
  EXPECT_EQ(pixel(229, 417), stored(pal->primary));
  EXPECT_EQ(pixel(217, 417), stored(pal->primary));  // dot of radius 6
  // Column 226 is 9 px from the centre at 217, outside the dot of radius 6 and inside the ring of
  // radius 12.
  EXPECT_EQ(pixel(226, 417), stored(pal->bg));       // gap between dot and ring

  kivo_widget_set_enabled(cb, 0);
  // This clear removes the radio button too, so only the checkbox can be probed from here on.
  redraw(cb);
  EXPECT_EQ(pixel(102, 417), veiled(pal->primary));
  kivo_widget_free(cb);
  kivo_widget_free(rb);
}

// Counts pixels of a colour in a rectangle.
int count(int x, int y, int w, int h, uint32_t rgb) {
  // Takes a plain colour and converts it itself. Only exact matches count, so blended glyph edges
  // are left out, and callers test text for more than 0 pixels rather than for a fixed number.
  int n = 0;
  for (int py = y; py < y + h; ++py)
    for (int px = x; px < x + w; ++px) n += pixel(px, py) == stored(rgb);
  return n;
}

TEST_F(Render, TextFieldPlaceholderTextAndCaret) {
  char buf[32] = "";
  // The field works on the caller's buffer: the text written into buf further down shows up at the
  // next redraw without any call on the widget. The buffer therefore has to outlive the field.
  kivo_widget_t* tf = kivo_textfield_create(16, 500, 300, 48, "Name", buf, sizeof buf, 0);
  tf->flags |= KIVO_STATE_FOCUSED;
  redraw(tf);
  // Text band rows 517..530 from x + 12.
  EXPECT_GT(count(28, 517, 60, 14, pal->on_surface_variant), 0);
  // The scanned area is inset from the field's edges, so the focused border, which is primary as
  // well, is not counted.
  EXPECT_EQ(count(20, 505, 280, 38, pal->primary), 0);  // no caret without text
  EXPECT_EQ(pixel(16, 524), stored(pal->primary));      // focused border

  std::snprintf(buf, sizeof buf, "ab");
  redraw(tf);
  EXPECT_GT(count(28, 517, 24, 14, pal->on_surface), 0);
  // The text starts 12 px in and "ab" is 24 px wide, so the caret begins at x 52. The two probes
  // cover its two columns, 52 and 53.
  EXPECT_EQ(pixel(16 + 12 + 24, 520), stored(pal->primary));
  EXPECT_EQ(pixel(16 + 12 + 25, 530), stored(pal->primary));

  tf->flags &= ~KIVO_STATE_FOCUSED;
  redraw(tf);
  EXPECT_EQ(pixel(17, 524), stored(pal->outline));  // outline one pixel inside
  // Losing focus moves the border in by one pixel, so column 16 now shows the field's own fill,
  // and the caret must be gone as well.
  EXPECT_EQ(pixel(16, 524), stored(pal->surface_container_lowest));
  EXPECT_EQ(pixel(16 + 12 + 24, 520), stored(pal->surface_container_lowest));
  kivo_widget_free(tf);
}

// ---- Progress, badge, divider -----------------------------------------------

TEST_F(Render, LinearProgressDeterminateAndSweeping) {
  kivo_widget_t* p = kivo_progress_create(100, 600, 300, 4, 50);
  redraw(p);
  // 50 percent of 300 px fills columns 100..249, so these two probes sit on either side of the
  // boundary.
  EXPECT_EQ(pixel(100 + 149, 601), stored(pal->primary));
  EXPECT_EQ(pixel(100 + 150, 601), stored(pal->surface_variant));
  kivo_progress_set(p, 0);
  redraw(p);
  EXPECT_EQ(pixel(100, 601), stored(pal->surface_variant));

  // Indeterminate: a 100-px segment at ((now / 12) mod 400) - 100.
  kivo_progress_set(p, -1);
  bool checked = false;
  // The segment's position depends on the clock, so the time is read before and after drawing, and
  // the attempt counts only if both fall in the same 12 ms step. After 20 failed attempts the test
  // fails through checked instead of passing without a probe.
  for (int attempt = 0; attempt < 20 && !checked; ++attempt) {
    const uint64_t t0 = kivo_ui_time_ms();
    redraw(p);
    if (kivo_ui_time_ms() / 12 != t0 / 12) continue;  // the clock moved meanwhile
    const int pos = static_cast<int>((t0 / 12) % 400) - 100;
    EXPECT_EQ(pixel(100 + pos + 50, 601), stored(pal->primary)) << "segment at " << pos;
    checked = true;
  }
  EXPECT_TRUE(checked);
  kivo_widget_free(p);
}

TEST_F(Render, CircularProgressSweepsFromMinusNinety) {
  // 25 percent is a quarter turn. The probes lie 12 px across and 12 px down or up from the
  // centre, a distance of about 16.97, and so on the ring of radius 17. The -45 degree point is at
  // the lower right, so angles here count with y pointing up.
  kivo_widget_t* p = kivo_progress_circular_create(240, 300, 17, 25);
  redraw(p);
  // 90 degrees from -90 pass through -45; the opposite side shows the track.
  EXPECT_EQ(pixel(240 + 12, 300 + 12), stored(pal->primary));
  EXPECT_EQ(pixel(240 - 12, 300 - 12), stored(pal->surface_variant));
  kivo_widget_free(p);

  kivo_widget_t* tiny = kivo_progress_circular_create(240, 300, -2, 50);  // R < 1
  // Disabled on purpose: a circle too small to draw must skip the veil as well as the ring.
  kivo_widget_set_enabled(tiny, 0);
  redraw(tiny);
  EXPECT_EQ(pixel(240, 300), stored(pal->bg));  // nothing at all, no veil either
  kivo_widget_free(tiny);
}

TEST_F(Render, BadgePillDotAndHidden) {
  // The position given is the badge's centre. A positive count draws a pill with the number, 0 a
  // small dot and a negative count nothing.
  kivo_widget_t* b = kivo_badge_create(240, 650);
  kivo_badge_set(b, 7);
  redraw(b);
  // Text width 12 + 12 = 24: the pill spans 228..251, rows 639..660.
  EXPECT_EQ(pixel(229, 650), stored(pal->error));
  EXPECT_EQ(pixel(250, 650), stored(pal->error));
  EXPECT_EQ(pixel(226, 650), stored(pal->bg));
  EXPECT_EQ(pixel(253, 650), stored(pal->bg));
  EXPECT_GT(count(228, 639, 24, 22, pal->on_error), 0);
  kivo_badge_set(b, 0);
  redraw(b);
  EXPECT_EQ(pixel(240, 650), stored(pal->error));
  // Column 247 was inside the pill, so finding the page there shows that the dot is narrower than
  // 7 px to the right of its centre.
  EXPECT_EQ(pixel(247, 650), stored(pal->bg));
  kivo_badge_set(b, -1);
  redraw(b);
  EXPECT_EQ(pixel(240, 650), stored(pal->bg));
  kivo_widget_free(b);
}

TEST_F(Render, DividerIsOnePixelThick) {
  kivo_widget_t* h = kivo_divider_create(16, 700, 100, 0);
  kivo_widget_t* v = kivo_divider_create(300, 660, 30, 1);
  redraw(h);
  // Added without a clear, so both the horizontal and the vertical divider can be checked in one
  // picture.
  kivo_widget_draw(v);
  EXPECT_EQ(pixel(50, 700), stored(pal->outline_variant));
  EXPECT_EQ(pixel(50, 701), stored(pal->bg));
  EXPECT_EQ(pixel(300, 670), stored(pal->outline_variant));
  EXPECT_EQ(pixel(301, 670), stored(pal->bg));
  kivo_widget_opts_t o{};
  o.bg_color = 0xFF0000;
  kivo_widget_set_opts(h, &o);
  kivo_widget_set_enabled(h, 0);
  redraw(h);
  EXPECT_EQ(pixel(50, 700), stored(0xFF0000));  // the option colour, no veil
  kivo_widget_free(h);
  kivo_widget_free(v);
}

TEST_F(Render, UnknownKindsAndNullDrawNothing) {
  kivo_widget_t* b = kivo_btn_create(100, 100, 200, 60, "OK");
  // The kind is forced past the upper end and then below zero, since a dispatch on it has to
  // reject both. The whole button area must stay page colour, all 12000 pixels of it.
  b->kind = KIVO_WIDGET_IMAGE + 1;  // the first kind past the known ones
  redraw(b);
  EXPECT_EQ(count(100, 100, 200, 60, pal->bg), 200 * 60);
  b->kind = -1;
  redraw(b);
  EXPECT_EQ(count(100, 100, 200, 60, pal->bg), 200 * 60);
  kivo_widget_draw(nullptr);
  // The real kind is put back so that the free call sees the widget as it was created.
  b->kind = KIVO_WIDGET_BTN;
  kivo_widget_free(b);
}

}  // namespace

// ---- Labels, images, button labels and icons --------------------------------

namespace {

// The box holding every pixel in (x, y, w, h) that is not bg; w = 0 when none.
kivo_rect_t ink(int x, int y, int w, int h, uint32_t bg) {
  // The box starts inside out, with its left edge past the right one, so the first differing pixel
  // sets all four bounds and an untouched box reveals an empty area. Here bg must already be in
  // stored form, unlike the colour passed to count.
  int x0 = x + w, y0 = y + h, x1 = x - 1, y1 = y - 1;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (pixel(i, j) != bg) {
        x0 = std::min(x0, i);
        x1 = std::max(x1, i);
        y0 = std::min(y0, j);
        y1 = std::max(y1, j);
      }
  // Both bounds are inclusive, hence the + 1: ink in columns 40 to 43 gives a width of 4.
  return x1 < x0 ? kivo_rect_t{0, 0, 0, 0} : kivo_rect_t{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

TEST_F(Render, LabelsAlignTheirTextAndTakeItsColourAndSize) {
  const uint32_t bg = stored(pal->bg);
  kivo_widget_t* l = kivo_label_create(40, 100, 400, 40, "MMMM");
  kivo_label_set_size(l, 20);
  kivo_label_set_color(l, 0xFF0000);
  const int tw = kivo_ui_text_width("MMMM", 20);
  struct Case {
    int align;
    // With a text width of 100, for example, centred text starts at 40 + 150 = 190 and
    // right-aligned text at 440 - 100 = 340. The unknown alignment 99 falls back to the left.
    int left;  // where the text starts
  } const cases[] = {{KIVO_ALIGN_LEFT, 40},
                     {KIVO_ALIGN_CENTER, 40 + (400 - tw) / 2},
                     {KIVO_ALIGN_RIGHT, 440 - tw},
                     {99, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    kivo_label_set_align(l, c.align);
    redraw(l);
    // The scan reaches 20 rows above and below the label, so text that is off centre is still
    // measured in full.
    const kivo_rect_t r = ink(0, 80, 480, 80, bg);
    ASSERT_GT(r.w, 0);
    // These are bounds and not equalities because a glyph need not fill its advance width, so ink
    // may start a little later and end a little earlier.
    EXPECT_GE(r.x, c.left);
    EXPECT_LE(r.x + r.w, c.left + tw);
    EXPECT_EQ(r.y + r.h / 2, 100 + 20);                 // centred on the rectangle's middle row
    EXPECT_GT(count(r.x, r.y, r.w, r.h, 0xFF0000), 0);  // in the label's colour
  }
  kivo_label_set_size(l, 12);  // a smaller size draws smaller glyphs
  redraw(l);
  EXPECT_LT(ink(0, 80, 480, 80, bg).h, kivo_ui_text_height(20));
  EXPECT_STREQ(kivo_label_text(l), "MMMM");
  kivo_widget_free(l);
}

TEST_F(Render, LabelsWrapOntoTheirLinesAndCutWhatStillDoesNotFit) {
  const uint32_t bg = stored(pal->bg);
  const int size = 20, th = kivo_ui_text_height(size);
  const int box_w = kivo_ui_text_width("one two", size) + 4;  // two words a line
  kivo_widget_t* l = kivo_label_create(40, 100, box_w, 3 * th, "one two three four five six");
  kivo_label_set_size(l, size);
  struct Case {
    // Asking for 9 lines still gives 3, because the box is only three text heights high.
    int lines, rows;
  } const cases[] = {{1, 1}, {2, 2}, {3, 3}, {9, 3}};  // rows: at most what the height holds
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    kivo_label_set_lines(l, c.lines);
    redraw(l);
    // n lines are n - 1 line heights and one line of glyphs high.
    const kivo_rect_t r = ink(40, 100, box_w, 3 * th, bg);
    // Rounds up, since glyphs leave some rows of their line blank. With th 20, ink 35 px high
    // gives (35 + 19) / 20 = 2 lines.
    EXPECT_EQ((r.h + th - 1) / th, c.rows);
    EXPECT_EQ(ink(40 + box_w, 80, 200, 3 * th + 40, bg).w, 0) << "drawn past the right edge";
  }
  kivo_widget_free(l);
}

TEST_F(Render, ImagesFitTheirRectangleAndNeverReachPastIt) {
  // Two pixels: red on the left, blue on the right.
  uint8_t px[] = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF};
  kivo_img_t img{2, 1, px};
  const uint32_t red = stored(0xFF0000), blue = stored(0x0000FF), bg = stored(pal->bg);
  struct Probe {
    int x, y;
    uint32_t want;
  };
  // The 2 x 1 image in a 100 px square: contain scales by 50 to 100 x 50, leaving rows above 125
  // and below 174 empty. Cover scales by 100 to 200 x 100 and cuts 50 px from each side, so blue
  // starts at x 150. Natural size centres two pixels at x 149 and 150 in row 149.
  struct Case {
    int fit;
    std::vector<Probe> probes;
  } const cases[] = {
      {KIVO_FIT_STRETCH, {{110, 150, red}, {190, 150, blue}, {120, 100, red}, {180, 199, blue}}},
      {KIVO_FIT_CONTAIN, {{110, 150, red}, {190, 150, blue}, {150, 110, bg}, {150, 190, bg}}},
      {KIVO_FIT_COVER, {{110, 150, red}, {160, 150, blue}, {150, 101, blue}, {199, 198, blue}}},
      {KIVO_FIT_NONE, {{149, 149, red}, {150, 149, blue}, {150, 150, bg}, {148, 149, bg}}},
      {-5, {{149, 149, red}, {150, 149, blue}}},  // unknown: natural size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fit);
    kivo_widget_t* w = kivo_image_create(100, 100, 100, 100, &img, c.fit);
    redraw(w);
    for (const Probe& p : c.probes) EXPECT_EQ(pixel(p.x, p.y), p.want) << p.x << "," << p.y;
    // Scans the whole page, so a stray pixel anywhere outside the rectangle widens the box and
    // fails the checks below.
    const kivo_rect_t r = ink(0, 0, 480, 720, bg);
    EXPECT_GE(r.x, 100);
    EXPECT_GE(r.y, 100);
    EXPECT_LE(r.x + r.w, 200);
    EXPECT_LE(r.y + r.h, 200);
    kivo_widget_free(w);
  }
  // A large image at natural size is cut to the rectangle.
  std::vector<uint8_t> big(300 * 300 * 4, 0xFF);
  kivo_img_t large{300, 300, big.data()};
  kivo_widget_t* w = kivo_image_create(100, 100, 100, 100, &large, KIVO_FIT_NONE);
  redraw(w);
  EXPECT_EQ(ink(0, 0, 480, 720, bg).w, 100);
  // Setting a null image takes the picture away, and the widget then draws nothing at all.
  kivo_image_set(w, nullptr);
  redraw(w);
  EXPECT_EQ(ink(0, 0, 480, 720, bg).w, 0);
  kivo_widget_free(w);
}

TEST_F(Render, ButtonsTakeANewLabelASizeAndAnIcon) {
  const uint32_t fill = stored(pal->primary);
  kivo_widget_t* b = kivo_btn_create(100, 100, 280, 60, "Go");
  redraw(b);
  // Scans the button's inside, 4 px in from each edge, with the fill as background, so what
  // remains is the label. This first box is the baseline for the later comparisons.
  const kivo_rect_t go = ink(104, 104, 272, 52, fill);
  kivo_btn_set_label(b, "Go further");
  redraw(b);
  EXPECT_GT(ink(104, 104, 272, 52, fill).w, go.w);
  // Goes back to the first label so that only the text size differs from the baseline.
  kivo_btn_set_label(b, "Go");
  kivo_btn_set_text_size(b, 12);  // below the built-in font's 2x sizes
  redraw(b);
  EXPECT_LT(ink(104, 104, 272, 52, fill).h, go.h);
  // Size 0 restores the default, which the later width comparisons with the baseline depend on.
  kivo_btn_set_text_size(b, 0);

  // Sixteen pixels of four bytes each, all opaque green, a colour that stands out from the fill
  // and the label.
  uint8_t green[4 * 4 * 4];
  for (int i = 0; i < 16; ++i) {
    green[4 * i] = 0;
    green[4 * i + 1] = 0xFF;
    green[4 * i + 2] = 0;
    green[4 * i + 3] = 0xFF;
  }
  kivo_img_t icon{4, 4, green};
  kivo_btn_set_label(b, "");
  kivo_btn_set_icon(b, &icon);
  redraw(b);
  const kivo_rect_t alone = ink(104, 104, 272, 52, fill);
  // The icon keeps its own width of 4 px and is not scaled up to the button, so it starts at 100 +
  // 138 = 238.
  EXPECT_EQ(alone.w, 4);
  EXPECT_EQ(alone.x, 100 + (280 - 4) / 2);  // centred without a label
  EXPECT_EQ(pixel(alone.x, alone.y), stored(0x00FF00));
  kivo_btn_set_label(b, "Go");
  redraw(b);
  const kivo_rect_t both = ink(104, 104, 272, 52, fill);
  EXPECT_EQ(pixel(both.x + 1, 130), stored(0x00FF00));  // the icon first, then the label
  // Icon and label together must exceed the label by more than 8 px: 4 px for the icon and the
  // rest for a gap between them.
  EXPECT_GT(both.w, go.w + 8);
  // Taking the icon away must also take away its gap, so that the label is exactly as wide as at
  // the start.
  kivo_btn_set_icon(b, nullptr);
  redraw(b);
  EXPECT_EQ(ink(104, 104, 272, 52, fill).w, go.w);
  kivo_widget_free(b);
}
