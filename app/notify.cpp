// Notification test buttons of the hello app: six presets sent through the
// notification service, and the cancel of the last one sent. Every action is
// echoed to the log so it can be read back without a launcher.
// Calls: notifications, logging.
#include "hello.h"

#include <cstdint>

namespace {

struct preset {
  const char* label;
  int category;
  int urgency;
  const char* title;
  const char* body;
  int timeout_ms;
  const char* target;
  int progress;
};

constexpr preset kPresets[6] = {
    {"INFO", KIVO_NOTIFY_GENERAL, KIVO_URGENCY_NORMAL, "测试-普通通知", "普通 INFO 通知，timeout=5000ms",
     5000, nullptr, -1},
    {"MEDIA", KIVO_NOTIFY_MEDIA, KIVO_URGENCY_LOW, "测试-媒体通知",
     "媒体单例，正在播放，timeout=-1 常驻", -1, nullptr, -1},
    {"HIGH", KIVO_NOTIFY_GENERAL, KIVO_URGENCY_HIGH, "测试-紧急度HIGH", "高紧急度：顶部横幅+提示音",
     3000, nullptr, -1},
    {"PROG", KIVO_NOTIFY_PROGRESS, KIVO_URGENCY_NORMAL, "测试-进度通知", "下载进度 40%", 8000, nullptr,
     40},
    {"ONGO", KIVO_NOTIFY_GENERAL, KIVO_URGENCY_NORMAL, "测试-常驻通知",
     "常驻不自动过期（timeout=-1），需手动取消", -1, nullptr, -1},
    {"TGT", KIVO_NOTIFY_MESSAGE, KIVO_URGENCY_NORMAL, "测试-跳转Activity",
     "点击跳转 target_activity=main", 6000, "main", -1},
};

uint32_t g_last_notif = 0;

}  // namespace

void notif_send(int i) {
  if (i < 0 || i > 5) return;
  kivo_notify_t n{};
  n.urgency = KIVO_URGENCY_NORMAL;
  n.progress = -1;
  n.timeout_ms = 0;
  const char* label = "?";

  const preset& p = kPresets[i];
  label = p.label;
  n.category = p.category;
  n.urgency = p.urgency;
  n.title = p.title;
  n.body = p.body;
  n.timeout_ms = p.timeout_ms;
  n.target = p.target;
  n.progress = p.progress;

  g_last_notif = kivo_notify_send(&n);
  kivo_log(KIVO_LOG_INFO, "notify btn=%s id=%u cat=%s urg=%s tmo=%d prog=%d target=%s title=%s", label,
           static_cast<unsigned>(g_last_notif), kivo_notify_category_str(n.category),
           kivo_notify_urgency_str(n.urgency), n.timeout_ms, n.progress, n.target ? n.target : "-",
           n.title ? n.title : "-");
}

void notif_cancel(void) {
  int result = kivo_notify_cancel(g_last_notif);
  kivo_log(KIVO_LOG_INFO, "notify cancel id=%u result=%d", static_cast<unsigned>(g_last_notif), result);
  g_last_notif = 0;
}
