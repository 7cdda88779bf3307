/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_TYPES_H
#define KIVO_UI_TYPES_H

/* Shared value types ------------------------------------------------------
 * Colours are 0xRRGGBB in a uint32_t; bits 24-31 are ignored. Rectangles
 * include their left and top edges and exclude the right and bottom ones. */

typedef struct kivo_rect {
  int32_t x, y, w, h;
} kivo_rect_t;

/* Requested surface size for kivo_ui_init; a value outside 1..4096 requests
 * nothing for that dimension. */
typedef struct kivo_ui_size {
  int32_t width;
  int32_t height;
} kivo_ui_size_t;

/* Records defined by their module's section below; declared here so that any
 * section may take pointers to them. */
typedef struct kivo_palette kivo_palette_t;           /* theme */
typedef struct kivo_widget kivo_widget_t;             /* widgets */
typedef struct kivo_widget_opts kivo_widget_opts_t;   /* widgets */
typedef struct kivo_listview_row kivo_listview_row_t; /* lists */
typedef struct kivo_view kivo_view_t;                 /* views */
typedef struct kivo_view_cbs kivo_view_cbs_t;         /* views */
typedef struct kivo_input_event kivo_input_event_t;   /* input */
typedef struct kivo_ui_callbacks kivo_ui_callbacks_t; /* run loop */
typedef struct kivo_text_input kivo_text_input_t;     /* keyboard */
typedef struct kivo_dialog kivo_dialog_t;             /* dialogs */
typedef struct kivo_sheet kivo_sheet_t;               /* bottom sheets */
typedef struct kivo_sys_info kivo_sys_info_t;         /* status bar */
typedef struct kivo_notify kivo_notify_t;             /* notifications */
typedef struct kivo_img kivo_img_t;                   /* images */
typedef struct kivo_font_class kivo_font_class_t;     /* font engine */

#endif
