/* X-side helpers of measure.sh: find a window, time a start to its first
 * frame, catch the closing count, sample tick intervals off the screen; and
 * the CPU time of processes to the nanosecond, which /proc/PID/stat's
 * hundredths are too coarse for at a game's fraction of a per cent. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static Display* dpy;
static int x_failed;

static int on_x_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  x_failed = 1; /* a window went away; the caller sees a NULL image */
  return 0;
}

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void sleep_until(double t) {
  struct timespec ts;
  ts.tv_sec = (time_t)t;
  ts.tv_nsec = (long)((t - (double)ts.tv_sec) * 1e9);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR) {
  }
}

/* CPU nanoseconds of a whole process (all its threads, ended ones too); -1
 * when it is gone. */
static long long cpu_ns(pid_t pid) {
  clockid_t id;
  struct timespec t;
  if (clock_getcpuclockid(pid, &id) != 0 || clock_gettime(id, &t) != 0) return -1;
  return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

/* The same in seconds; 0 for no process (PID 0). */
static double cpu_s(pid_t pid) {
  if (pid <= 0) return 0;
  const long long ns = cpu_ns(pid);
  return ns < 0 ? -1 : ns / 1e9;
}

static long window_pid(Window w) {
  static Atom net_wm_pid;
  Atom type;
  int format;
  unsigned long n, left;
  unsigned char* data = NULL;
  long pid = -1;
  if (!net_wm_pid) net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  if (XGetWindowProperty(dpy, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &left,
                         &data) == Success &&
      data && n == 1 && format == 32)
    pid = (long)*(unsigned long*)data;
  if (data) XFree(data);
  return pid;
}

/* The viewable top-level window named `name` that process `pid` made. */
static Window find_window(pid_t pid, const char* name) {
  Window root_ret, parent, *kids = NULL, found = 0;
  unsigned n = 0;
  x_failed = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &kids, &n)) return 0;
  for (unsigned i = n; i-- > 0 && !found;) {
    XWindowAttributes a;
    char* title = NULL;
    if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable) continue;
    if (XFetchName(dpy, kids[i], &title) && title) {
      if (strcmp(title, name) == 0 && window_pid(kids[i]) == pid) found = kids[i];
      XFree(title);
    }
  }
  if (kids) XFree(kids);
  XSync(dpy, False);
  return x_failed ? 0 : found;
}

static XImage* grab(Window w, int x, int y, int width, int height) {
  x_failed = 0;
  XImage* im = XGetImage(dpy, w, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (x_failed && im) {
    XDestroyImage(im);
    im = NULL;
  }
  return im;
}

static unsigned long rgb_at(XImage* im, int x, int y) { return XGetPixel(im, x, y) & 0xFFFFFF; }

/* The life bar: design rectangle (72, 336, 400, 17), fill rgb(0, 0, 192). */
enum { kBarX = 72, kBarY = 344, kBarW = 400 };
static const unsigned long kBarBlue = 0x0000C0;

/* The first full paint is on screen: the life bar is blue and the stage is
 * not the bare white window. A window enlarged by a whole number (--scale)
 * is read at its own scale. */
static int stage_shown(Window w) {
  XWindowAttributes a;
  const int scale = XGetWindowAttributes(dpy, w, &a) && a.width >= 553 ? a.width / 553 : 1;
  XImage* bar = grab(w, kBarX * scale, kBarY * scale, kBarW * scale, 1);
  XImage* row = grab(w, 0, 200 * scale, 553 * scale, 1);
  int ok = 0;
  if (bar && row) {
    int coloured = 0;
    for (int x = 0; x < 553; ++x) coloured += rgb_at(row, x * scale, 0) != 0xFFFFFF;
    ok = rgb_at(bar, 10 * scale, 0) == kBarBlue && rgb_at(bar, 390 * scale, 0) == kBarBlue &&
         coloured > 100;
  }
  if (bar) XDestroyImage(bar);
  if (row) XDestroyImage(row);
  return ok;
}

static int wait_exit(pid_t pid, double seconds) {
  const double until = now_s() + seconds;
  int status;
  do {
    if (waitpid(pid, &status, WNOHANG) == pid) return 1;
    sleep_until(now_s() + 0.01);
  } while (now_s() < until);
  return 0;
}

static int cmd_window(int argc, char** argv) {
  if (argc != 3) return 2;
  const pid_t pid = atoi(argv[0]);
  const double until = now_s() + atof(argv[2]);
  do {
    const Window w = find_window(pid, argv[1]);
    if (w) {
      printf("%lu\n", (unsigned long)w);
      return 0;
    }
    if (waitpid(pid, NULL, WNOHANG) == pid || (kill(pid, 0) != 0 && errno == ESRCH)) break;
    sleep_until(now_s() + 0.02);
  } while (now_s() < until);
  fprintf(stderr, "measure_x: no window \"%s\" of process %d\n", argv[1], (int)pid);
  return 1;
}

/* Starts the program `runs` times from the working directory and prints, for
 * each start, the ms from fork to the first frame on screen. */
static int cmd_first_frame(int argc, char** argv) {
  if (argc < 3 || strcmp(argv[1], "--") != 0) return 2;
  const int runs = atoi(argv[0]);
  char** program = argv + 2;
  for (int r = 0; r < runs; ++r) {
    const double start = now_s();
    const pid_t pid = fork();
    if (pid < 0) {
      perror("measure_x: fork");
      return 1;
    }
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      execv(program[0], program);
      _exit(127);
    }
    double shown = -1;
    Window w = 0;
    while (now_s() < start + 10) {
      if (!w) w = find_window(pid, "Quarnel");
      if (w && stage_shown(w)) {
        shown = now_s();
        break;
      }
      if (waitpid(pid, NULL, WNOHANG) == pid) break;
      sleep_until(now_s() + 0.002);
    }
    kill(pid, SIGTERM);
    if (!wait_exit(pid, 3)) {
      kill(pid, SIGKILL);
      waitpid(pid, NULL, 0);
    }
    if (shown < 0) {
      fprintf(stderr, "measure_x: start %d of %s showed no first frame within 10 s\n", r + 1,
              program[0]);
      return 1;
    }
    printf("%.1f\n", (shown - start) * 1000);
    fflush(stdout);
    sleep_until(now_s() + 0.3); /* let the server settle between starts */
  }
  return 0;
}

/* For each game (WINDOW:PID) waits for its closing count: from the first
 * count tick (the full bar loses its right end) to the 40th (the bar is
 * gone), and prints "WINDOW SECONDS GAME_CPU PROBE_CPU SERVER_CPU" with the
 * CPU seconds each spent in between. */
static int cmd_count(int argc, char** argv) {
  enum { kMax = 8 };
  if (argc < 4 || argc - 3 > kMax) return 2;
  const double until = now_s() + atof(argv[0]);
  const pid_t probe = atoi(argv[1]), server = atoi(argv[2]);
  const int n = argc - 3;
  Window win[kMax];
  pid_t pid[kMax];
  int state[kMax] = {0}; /* 0 waiting for a full bar, 1 armed, 2 counting, 3 done */
  double t0[kMax], g0[kMax], p0[kMax], s0[kMax];
  for (int i = 0; i < n; ++i) {
    unsigned long w;
    int p;
    if (sscanf(argv[3 + i], "%lu:%d", &w, &p) != 2) return 2;
    win[i] = (Window)w;
    pid[i] = p;
  }
  for (int left = n; left > 0;) {
    if (now_s() > until) {
      fprintf(stderr, "measure_x: no whole closing count seen in time\n");
      return 1;
    }
    for (int i = 0; i < n; ++i) {
      if (state[i] == 3) continue;
      XImage* bar = grab(win[i], kBarX, kBarY, kBarW, 1);
      if (!bar) {
        fprintf(stderr, "measure_x: window %lu went away\n", (unsigned long)win[i]);
        return 1;
      }
      const int right = rgb_at(bar, kBarW - 5, 0) == kBarBlue;
      const int left_end = rgb_at(bar, 5, 0) == kBarBlue;
      XDestroyImage(bar);
      if (state[i] == 0 && right) {
        state[i] = 1;
      } else if (state[i] == 1 && !right) {
        t0[i] = now_s();
        g0[i] = cpu_s(pid[i]);
        p0[i] = cpu_s(probe);
        s0[i] = cpu_s(server);
        state[i] = 2;
      } else if (state[i] == 2 && !left_end) {
        const double t = now_s(), g = cpu_s(pid[i]), p = cpu_s(probe), s = cpu_s(server);
        printf("%lu %.6f %.6f %.6f %.6f\n", (unsigned long)win[i], t - t0[i], g - g0[i], p - p0[i],
               s - s0[i]);
        fflush(stdout);
        state[i] = 3;
        --left;
      }
    }
    sleep_until(now_s() + 0.002);
  }
  return 0;
}

/* Samples each region (WINDOW:X,Y,W,H) every 2 ms for SECONDS and prints
 * "INDEX MS" for each interval between two changes of region INDEX (0, 1,
 * ...). One frame put on screen as several rectangles can land in two
 * samples; a change within 10 ms of the last one is taken as the same frame
 * and only counted, in "split INDEX N". */
static int cmd_ticks(int argc, char** argv) {
  enum { kMax = 4, kMaxChanges = 100000 };
  if (argc < 2 || argc - 1 > kMax) return 2;
  const double seconds = atof(argv[0]);
  const int n = argc - 1;
  Window win[kMax];
  int rx[kMax], ry[kMax], rw[kMax], rh[kMax], count[kMax] = {0}, split[kMax] = {0};
  char* last[kMax] = {0};
  size_t size[kMax];
  static double changes[kMax][kMaxChanges];
  for (int i = 0; i < n; ++i) {
    unsigned long w;
    if (sscanf(argv[1 + i], "%lu:%d,%d,%d,%d", &w, &rx[i], &ry[i], &rw[i], &rh[i]) != 5) return 2;
    win[i] = (Window)w;
  }
  const double start = now_s();
  for (double t = start; t < start + seconds; t += 0.002) {
    sleep_until(t);
    for (int i = 0; i < n; ++i) {
      XImage* im = grab(win[i], rx[i], ry[i], rw[i], rh[i]);
      if (!im) {
        fprintf(stderr, "measure_x: window %lu went away\n", (unsigned long)win[i]);
        return 1;
      }
      const double seen = now_s();
      const size_t bytes = (size_t)im->bytes_per_line * (size_t)im->height;
      if (!last[i]) {
        last[i] = malloc(bytes);
        size[i] = bytes;
        memcpy(last[i], im->data, bytes);
      } else if (bytes == size[i] && memcmp(last[i], im->data, bytes) != 0) {
        memcpy(last[i], im->data, bytes);
        if (count[i] > 0 && seen - changes[i][count[i] - 1] < 0.010)
          ++split[i];
        else if (count[i] < kMaxChanges)
          changes[i][count[i]++] = seen;
      }
      XDestroyImage(im);
    }
  }
  for (int i = 0; i < n; ++i) {
    free(last[i]);
    printf("split %d %d\n", i, split[i]);
    for (int j = 1; j < count[i]; ++j)
      printf("%d %.2f\n", i, (changes[i][j] - changes[i][j - 1]) * 1000);
  }
  return 0;
}

/* Prints the CPU nanoseconds of each PID, a line each; fails when one has
 * ended. Needs no display. */
static int cmd_cpu(int argc, char** argv) {
  if (argc < 1) return 2;
  for (int i = 0; i < argc; ++i) {
    const pid_t pid = atoi(argv[i]);
    const long long ns = pid > 0 ? cpu_ns(pid) : -1;
    if (ns < 0) {
      fprintf(stderr, "measure_x: no CPU clock for process %s\n", argv[i]);
      return 1;
    }
    printf("%lld\n", ns);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) goto usage;
  if (strcmp(argv[1], "cpu") == 0) {
    const int code = cmd_cpu(argc - 2, argv + 2);
    if (code != 2) return code;
    goto usage;
  }
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "measure_x: cannot open the display \"%s\"\n", getenv("DISPLAY") ?: "");
    return 1;
  }
  XSetErrorHandler(on_x_error);
  int code = 2;
  if (strcmp(argv[1], "window") == 0)
    code = cmd_window(argc - 2, argv + 2);
  else if (strcmp(argv[1], "first-frame") == 0)
    code = cmd_first_frame(argc - 2, argv + 2);
  else if (strcmp(argv[1], "count") == 0)
    code = cmd_count(argc - 2, argv + 2);
  else if (strcmp(argv[1], "ticks") == 0)
    code = cmd_ticks(argc - 2, argv + 2);
  XCloseDisplay(dpy);
  if (code != 2) return code;
usage:
  fprintf(stderr,
          "usage: measure_x window PID NAME TIMEOUT_S\n"
          "       measure_x first-frame RUNS -- PROGRAM [ARG...]\n"
          "       measure_x count TIMEOUT_S PROBE_PID SERVER_PID WINDOW:PID...\n"
          "       measure_x ticks SECONDS WINDOW:X,Y,W,H...\n"
          "       measure_x cpu PID...\n");
  return 2;
}
