// Font engine, TrueType: faces opened from TrueType, OpenType and TTC files
// and rasterised by FreeType on demand, and the one glyph cache they share.
// A face reads its file through the descriptor opened here (no link
// followed, no blocking, a regular file), a piece at a time, so the font is
// never held whole in memory (nor mapped: a file cut short under a mapping
// would fault); a few 4 KiB blocks kept per face serve FreeType's many small
// reads of one glyph with one system call, and the metrics tables, read for
// every glyph at random places, are held whole. The cache is bounded in bytes (glyph records
// and their coverage); the least recently used glyphs go first. A cached
// glyph is found by one hash probe and moved to the front of the list, with
// no allocation; a character a face lacks is cached too, so falling through
// a face costs no FreeType call the second time.
// Calls: FreeType.
// Reads: the font files it is handed.
//
// Sections: State; The cache; Faces.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cstdlib>
#include <cstring>

#include "kivo_font_internal.h"

namespace kivo::font {

// The file blocks a face keeps: FreeType reads a glyph a few bytes at a time.
constexpr int kBlocks = 8;
constexpr unsigned kBlockBytes = 4096;

struct ttf {
  int fd;
  FT_StreamRec stream;
  uint8_t block[kBlocks][kBlockBytes];
  unsigned long block_no[kBlocks];  // which block of the file, or ULONG_MAX
  unsigned block_len[kBlocks];      // bytes held (less at the file's end)
  uint32_t block_used[kBlocks];     // last use, for replacing the oldest
  uint32_t clock;
  struct {
    unsigned long off, len;
    uint8_t* data;  // null when not held
  } held[2];        // the horizontal and vertical metrics tables
  FT_Face face;
  uint32_t id;  // distinguishes its glyphs in the cache
  int px;       // the pixel size set on the face, 0 for none yet
  bool kerning;
};

namespace {

// ---- state ---------------------------------------------------------------------

FT_Library g_lib = nullptr;
uint32_t g_next_id = 1;

struct slab;

struct entry {
  uint64_t key;
  entry* hnext;  // bucket chain
  entry* prev;   // towards the most recently used
  entry* next;   // towards the least recently used
  slab* home;    // the slab holding it, null for one of its own
  size_t bytes;  // what it was given (its own block's size)
  cached_glyph g;
};

// Glyph records are kept in slabs of equal-size slots, a slab per 64-byte
// size class, so that glyphs of one size replacing those of another (a
// screen of text at 20 px, then at 28) reuse whole slabs instead of leaving
// the heap riddled with holes that fit neither. A record larger than half a
// slab gets a block of its own. The cache's bytes are its slabs' and those
// blocks', so the bound covers what is really taken.
constexpr size_t kSlabBytes = 8192;
constexpr size_t kClassStep = 64;
constexpr int kClasses = 64;  // slots of 64 .. 4096 bytes

struct slab {
  slab* prev;  // among its class's slabs with a free slot
  slab* next;
  void* free;  // its free slots, a list through their first word
  uint16_t cls, used, slots;
  bool listed;
};
constexpr size_t kSlabHead = (sizeof(slab) + 15) / 16 * 16;

slab* g_partial[kClasses];  // per class, the slabs with a free slot

entry** g_buckets = nullptr;
size_t g_nbuckets = 0;  // a power of two, or 0 before the first glyph
size_t g_count = 0;
size_t g_bytes = 0;
uint32_t g_evictions = 0;
size_t g_limit = kDefaultCacheBytes;
entry* g_head = nullptr;  // most recently used
entry* g_tail = nullptr;

constexpr size_t kMaxFontBytes = 64u << 20;

// ---- the cache -------------------------------------------------------------------

uint64_t make_key(uint32_t id, uint32_t cp, int px) {
  return ((uint64_t)id << 32) | ((uint64_t)(uint32_t)px << 21) | cp;
}

size_t bucket_of(uint64_t key) {
  return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 32) & (g_nbuckets - 1);
}

void unlist(slab* s) {
  if (!s->listed) return;
  if (s->prev)
    s->prev->next = s->next;
  else
    g_partial[s->cls] = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
  s->listed = false;
}

void list(slab* s) {
  if (s->listed) return;
  s->prev = nullptr;
  s->next = g_partial[s->cls];
  if (s->next) s->next->prev = s;
  g_partial[s->cls] = s;
  s->listed = true;
}

// A block of at least n bytes for a record, counted in g_bytes; null when
// out of memory.
entry* record_alloc(size_t n) {
  const size_t cls = (n + kClassStep - 1) / kClassStep - 1;
  if (cls >= (size_t)kClasses) {
    entry* e = static_cast<entry*>(std::malloc(n));
    if (!e) return nullptr;
    e->home = nullptr;
    e->bytes = n;
    g_bytes += n;
    return e;
  }
  slab* s = g_partial[cls];
  if (!s) {
    s = static_cast<slab*>(std::malloc(kSlabBytes));
    if (!s) return nullptr;
    const size_t slot = (cls + 1) * kClassStep;
    *s = {nullptr, nullptr, nullptr, (uint16_t)cls, 0, (uint16_t)((kSlabBytes - kSlabHead) / slot),
          false};
    uint8_t* base = reinterpret_cast<uint8_t*>(s) + kSlabHead;
    for (int i = s->slots - 1; i >= 0; --i) {
      void* p = base + (size_t)i * slot;
      std::memcpy(p, &s->free, sizeof(void*));
      s->free = p;
    }
    g_bytes += kSlabBytes;
    list(s);
  }
  void* p = s->free;
  std::memcpy(&s->free, p, sizeof(void*));
  if (++s->used == s->slots) unlist(s);
  entry* e = static_cast<entry*>(p);
  e->home = s;
  e->bytes = (cls + 1) * kClassStep;
  return e;
}

void record_free(entry* e) {
  slab* s = e->home;
  if (!s) {
    g_bytes -= e->bytes;
    std::free(e);
    return;
  }
  void* p = e;
  std::memcpy(p, &s->free, sizeof(void*));
  s->free = p;
  if (--s->used == 0) {
    unlist(s);
    g_bytes -= kSlabBytes;
    std::free(s);
    return;
  }
  list(s);
}

void lru_unlink(entry* e) {
  if (e->prev)
    e->prev->next = e->next;
  else
    g_head = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else
    g_tail = e->prev;
  e->prev = e->next = nullptr;
}

void lru_push_front(entry* e) {
  e->prev = nullptr;
  e->next = g_head;
  if (g_head) g_head->prev = e;
  g_head = e;
  if (!g_tail) g_tail = e;
}

void remove_entry(entry* e) {
  entry** pp = &g_buckets[bucket_of(e->key)];
  while (*pp && *pp != e) pp = &(*pp)->hnext;
  if (*pp) *pp = e->hnext;
  lru_unlink(e);
  g_count -= 1;
  g_evictions += 1;
  record_free(e);
}

// Evicts from the cold end until the cache fits its bound; keep stays.
void trim(const entry* keep) {
  // keep is at the front, so it is the tail only when it is alone.
  while (g_bytes > g_limit && g_tail && g_tail != keep) remove_entry(g_tail);
}

// Doubles the bucket array when chains grow long; false when out of memory
// (the cache then works on with longer chains).
bool grow_buckets() {
  const size_t n = g_nbuckets ? g_nbuckets * 2 : 1024;
  entry** b = static_cast<entry**>(std::calloc(n, sizeof(entry*)));
  if (!b) return false;
  entry** old = g_buckets;
  const size_t old_n = g_nbuckets;
  g_buckets = b;
  g_nbuckets = n;
  for (size_t i = 0; i < old_n; ++i)
    for (entry* e = old[i]; e;) {
      entry* nx = e->hnext;
      const size_t at = bucket_of(e->key);
      e->hnext = g_buckets[at];
      g_buckets[at] = e;
      e = nx;
    }
  std::free(old);
  return true;
}

entry* find(uint64_t key) {
  if (!g_nbuckets) return nullptr;
  for (entry* e = g_buckets[bucket_of(key)]; e; e = e->hnext)
    if (e->key == key) return e;
  return nullptr;
}

entry* insert(uint64_t key, size_t bits) {
  if ((!g_nbuckets || g_count >= 2 * g_nbuckets) && !grow_buckets() && !g_nbuckets) return nullptr;
  entry* e = record_alloc(sizeof(entry) + bits);
  if (!e) {
    // Room may come back from the cold end.
    while (g_tail && !e) {
      remove_entry(g_tail);
      e = record_alloc(sizeof(entry) + bits);
    }
    if (!e) return nullptr;
  }
  slab* home = e->home;
  const size_t given = e->bytes;
  std::memset(e, 0, sizeof(entry));
  e->home = home;
  e->bytes = given;
  e->key = key;
  const size_t at = bucket_of(key);
  e->hnext = g_buckets[at];
  g_buckets[at] = e;
  lru_push_front(e);
  g_count += 1;
  return e;
}

void purge_font(uint32_t id) {
  for (entry* e = g_head; e;) {
    entry* nx = e->next;
    if ((uint32_t)(e->key >> 32) == id) remove_entry(e);
    e = nx;
  }
}

// ---- faces -----------------------------------------------------------------------

unsigned long read_at(int fd, unsigned long offset, unsigned char* buf, unsigned long count) {
  unsigned long got = 0;
  while (got < count) {
    const ssize_t n = pread(fd, buf + got, count - got, (off_t)(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (unsigned long)n;
  }
  return got;
}

// The kept block holding file block no, read in when missing; -1 when the
// file cannot be read there.
int find_block(ttf* t, unsigned long no) {
  int oldest = 0;
  for (int i = 0; i < kBlocks; ++i) {
    if (t->block_no[i] == no) {
      t->block_used[i] = ++t->clock;
      return i;
    }
    if (t->block_used[i] < t->block_used[oldest]) oldest = i;
  }
  const unsigned long n = read_at(t->fd, no * kBlockBytes, t->block[oldest], kBlockBytes);
  if (n == 0) {
    t->block_no[oldest] = ULONG_MAX;
    return -1;
  }
  t->block_no[oldest] = no;
  t->block_len[oldest] = (unsigned)n;
  t->block_used[oldest] = ++t->clock;
  return oldest;
}

unsigned long stream_read(FT_Stream s, unsigned long offset, unsigned char* buf, unsigned long count) {
  // A zero count is a seek: 0 when the position exists.
  if (count == 0) return offset > s->size ? 1 : 0;
  ttf* t = static_cast<ttf*>(s->descriptor.pointer);
  for (const auto& h : t->held)
    if (h.data && offset >= h.off && count <= h.len && offset - h.off <= h.len - count) {
      std::memcpy(buf, h.data + (offset - h.off), count);
      return count;
    }
  // Whole tables go straight to the file.
  if (count >= kBlockBytes) return read_at(t->fd, offset, buf, count);
  unsigned long got = 0;
  while (got < count) {
    const unsigned long at = offset + got;
    const int b = find_block(t, at / kBlockBytes);
    if (b < 0) break;
    const unsigned long in = at % kBlockBytes;
    if (in >= t->block_len[b]) break;
    unsigned long n = t->block_len[b] - in;
    if (n > count - got) n = count - got;
    std::memcpy(buf + got, t->block[b] + in, n);
    got += n;
  }
  return got;
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Reads the metrics tables of the first face into memory, where the file's
// table directory has them whole (a damaged directory only costs speed).
void hold_metrics(ttf* t) {
  uint8_t head[16];
  if (read_at(t->fd, 0, head, 16) != 16) return;
  unsigned long dir = 0;
  if (std::memcmp(head, "ttcf", 4) == 0) dir = be32(head + 12);  // the first face's
  uint8_t od[12];
  if (read_at(t->fd, dir, od, 12) != 12) return;
  const unsigned n = (unsigned)od[4] << 8 | od[5];
  for (unsigned i = 0; i < n && i < 64; ++i) {
    uint8_t rec[16];
    if (read_at(t->fd, dir + 12 + 16ul * i, rec, 16) != 16) return;
    const int slot = std::memcmp(rec, "hmtx", 4) == 0 ? 0 : std::memcmp(rec, "vmtx", 4) == 0 ? 1 : -1;
    const unsigned long off = be32(rec + 8), len = be32(rec + 12);
    // A table listed twice (a damaged directory) is held once.
    if (slot < 0 || t->held[slot].data || len == 0 || len > (1u << 20) || off > t->stream.size ||
        len > t->stream.size - off)
      continue;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(len));
    if (!data) continue;
    if (read_at(t->fd, off, data, len) != len) {
      std::free(data);
      continue;
    }
    t->held[slot] = {off, len, data};
  }
}

bool set_px(ttf* t, int px) {
  if (t->px == px) return true;
  if (FT_Set_Pixel_Sizes(t->face, 0, (FT_UInt)px) != 0) return false;
  t->px = px;
  return true;
}

int round26(FT_Pos v) { return (int)((v + 32) >> 6); }
int ceil26(FT_Pos v) { return (int)((v + 63) >> 6); }

}  // namespace

ttf* ttf_open(const char* path, const char** reason) {
  *reason = "no path";
  if (!path || !path[0]) return nullptr;
  if (!g_lib && FT_Init_FreeType(&g_lib) != 0) {
    g_lib = nullptr;
    *reason = "FreeType does not start";
    return nullptr;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *reason = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *reason = S_ISDIR(st.st_mode)    ? "is a directory"
              : S_ISFIFO(st.st_mode) ? "is a FIFO"
                                     : "not a regular file";
    close(fd);
    return nullptr;
  }
  if (st.st_size == 0 || (uint64_t)st.st_size > kMaxFontBytes) {
    *reason = st.st_size == 0 ? "empty file" : "larger than 64 MiB";
    close(fd);
    return nullptr;
  }
  // Only the sfnt formats: TrueType outlines, OpenType (CFF), collections.
  unsigned char tag[4] = {0, 0, 0, 0};
  if (pread(fd, tag, 4, 0) != 4 ||
      !(std::memcmp(tag, "\0\1\0\0", 4) == 0 || std::memcmp(tag, "true", 4) == 0 ||
        std::memcmp(tag, "OTTO", 4) == 0 || std::memcmp(tag, "ttcf", 4) == 0)) {
    *reason = "not a TrueType, OpenType or TTC font";
    close(fd);
    return nullptr;
  }
  ttf* t = static_cast<ttf*>(std::calloc(1, sizeof(ttf)));
  if (!t) {
    *reason = "out of memory";
    close(fd);
    return nullptr;
  }
  t->fd = fd;
  for (unsigned long& no : t->block_no) no = ULONG_MAX;
  t->stream.size = (unsigned long)st.st_size;
  t->stream.descriptor.pointer = t;
  t->stream.read = stream_read;
  hold_metrics(t);
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &t->stream;
  const FT_Error err = FT_Open_Face(g_lib, &args, 0, &t->face);
  if (err != 0) {
    *reason = err == FT_Err_Out_Of_Memory ? "out of memory" : "damaged or truncated font file";
    t->face = nullptr;
    ttf_close(t);
    return nullptr;
  }
  if (!FT_IS_SCALABLE(t->face) || FT_Select_Charmap(t->face, FT_ENCODING_UNICODE) != 0) {
    *reason = "not a scalable font with a Unicode character map";
    ttf_close(t);
    return nullptr;
  }
  // A file cut short still opens (its tables' directory is at the start):
  // the last glyph lies near the end of the outlines, so loading it, and a
  // common one, tells a truncated font at once rather than glyph by glyph.
  FT_Error ferr = FT_Set_Pixel_Sizes(t->face, 0, 16);
  if (!ferr) ferr = FT_Load_Glyph(t->face, (FT_UInt)(t->face->num_glyphs - 1), FT_LOAD_NO_BITMAP);
  if (ferr) {
    *reason = ferr == FT_Err_Out_Of_Memory ? "out of memory" : "damaged or truncated font file";
    ttf_close(t);
    return nullptr;
  }
  t->px = 16;
  t->kerning = FT_HAS_KERNING(t->face);
  t->id = g_next_id++;
  if (g_next_id == 0) g_next_id = 1;
  *reason = nullptr;
  return t;
}

void ttf_close(ttf* t) {
  if (!t) return;
  if (t->id) purge_font(t->id);
  if (t->face) FT_Done_Face(t->face);
  if (t->fd >= 0) close(t->fd);
  for (const auto& h : t->held) std::free(h.data);
  std::free(t);
}

const cached_glyph* ttf_glyph(ttf* t, uint32_t cp, int px) {
  // Whether the face has cp at all, cached once for every size.
  const uint64_t nkey = make_key(t->id, cp, 0);
  const uint64_t key = make_key(t->id, cp, px);
  if (entry* e = find(key)) {
    lru_unlink(e);
    lru_push_front(e);
    return &e->g;
  }
  if (entry* e = find(nkey)) {
    lru_unlink(e);
    lru_push_front(e);
    return nullptr;
  }
  const FT_UInt gi = FT_Get_Char_Index(t->face, cp);
  if (gi == 0) {
    entry* e = insert(nkey, 0);
    if (e) trim(e);
    return nullptr;
  }
  if (!set_px(t, px) || FT_Load_Glyph(t->face, gi, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0)
    return nullptr;
  const FT_GlyphSlot s = t->face->glyph;
  const FT_Bitmap& bm = s->bitmap;
  const bool gray = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
  const unsigned w = gray && bm.width <= kMaxGlyphSide ? bm.width : 0;
  const unsigned h = gray && bm.rows <= kMaxGlyphSide ? bm.rows : 0;
  const unsigned stride = w && h ? (w + kRowPad - 1) / kRowPad * kRowPad : 0;
  entry* e = insert(key, (size_t)stride * h);
  if (!e) return nullptr;
  cached_glyph& g = e->g;
  g.gi = gi;
  g.w = (uint16_t)(w && h ? w : 0);
  g.h = (uint16_t)(w && h ? h : 0);
  g.stride = (uint16_t)stride;
  g.left = (int16_t)s->bitmap_left;
  g.top = (int16_t)s->bitmap_top;
  g.adv = (int16_t)round26(s->advance.x);
  g.bits = reinterpret_cast<uint8_t*>(e + 1);
  for (unsigned y = 0; y < g.h; ++y) {
    uint8_t* row = const_cast<uint8_t*>(g.bits) + (size_t)y * stride;
    std::memcpy(row, bm.buffer + (ptrdiff_t)y * bm.pitch, g.w);
    std::memset(row + g.w, 0, stride - g.w);
  }
  trim(e);
  return &e->g;
}

void ttf_metrics(ttf* t, int px, int* ascent, int* descent) {
  *ascent = *descent = 0;
  if (!set_px(t, px)) return;
  *ascent = ceil26(t->face->size->metrics.ascender);
  *descent = ceil26(-t->face->size->metrics.descender);
}

int ttf_kern(ttf* t, uint32_t left, uint32_t right, int px) {
  if (!t->kerning || !set_px(t, px)) return 0;
  FT_Vector v;
  if (FT_Get_Kerning(t->face, left, right, FT_KERNING_DEFAULT, &v) != 0) return 0;
  return round26(v.x);
}

size_t cache_set_limit(size_t bytes) {
  const size_t old = g_limit;
  g_limit = bytes;
  trim(nullptr);
  return old;
}

size_t cache_bytes() { return g_bytes; }
uint32_t cache_evictions() { return g_evictions; }

void cache_clear() {
  while (g_tail) remove_entry(g_tail);
  std::free(g_buckets);
  g_buckets = nullptr;
  g_nbuckets = 0;
}

}  // namespace kivo::font
