/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_SYS_H
#define KIVO_UI_SYS_H

/* Status bar and system information ----------------------------------------------
 * The top 28 rows belong to the status bar. In application mode (the default)
 * this process never paints them and only writes the wanted bar mode to
 * /tmp/kivoapp_sbar for the system shell; in system mode it paints the bar
 * itself. Battery, Wi-Fi and Bluetooth come from sysfs, volume and
 * brightness from /usr/data/kivo/settings.conf. UI thread only. */

/* System information: nine 32-bit fields in this order. */
struct kivo_sys_info {
  int32_t battery_pct;    /* 0..100, -1 without a reading */
  int32_t charging;       /* 1 when charging or full */
  int32_t wifi_on;        /* 1 when the interface is up */
  int32_t wifi_connected; /* 1 when associated */
  int32_t wifi_rssi;      /* dBm, -1000 without a reading */
  int32_t bt_present;     /* 1 when an adapter exists */
  int32_t bt_powered;     /* 1 when the adapter is up */
  int32_t volume;         /* percent 0..100 */
  int32_t brightness;     /* percent 0..100 */
};

/* Resets the record and the bar state, then refreshes; returns 0. */
int kivo_ui_sys_init(void);
/* Re-reads every field from its source (Bluetooth at most every 30 s). */
void kivo_ui_sys_refresh(void);
/* The current system information (read-only for callers); never null. */
const kivo_sys_info_t *kivo_ui_sys_get(void);
/* Takes the fields of info (brightness clamped to 0..100); null: no-op. */
void kivo_ui_sys_feed(const kivo_sys_info_t *info);
/* System mode (non-zero): this process paints the status bar itself. */
void kivo_ui_sys_set_system_mode(int on);
/* 1 in system mode, else 0. */
int kivo_ui_sys_render_enabled(void);
/* The pull-down action from the status bar (logs only). */
void kivo_ui_sys_notif_pull(void);

/* Stores whether a status bar is wanted (non-zero on); writes the mode file. */
void kivo_ui_set_statusbar(int on);
/* Stores fullscreen (non-zero on); writes the mode file. */
void kivo_ui_set_fullscreen(int on);
/* 1 when the bar is wanted and fullscreen is off. */
int kivo_ui_statusbar_visible(void);
/* 1 when the bar is wanted and either collapsed or not fullscreen. */
int kivo_ui_sys_statusbar_active(void);
/* Top of the usable area: 0 when the bar is inactive, 4 collapsed, else 28. */
int kivo_ui_statusbar_height(void);
/* Same as kivo_ui_statusbar_height. */
int kivo_ui_sys_statusbar_height(void);
/* The repaint flag, cleared by the call. */
int kivo_ui_sys_statusbar_force(void);
/* Writes the one-byte mode file ('1' collapsed, '2' fullscreen, '0');
 * nothing in system mode, failures ignored. */
void kivo_ui_sbar_write_mode(void);
/* Paints the bar shifted up by off rows (clamped to 0..28); only in system
 * mode with an active bar. */
void kivo_ui_sys_statusbar_render_off(int off);
/* kivo_ui_sys_statusbar_render_off(0). */
void kivo_ui_sys_statusbar_render(void);

/* The integer value of key in a settings-format file; def when path or key
 * is null, the file cannot be opened or the key is absent. */
int kivo_ui_vol_read(const char *path, const char *key, int def);
/* vol clamped to 0..100, capped at max (negative max taken as 0). */
int kivo_ui_vol_clamp(int vol, int max);

/* Status-bar collapse and edge-swipe hint ------------------------------------
 * Collapsed, the bar shrinks to a 4-row strip; the change can slide over a
 * set time. The hint is a 5-px bar under the status bar showing how far a
 * back drag from the left edge has come. */

/* Requests collapse (non-zero) or expansion (0); the same state: no-op. */
void kivo_ui_statusbar_set_collapsed(int collapsed);
/* 1 when collapse is requested. */
int kivo_ui_statusbar_collapsed(void);
/* Current collapse offset in rows, 0..28. */
int kivo_ui_statusbar_collapse_offset(void);
/* 1 while the offset is moving toward its target. */
int kivo_ui_statusbar_animating(void);
/* Animation time in ms (negative taken as 0: the offset jumps). */
void kivo_ui_statusbar_animate(int ms);
/* Height of the top band where a downward swipe is a notification pull. */
int kivo_ui_statusbar_hotzone(void);
/* x > 0: shows the hint from column 0 up to x (cut to the width); x <= 0
 * removes it, restoring the pixels under it. Nothing before kivo_ui_init. */
void kivo_ui_swipe_hint(int x);

#endif
