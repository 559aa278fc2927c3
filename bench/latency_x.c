/* Key-to-screen timing on an X display, for scripts/measure-latency.sh.
 *
 *   latency_x press WINDOW X Y W H N SEED
 *     N presses of Space (XTest) at random phases, Enter before every 20th
 *     so the round never ends: before each, a random
 *     pause of 0 to 55 ms (one frame tick) after the screen has settled;
 *     then the time until the W x H box at X, Y of WINDOW first differs
 *     from what it showed at the press. One line a press:
 *       press T0 T1 T0_RAW
 *     T0 the key event sent, T1 the first changed pixel seen, both
 *     CLOCK_MONOTONIC microseconds; T0_RAW the press on CLOCK_MONOTONIC_RAW
 *     (the clock Wine's performance counter runs on), for lining the
 *     presses up with a log written on the other clock.
 *   latency_x watch WINDOW X Y W H N
 *     the times of the next N changes of the box, one line each:
 *       change T T_RAW
 *
 * The box is read with XGetImage as fast as the server answers (a small
 * box takes tens of microseconds on Xvfb), so the times are the server's
 * own: what any client, a compositor included, could show at the earliest.
 * Measures; judges nothing. Exits 1 when the window goes away. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display* dpy;
static int x_failed;

static int on_x_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  x_failed = 1;
  return 0;
}

static int64_t now_us(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static void pause_us(int64_t us) {
  struct timespec t = {(time_t)(us / 1000000), (long)(us % 1000000) * 1000};
  while (nanosleep(&t, &t) == -1 && errno == EINTR) {
  }
}

struct box {
  Window w;
  int x, y, width, height;
};

/* The box's pixels, or NULL when the window is gone. */
static XImage* grab(const struct box* b) {
  XImage* img =
      XGetImage(dpy, b->w, b->x, b->y, (unsigned)b->width, (unsigned)b->height, AllPlanes, ZPixmap);
  XSync(dpy, False);
  if (x_failed) {
    if (img) XDestroyImage(img);
    return NULL;
  }
  return img;
}

static int same(const XImage* a, const XImage* b) {
  const size_t bytes = (size_t)a->bytes_per_line * (size_t)a->height;
  return b->bytes_per_line == a->bytes_per_line && memcmp(a->data, b->data, bytes) == 0;
}

/* Polls until the box differs from `before`; its time, or -1 when the window
 * went away or nothing changed within `limit_us`. */
static int64_t until_changed(const struct box* b, const XImage* before, int64_t limit_us,
                             int64_t* raw) {
  const int64_t end = now_us(CLOCK_MONOTONIC) + limit_us;
  for (;;) {
    XImage* img = grab(b);
    if (!img) return -1;
    const int64_t t = now_us(CLOCK_MONOTONIC);
    const int64_t t_raw = now_us(CLOCK_MONOTONIC_RAW);
    const int changed = !same(before, img);
    XDestroyImage(img);
    if (changed) {
      if (raw) *raw = t_raw;
      return t;
    }
    if (t > end) return -1;
  }
}

/* Waits until the box has shown the same pixels for `still_us`. */
static XImage* settled(const struct box* b, int64_t still_us) {
  XImage* last = grab(b);
  if (!last) return NULL;
  int64_t since = now_us(CLOCK_MONOTONIC);
  for (int rounds = 0; rounds < 20000; ++rounds) {
    pause_us(2000);
    XImage* img = grab(b);
    if (!img) {
      XDestroyImage(last);
      return NULL;
    }
    if (same(last, img)) {
      XDestroyImage(img);
      if (now_us(CLOCK_MONOTONIC) - since >= still_us) return last;
    } else {
      XDestroyImage(last);
      last = img;
      since = now_us(CLOCK_MONOTONIC);
    }
  }
  return last;
}

static int parse(const char* text, long lo, long hi, long* out) {
  char* end = NULL;
  errno = 0;
  const long v = strtol(text, &end, 0);
  if (errno || end == text || *end || v < lo || v > hi) return 0;
  *out = v;
  return 1;
}

int main(int argc, char** argv) {
  long v[7] = {0};
  const int press = argc == 9 && strcmp(argv[1], "press") == 0;
  const int watch = argc == 8 && strcmp(argv[1], "watch") == 0;
  static const long lo[7] = {1, 0, 0, 1, 1, 1, 0};
  static const long hi[7] = {0x7fffffff, 10000, 10000, 10000, 10000, 100000, 0x7fffffff};
  int ok = press || watch;
  for (int i = 0; ok && i < argc - 2; ++i) ok = parse(argv[i + 2], lo[i], hi[i], &v[i]);
  if (!ok) {
    fprintf(stderr,
            "usage: latency_x press WINDOW X Y W H N SEED\n"
            "       latency_x watch WINDOW X Y W H N\n");
    return 2;
  }
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "latency_x: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(on_x_error);
  const struct box b = {(Window)v[0], (int)v[1], (int)v[2], (int)v[3], (int)v[4]};
  const long n = v[5];

  if (watch) {
    XImage* before = grab(&b);
    for (long i = 0; before && i < n; ++i) {
      int64_t raw = 0;
      const int64_t t = until_changed(&b, before, 10 * 1000000, &raw);
      XDestroyImage(before);
      before = NULL;
      if (t < 0) break;
      printf("change %lld %lld\n", (long long)t, (long long)raw);
      fflush(stdout);
      before = grab(&b);
    }
    if (before) XDestroyImage(before);
    XCloseDisplay(dpy);
    return x_failed ? 1 : 0;
  }

  srand((unsigned)v[6]);
  const KeyCode space = XKeysymToKeycode(dpy, XK_space);
  const KeyCode enter = XKeysymToKeycode(dpy, XK_Return);
  for (long i = 0; i < n; ++i) {
    /* A fresh round now and then: the clock never runs out and the eighth
     * miss never comes. */
    if (i % 20 == 0) {
      XTestFakeKeyEvent(dpy, enter, True, CurrentTime);
      XTestFakeKeyEvent(dpy, enter, False, CurrentTime);
      XFlush(dpy);
    }
    /* The score box only moves with a knead or a miss, so after a short
     * still spell the next change is the press's. */
    XImage* before = settled(&b, 120 * 1000);
    if (!before) break;
    pause_us(rand() % 55000);
    XImage* at_press = grab(&b);
    if (!at_press) {
      XDestroyImage(before);
      break;
    }
    const int64_t t0 = now_us(CLOCK_MONOTONIC);
    const int64_t t0_raw = now_us(CLOCK_MONOTONIC_RAW);
    XTestFakeKeyEvent(dpy, space, True, CurrentTime);
    XFlush(dpy);
    const int64_t t1 = until_changed(&b, at_press, 2 * 1000000, NULL);
    XTestFakeKeyEvent(dpy, space, False, CurrentTime);
    XFlush(dpy);
    XDestroyImage(before);
    XDestroyImage(at_press);
    if (t1 < 0) {
      if (x_failed) break;
      fprintf(stderr, "latency_x: press %ld changed nothing within 2 s\n", i + 1);
      continue;
    }
    printf("press %lld %lld %lld\n", (long long)t0, (long long)t1, (long long)t0_raw);
    fflush(stdout);
  }
  XCloseDisplay(dpy);
  return x_failed ? 1 : 0;
}
