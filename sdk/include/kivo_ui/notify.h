/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_NOTIFY_H
#define KIVO_UI_NOTIFY_H

/* Notifications ---------------------------------------------------------------
 * Local registry of this process's notifications (16 slots, at most 4
 * categories, at most 4 live per category with the oldest replaced, one media
 * notification), each forwarded to the launcher over its socket. Without a
 * launcher the registry still works ("degraded": nothing is shown). Any
 * thread may call. */

/* Categories and urgencies, as carried in kivo_notify_t. */
enum {
  KIVO_NOTIFY_GENERAL = 0,
  KIVO_NOTIFY_MESSAGE = 1,
  KIVO_NOTIFY_EMAIL = 2,
  KIVO_NOTIFY_EVENT = 3,
  KIVO_NOTIFY_PROGRESS = 4,
  KIVO_NOTIFY_MEDIA = 5
};
enum {
  KIVO_URGENCY_LOW = 0,
  KIVO_URGENCY_NORMAL = 1,
  KIVO_URGENCY_HIGH = 2,
  KIVO_URGENCY_CRITICAL = 3
};

/* A notification request, filled by the application. */
struct kivo_notify {
  int category;       /* 0..5 as above */
  int urgency;        /* 0..3; any other value counts as 1 */
  const char *title;  /* required */
  const char *body;   /* may be null */
  const char *extra;  /* may be null; passed to the launcher unchanged */
  int timeout_ms;     /* > 0: expires after that many ms; <= 0 never;
                         exactly -1 also marks it persistent */
  const char *target; /* may be null; activity opened when tapped */
  int progress;       /* -1 none, else 0..100 (clamped) */
};

/* Declares a category: 0 when newly declared, -1 outside 0..5, already
 * declared, or 4 declared. */
int kivo_notify_register_type(int category);
/* Posts n: the local id (non-zero), also when no launcher shows it; 0 when n
 * is null, the category is bad or a fifth one, the title is null or no slot
 * is free. */
uint32_t kivo_notify_send(const kivo_notify_t *n);
/* Removes an active notification and tells the launcher: 1 when it existed,
 * else 0 (id 0: 0). */
int kivo_notify_cancel(uint32_t id);
/* Records percent (below 0: -1, above 100: 100) and tells the launcher: 1
 * when the notification is active, else 0 (id 0: 0). */
int kivo_notify_update_progress(uint32_t id, int percent);
/* Active notifications. */
int kivo_notify_active_count(void);
/* Active notifications of one category (0 for a bad category). */
int kivo_notify_count_in_type(int category);
/* 1 when any notification is active, else 0. */
int kivo_notify_has_active(void);
/* "general" "message" "email" "event" "progress" "media"; "general" for
 * any other value. */
const char *kivo_notify_category_str(int category);
/* "low" "normal" "high" "critical"; "normal" for any other value. */
const char *kivo_notify_urgency_str(int urgency);

/* Launcher socket client ------------------------------------------------------
 * One connection per request to KIVO_IPC_SOCK (else
 * "/usr/data/kivo_ipc.sock"); replies are awaited at most 500 ms. Never call
 * with a lock held. */

/* The application id sent with every notification: KIVO_LOG_APP (31
 * characters) or "app". */
const char *kivo_notify_ipc_app_id(void);
/* Asks the launcher to show n, replacing its notification `replaces` (0
 * none): the launcher's id, 0 on any failure or a null n. */
unsigned kivo_notify_ipc_send(const kivo_notify_t *n, int replaces);
/* Asks the launcher to remove notification nid; nid 0: nothing sent. */
void kivo_notify_ipc_dismiss(int nid);
/* Sends a progress update (clamped to -1..100) for nid; nid 0: nothing sent. */
void kivo_notify_ipc_update_progress(int nid, int percent);

#endif
