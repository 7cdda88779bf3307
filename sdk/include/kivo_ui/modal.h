/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_MODAL_H
#define KIVO_UI_MODAL_H

/* Modal UI: on-screen keyboard, dialogs and bottom sheets --------------------
 * Each runs a nested loop on the UI thread that pops the shared input queue
 * until the user answers, and puts back the pixels it covered when it ends.
 * The keyboard also has a non-blocking form driven by kivo_ui_run. UI thread
 * only; none of them is re-entrant. */

#define KIVO_TEXT_INPUT_MAX 256   /* size of every text buffer of the keyboard */
#define KIVO_KB_LETTERS 0         /* kb_mode: letter layout */
#define KIVO_KB_SYMBOLS 1         /* kb_mode: digits and symbols (any non-zero) */
#define KIVO_IME_TOP 420          /* first screen row the keyboard covers */

/* A request for the keyboard; copied whole when an entry opens. */
struct kivo_text_input {
  int kb_mode;                      /* KIVO_KB_LETTERS, or non-zero for symbols */
  char text[KIVO_TEXT_INPUT_MAX];   /* initial text; the final text on commit */
  int max_len;                      /* max_len - 1 characters; <= 0 means 255; above 256 acts as 256 */
  void (*on_change)(const char *text, void *user); /* after every edit; may be null */
  void *user;                       /* passed to on_change */
};

/* Blocking keyboard: runs until OK (1, req->text then holds the text) or
 * cancel (0, req->text unchanged). Null: returns 0 at once. */
int kivo_ui_text_input(kivo_text_input_t *req);
/* Opens an entry without drawing; kivo_ui_run then draws it and feeds it
 * taps, and the caller ends it with kivo_ime_close. Null: no-op. Opening
 * over an open entry replaces it without restoring its pixels. */
void kivo_ui_text_input_async(kivo_text_input_t *req);
/* 1 while an entry is open and not finished, else 0. */
int kivo_ime_active(void);
/* Draws the keyboard into the back buffer when an entry is open (finished or
 * not); the caller flushes. No entry: no-op. */
void kivo_ime_draw(void);
/* Offers a tap to the keyboard: 0 when no unfinished entry is open (not
 * consumed), else 1 (a tap above row 420 cancels, a key is applied). */
int kivo_ime_handle_tap(int x, int y);
/* The text being edited (empty when no entry was ever opened). */
const char *kivo_ime_text(void);
/* Closes the open entry, copying the text into the request when commit is
 * non-zero, and restores the covered pixels. No entry: no-op. */
void kivo_ime_close(int commit);

#define KIVO_MODAL_MAX_ITEMS 32   /* rows of a dialog or sheet */
#define KIVO_MODAL_TITLE_LEN 96
#define KIVO_MODAL_ITEM_LEN 64

#define KIVO_DIALOG_CONFIRM 0     /* message lines with CANCEL and OK */
#define KIVO_DIALOG_LIST 1        /* single choice */
#define KIVO_DIALOG_INPUT 2       /* text through the keyboard */

/* A dialog; any kind other than LIST and INPUT behaves as CONFIRM. */
struct kivo_dialog {
  int kind;
  char title[KIVO_MODAL_TITLE_LEN];
  char items[KIVO_MODAL_MAX_ITEMS][KIVO_MODAL_ITEM_LEN]; /* rows or message lines */
  int count;                        /* 0..32 */
  int selected;                     /* highlighted row of a list; -1 none */
  int result;                       /* outcome of the last show */
  int closed;                       /* ends the running show */
  kivo_text_input_t ime;            /* request of an input dialog */
  int has_ime;                      /* 1 when the caller attached a record */
  kivo_text_input_t *ime_src;       /* the caller's record; receives the text */
};

/* A zeroed dialog of the kind with the title (null allowed), selected -1.
 * Null when out of memory. */
kivo_dialog_t *kivo_dialog_create(int kind, const char *title);
/* Replaces the items by the non-null texts among the first n (at most 32),
 * each cut to 63 characters, and sets selected unchecked. Null d: no-op. */
void kivo_dialog_set_items(kivo_dialog_t *d, const char *const *items, int n, int selected);
/* Attaches the caller's text record to an input dialog (copied; the text
 * comes back into req). Null d or req: no-op. */
void kivo_dialog_set_ime(kivo_dialog_t *d, kivo_text_input_t *req);
/* Shows the dialog and blocks until it is answered or dismissed, then puts
 * the screen back. Null: no-op. */
void kivo_dialog_show(kivo_dialog_t *d);
/* The result of the last show; 0 for null. */
int kivo_dialog_result(const kivo_dialog_t *d);
/* Shows a confirm dialog: 1 for OK, else 0. 0 without showing for null or
 * a dialog of another kind. */
int kivo_dialog_confirm(kivo_dialog_t *d);
/* Makes a running show return at its next check (result unchanged). Null: no-op. */
void kivo_dialog_close(kivo_dialog_t *d);
/* Releases the record. Null: no-op. */
void kivo_dialog_free(kivo_dialog_t *d);

/* A bottom sheet: a panel of rows rising from the bottom edge. */
struct kivo_sheet {
  char title[KIVO_MODAL_TITLE_LEN];
  char items[KIVO_MODAL_MAX_ITEMS][KIVO_MODAL_ITEM_LEN];
  int count;                        /* 0..32 */
  int height;                       /* requested panel height; 0 = automatic */
  int result;                       /* chosen row, -1 when dismissed */
  int done;                         /* ends the open */
};

/* A zeroed sheet with the title (null allowed) and requested height
 * (negative becomes 0). Null when out of memory. */
kivo_sheet_t *kivo_sheet_create(const char *title, int height);
/* Adds a row (null text: empty row); its index, or -1 for null s or when
 * 32 rows exist. */
int kivo_sheet_add_item(kivo_sheet_t *s, const char *text);
/* Shows the sheet and blocks: the chosen row, -1 when dismissed or s is null. */
int kivo_sheet_open(kivo_sheet_t *s);
/* Releases the record. Null: no-op. */
void kivo_sheet_free(kivo_sheet_t *s);

#endif
