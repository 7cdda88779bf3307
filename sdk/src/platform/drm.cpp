// DRM/KMS through libdrm: the card opened without following links, its
// first connected connector, that connector's preferred mode and a CRTC
// that can drive it, two dumb buffers of that mode (XRGB8888) mapped, and
// page flips with events read from the card's descriptor under a deadline.
// The CRTC's previous set-up is put back at close.
// Calls nothing else in the SDK. Opens /dev/dri/card0.
#include "platform/drm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if KIVO_HAVE_DRM
#include <drm_fourcc.h>
#include <xf86drm.h>
#include <xf86drmMode.h>
#endif

namespace kivo::platform {
namespace {

#if KIVO_HAVE_DRM

struct dumb {
  uint32_t handle = 0, fb_id = 0;
  uint8_t* map = nullptr;
  size_t size = 0;
};

int g_fd = -1;
uint32_t g_crtc = 0, g_connector = 0;
drmModeModeInfo g_mode{};
drmModeCrtc* g_saved = nullptr;
dumb g_buf[2];
bool g_flip_pending = false;

void free_dumb(dumb& b) {
  if (b.map) munmap(b.map, b.size);
  if (b.fb_id) drmModeRmFB(g_fd, b.fb_id);
  if (b.handle) {
    drm_mode_destroy_dumb d{};
    d.handle = b.handle;
    drmIoctl(g_fd, DRM_IOCTL_MODE_DESTROY_DUMB, &d);
  }
  b = dumb{};
}

bool make_dumb(dumb& b, int w, int h, int* pitch) {
  drm_mode_create_dumb c{};
  c.width = static_cast<uint32_t>(w);
  c.height = static_cast<uint32_t>(h);
  c.bpp = 32;
  if (drmIoctl(g_fd, DRM_IOCTL_MODE_CREATE_DUMB, &c) != 0) return false;
  b.handle = c.handle;
  b.size = c.size;
  *pitch = static_cast<int>(c.pitch);
  const uint32_t handles[4] = {c.handle}, pitches[4] = {c.pitch}, offsets[4] = {0};
  if (drmModeAddFB2(g_fd, c.width, c.height, DRM_FORMAT_XRGB8888, handles, pitches, offsets, &b.fb_id,
                    0) != 0)
    return false;
  drm_mode_map_dumb m{};
  m.handle = c.handle;
  if (drmIoctl(g_fd, DRM_IOCTL_MODE_MAP_DUMB, &m) != 0) return false;
  void* p = mmap(nullptr, b.size, PROT_READ | PROT_WRITE, MAP_SHARED, g_fd,
                 static_cast<off_t>(m.offset));
  if (p == MAP_FAILED) return false;
  b.map = static_cast<uint8_t*>(p);
  std::memset(b.map, 0, b.size);
  return true;
}

// A CRTC the connector's encoders can drive, the current one first.
uint32_t pick_crtc(drmModeRes* res, drmModeConnector* conn) {
  if (conn->encoder_id) {
    if (drmModeEncoder* e = drmModeGetEncoder(g_fd, conn->encoder_id)) {
      const uint32_t crtc = e->crtc_id;
      drmModeFreeEncoder(e);
      if (crtc) return crtc;
    }
  }
  for (int i = 0; i < conn->count_encoders; ++i) {
    drmModeEncoder* e = drmModeGetEncoder(g_fd, conn->encoders[i]);
    if (!e) continue;
    for (int c = 0; c < res->count_crtcs; ++c)
      if (e->possible_crtcs & (1u << c)) {
        const uint32_t crtc = res->crtcs[c];
        drmModeFreeEncoder(e);
        return crtc;
      }
    drmModeFreeEncoder(e);
  }
  return 0;
}

void dev_close() {
  if (g_fd < 0) return;
  if (g_flip_pending) {
    // A flip still queued must land before its buffer goes.
    pollfd p{g_fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      drmEventContext ev{};
      ev.version = 2;
      drmHandleEvent(g_fd, &ev);
    }
    g_flip_pending = false;
  }
  if (g_saved) {
    drmModeSetCrtc(g_fd, g_saved->crtc_id, g_saved->buffer_id, g_saved->x, g_saved->y, &g_connector, 1,
                   &g_saved->mode);
    drmModeFreeCrtc(g_saved);
    g_saved = nullptr;
  }
  for (dumb& b : g_buf) free_dumb(b);
  drmDropMaster(g_fd);
  ::close(g_fd);
  g_fd = -1;
}

bool fail(char* why, size_t size, const char* what) {
  std::snprintf(why, size, "%s%s%s", what, errno ? ": " : "", errno ? std::strerror(errno) : "");
  dev_close();
  return false;
}

bool dev_open(const char* path, drm_screen* out, uint8_t* bufs[2], char* why, size_t why_size) {
  dev_close();
  errno = 0;
  g_fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (g_fd < 0) return fail(why, why_size, "cannot open");
  struct stat st;
  if (fstat(g_fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    errno = 0;
    return fail(why, why_size, "not a device");
  }
  // Flip events are read after poll(); the descriptor itself may block.
  fcntl(g_fd, F_SETFL, fcntl(g_fd, F_GETFL) & ~O_NONBLOCK);
  uint64_t dumb_ok = 0;
  if (drmGetCap(g_fd, DRM_CAP_DUMB_BUFFER, &dumb_ok) != 0 || !dumb_ok)
    return fail(why, why_size, "no dumb buffers");
  drmModeRes* res = drmModeGetResources(g_fd);
  if (!res) return fail(why, why_size, "no mode-setting resources");
  drmModeConnector* conn = nullptr;
  for (int i = 0; i < res->count_connectors && !conn; ++i) {
    drmModeConnector* c = drmModeGetConnector(g_fd, res->connectors[i]);
    if (c && c->connection == DRM_MODE_CONNECTED && c->count_modes > 0)
      conn = c;
    else if (c)
      drmModeFreeConnector(c);
  }
  if (!conn) {
    drmModeFreeResources(res);
    errno = 0;
    return fail(why, why_size, "no connected connector");
  }
  g_mode = conn->modes[0];
  for (int i = 0; i < conn->count_modes; ++i)
    if (conn->modes[i].type & DRM_MODE_TYPE_PREFERRED) {
      g_mode = conn->modes[i];
      break;
    }
  g_connector = conn->connector_id;
  g_crtc = pick_crtc(res, conn);
  drmModeFreeConnector(conn);
  drmModeFreeResources(res);
  if (!g_crtc) {
    errno = 0;
    return fail(why, why_size, "no CRTC for the connector");
  }
  g_saved = drmModeGetCrtc(g_fd, g_crtc);
  int pitch = 0;
  for (dumb& b : g_buf)
    if (!make_dumb(b, g_mode.hdisplay, g_mode.vdisplay, &pitch))
      return fail(why, why_size, "cannot make the buffers");
  if (drmModeSetCrtc(g_fd, g_crtc, g_buf[0].fb_id, 0, 0, &g_connector, 1, &g_mode) != 0)
    return fail(why, why_size, "cannot set the mode");
  out->width = g_mode.hdisplay;
  out->height = g_mode.vdisplay;
  out->pitch = pitch;
  bufs[0] = g_buf[0].map;
  bufs[1] = g_buf[1].map;
  return true;
}

int dev_flip(int i) {
  if (g_fd < 0 || i < 0 || i > 1) {
    errno = EBADF;
    return -1;
  }
  if (drmModePageFlip(g_fd, g_crtc, g_buf[i].fb_id, DRM_MODE_PAGE_FLIP_EVENT, nullptr) != 0) return -1;
  g_flip_pending = true;
  return 0;
}

void on_flip(int, unsigned, unsigned, unsigned, void*) { g_flip_pending = false; }

int dev_wait_flip(int ms) {
  if (!g_flip_pending) return 1;
  pollfd p{g_fd, POLLIN, 0};
  const int r = poll(&p, 1, ms);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  drmEventContext ev{};
  ev.version = 2;
  ev.page_flip_handler = on_flip;
  if (drmHandleEvent(g_fd, &ev) != 0) return -1;
  return g_flip_pending ? 0 : 1;
}

int dev_acquire() {
  if (g_fd < 0 || drmSetMaster(g_fd) != 0) return -1;
  // A flip queued before the card went away has landed or never will: its
  // event (if any) is read now, and buffer 0 is shown from here.
  pollfd p{g_fd, POLLIN, 0};
  if (g_flip_pending && poll(&p, 1, 0) > 0) {
    drmEventContext ev{};
    ev.version = 2;
    drmHandleEvent(g_fd, &ev);
  }
  g_flip_pending = false;
  // The mode may have been changed meanwhile: set it again.
  return drmModeSetCrtc(g_fd, g_crtc, g_buf[0].fb_id, 0, 0, &g_connector, 1, &g_mode) == 0 ? 0 : -1;
}

// A plain ioctl on the descriptor: safe in a signal handler.
void dev_release() {
  if (g_fd >= 0) drmDropMaster(g_fd);
}

#else

bool dev_open(const char*, drm_screen*, uint8_t**, char* why, size_t why_size) {
  std::snprintf(why, why_size, "the SDK was built without libdrm");
  return false;
}
int dev_flip(int) { return -1; }
int dev_wait_flip(int) { return -1; }
int dev_acquire() { return -1; }
void dev_close() {}
void dev_release() {}

#endif

constexpr drm_ops kDevice{dev_open, dev_flip, dev_wait_flip, dev_acquire, dev_close, dev_release};

}  // namespace

const drm_ops& drm_device_ops() { return kDevice; }

}  // namespace kivo::platform
