/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_ACTIVITY_H
#define KIVO_UI_ACTIVITY_H

/* Activity stack ------------------------------------------------------------
 * The top id is the active activity: widgets record it as their owner, and
 * only the active activity's widgets are drawn and hit. Holds 32 ids; it
 * outlives kivo_ui_init/kivo_ui_shutdown. UI thread only. */

/* Pushes id on top; dropped silently when 32 ids are held. */
void kivo_ui_activity_push(int id);
/* Drops the top id; no-op on an empty stack. */
void kivo_ui_activity_pop(void);
/* The top id, 0 when the stack is empty. */
int kivo_ui_activity_active(void);

#endif
