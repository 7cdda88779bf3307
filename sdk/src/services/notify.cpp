// Notifications: the local registry of this process's notifications and
// its posting rules (at most 4 categories, at most 4 live a category with
// the oldest replaced, one media notification, local expiry). Each post,
// cancel and progress update is forwarded to the launcher through the
// socket client (services/notify_ipc.cpp); without a launcher the registry works
// alone and the post is logged as degraded.
// Calls kivo_notify_ipc_*, kivo_log and kivo_ui_time_ms. Reads no files.
//
// One mutex guards the registry. It is never held across a socket exchange,
// which may take up to its 500 ms deadline: the launcher id is written
// back afterwards, matched by local id.
#include "kivo_ui.h"

#include <pthread.h>

namespace {

constexpr int kSlots = 16;
constexpr int kMaxCats = 4;
constexpr int kPerCat = 4;
constexpr int kMedia = 5;

struct Slot {
  uint32_t id;   // local id, 0 when free
  uint32_t nid;  // launcher id, 0 when not delivered
  int active;
  int category;
  int urgency;
  int timeout_ms;
  uint64_t created;
  int progress;
};

Slot g_slots[kSlots];
int g_cats[kMaxCats];
int g_cat_n = 0;
uint32_t g_next_id = 1;
pthread_mutex_t g_mu = PTHREAD_MUTEX_INITIALIZER;

struct Lock {
  Lock() { pthread_mutex_lock(&g_mu); }
  ~Lock() { pthread_mutex_unlock(&g_mu); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

constexpr const char* kCatNames[] = {"general", "message", "email", "event", "progress", "media"};
constexpr const char* kUrgNames[] = {"low", "normal", "high", "critical"};

int clamp_progress(int p) { return p < -1 ? -1 : p > 100 ? 100 : p; }

void free_slot(Slot& s) {
  s.active = 0;
  s.id = 0;
  s.nid = 0;
}

// Frees every active slot whose positive lifetime has run out. Under g_mu.
void notify_purge_expired() {
  const uint64_t now = kivo_ui_time_ms();
  for (Slot& s : g_slots)
    if (s.active && s.timeout_ms > 0 && now - s.created >= (uint64_t)s.timeout_ms) free_slot(s);
}

bool cat_declared(int c) {
  for (int i = 0; i < g_cat_n; ++i)
    if (g_cats[i] == c) return true;
  return false;
}

Slot* find_active(uint32_t id) {
  for (Slot& s : g_slots)
    if (s.active && s.id == id) return &s;
  return nullptr;
}

uint32_t next_id() {
  const uint32_t id = g_next_id;
  g_next_id = id == 0xFFFFFFFFu ? 1 : id + 1;
  return id;
}

// Hands the request to the launcher, outside the lock; its id or 0.
uint32_t notify_deliver(const kivo_notify_t* n, uint32_t replaces) {
  const uint32_t nid = kivo_notify_ipc_send(n, (int)replaces);
  if (nid != 0)
    kivo_log(KIVO_LOG_INFO, "[notify] delivered nid=%u replaces=%u cat=%s title=%s", nid, replaces,
             kivo_notify_category_str(n->category), n->title);
  else
    kivo_log(KIVO_LOG_INFO, "[notify] degraded (no launcher) cat=%s title=%s",
             kivo_notify_category_str(n->category), n->title);
  return nid;
}

}  // namespace

extern "C" {

int kivo_notify_register_type(int category) {
  if (category < 0 || category > 5) return -1;
  Lock lock;
  if (cat_declared(category) || g_cat_n >= kMaxCats) return -1;
  g_cats[g_cat_n++] = category;
  return 0;
}

uint32_t kivo_notify_send(const kivo_notify_t* n) {
  if (!n || n->category < 0 || n->category > 5 || !n->title) return 0;
  uint32_t id = 0, replaces = 0;
  {
    Lock lock;
    notify_purge_expired();
    if (!cat_declared(n->category)) {
      if (g_cat_n >= kMaxCats) return 0;
      g_cats[g_cat_n++] = n->category;
    }
    Slot* slot = nullptr;
    if (n->category == kMedia) {
      for (Slot& s : g_slots)
        if (s.active && s.category == kMedia) {
          slot = &s;
          replaces = s.nid;
          break;
        }
    } else {
      int count = 0;
      Slot* oldest = nullptr;
      for (Slot& s : g_slots) {
        if (!s.active || s.category != n->category) continue;
        ++count;
        if (!oldest || s.created < oldest->created) oldest = &s;
      }
      if (count >= kPerCat) {
        replaces = oldest->nid;
        free_slot(*oldest);
      }
    }
    if (!slot)
      for (Slot& s : g_slots)
        if (!s.active) {
          slot = &s;
          break;
        }
    if (!slot) return 0;
    id = next_id();
    slot->id = id;
    slot->nid = 0;
    slot->active = 1;
    slot->category = n->category;
    slot->urgency = n->urgency >= 0 && n->urgency <= 3 ? n->urgency : 1;
    slot->timeout_ms = n->timeout_ms;
    slot->created = kivo_ui_time_ms();
    slot->progress = clamp_progress(n->progress);
  }
  const uint32_t nid = notify_deliver(n, replaces);
  if (nid != 0) {
    Lock lock;
    if (Slot* s = find_active(id)) s->nid = nid;
  }
  return id;
}

int kivo_notify_cancel(uint32_t id) {
  if (id == 0) return 0;
  uint32_t nid = 0;
  {
    Lock lock;
    notify_purge_expired();
    Slot* s = find_active(id);
    if (!s) return 0;
    nid = s->nid;
    free_slot(*s);
  }
  if (nid != 0) kivo_notify_ipc_dismiss((int)nid);
  return 1;
}

int kivo_notify_update_progress(uint32_t id, int percent) {
  if (id == 0) return 0;
  const int p = percent < 0 ? -1 : percent > 100 ? 100 : percent;
  uint32_t nid = 0;
  {
    Lock lock;
    notify_purge_expired();
    Slot* s = find_active(id);
    if (!s) return 0;
    s->progress = p;
    nid = s->nid;
  }
  if (nid != 0) kivo_notify_ipc_update_progress((int)nid, p);
  return 1;
}

int kivo_notify_active_count(void) {
  Lock lock;
  notify_purge_expired();
  int n = 0;
  for (const Slot& s : g_slots) n += s.active ? 1 : 0;
  return n;
}

int kivo_notify_count_in_type(int category) {
  Lock lock;
  notify_purge_expired();
  int n = 0;
  for (const Slot& s : g_slots) n += s.active && s.category == category ? 1 : 0;
  return n;
}

int kivo_notify_has_active(void) { return kivo_notify_active_count() > 0 ? 1 : 0; }

const char* kivo_notify_category_str(int category) {
  return category >= 0 && category <= 5 ? kCatNames[category] : "general";
}

const char* kivo_notify_urgency_str(int urgency) {
  return urgency >= 0 && urgency <= 3 ? kUrgNames[urgency] : "normal";
}

}  // extern "C"
