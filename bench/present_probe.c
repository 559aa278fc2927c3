/* The least any game of this kind must do: a 553 x 374 window whose surface
 * is filled and put on screen every 55 ms, woken only by a blocking event
 * wait, and the keys read as key codes (a held Space shows in the next
 * frame's blue). scripts/measure.sh runs it beside the game and reads its CPU
 * as the floor the game is compared with, idle and with Space held.
 *
 *   present_probe [--scale N] [--log FILE] [X Y]
 *     window at screen position X, Y (default 0, 0); --scale N (1 to 8)
 *     makes it N times as wide and as high, as the game's own --scale does;
 *     --log FILE writes each frame's start on CLOCK_MONOTONIC in
 *     microseconds, a line each, for scripts/measure-latency.sh
 *
 * Each frame alternates between two colours, so a screen sampler sees every
 * frame land. Ends on SIGTERM or SIGINT (SDL turns both into SDL_QUIT). */
#define _GNU_SOURCE
#include <SDL.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kWidth = 553, kHeight = 374, kPeriodMs = 55 };

static int parse_int(const char* text, long lo, long hi, int* out) {
  char* end = NULL;
  errno = 0;
  const long v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return 0;
  *out = (int)v;
  return 1;
}

int main(int argc, char** argv) {
  int x = 0, y = 0, scale = 1;
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "--scale") == 0) {
    if (arg + 1 >= argc || !parse_int(argv[arg + 1], 1, 8, &scale)) {
      fprintf(stderr, "present_probe: --scale wants a whole number from 1 to 8\n");
      return 2;
    }
    arg += 2;
  }
  FILE* log = NULL;
  if (arg < argc && strcmp(argv[arg], "--log") == 0) {
    if (arg + 1 >= argc || !(log = fopen(argv[arg + 1], "w"))) {
      fprintf(stderr, "present_probe: --log wants a file it can write\n");
      return 2;
    }
    arg += 2;
  }
  if (argc - arg != 0 && argc - arg != 2) {
    fprintf(stderr, "usage: present_probe [--scale N] [--log FILE] [X Y]\n");
    return 2;
  }
  if (argc - arg == 2 &&
      (!parse_int(argv[arg], -10000, 10000, &x) || !parse_int(argv[arg + 1], -10000, 10000, &y))) {
    fprintf(stderr, "present_probe: bad window position \"%s %s\": want two integers\n", argv[arg],
            argv[arg + 1]);
    return 2;
  }

  /* The game draws into the window surface, not through OpenGL; so does this. */
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "present_probe: cannot open the display: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("present probe", x, y, kWidth * scale, kHeight * scale, 0);
  if (!window) {
    fprintf(stderr, "present_probe: cannot create the window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }

  /* Key codes only, as the game reads them: no text from the input method. */
  SDL_StopTextInput();

  int code = 0;
  unsigned frame = 0;
  int held = 0;
  Uint64 next = SDL_GetTicks64();
  for (;;) {
    const Uint64 now = SDL_GetTicks64();
    if (now >= next) {
      SDL_Surface* surface = SDL_GetWindowSurface(window);
      if (!surface) {
        fprintf(stderr, "present_probe: no window surface: %s\n", SDL_GetError());
        code = 1;
        break;
      }
      if (log) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        fprintf(log, "%lld\n", (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000);
        fflush(log);
      }
      const Uint8 red = (frame & 1) ? 0x30 : 0xC0;
      SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, red, 0x80, held ? 0x41 : 0x40));
      if (SDL_UpdateWindowSurface(window) != 0) {
        fprintf(stderr, "present_probe: cannot show the frame: %s\n", SDL_GetError());
        code = 1;
        break;
      }
      ++frame;
      /* Keep the beat; after a stall, start a new one rather than catch up. */
      next += kPeriodMs;
      if (next <= now) next = now + kPeriodMs;
    }
    const Uint64 after = SDL_GetTicks64();
    const int wait = next > after ? (int)(next - after) : 0;
    SDL_Event e;
    int got = wait > 0 ? SDL_WaitEventTimeout(&e, wait) : SDL_PollEvent(&e);
    int quit = 0;
    for (; got; got = SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) quit = 1;
      if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.sym == SDLK_SPACE)
        held = e.type == SDL_KEYDOWN;
    }
    if (quit) break;
  }

  SDL_DestroyWindow(window);
  SDL_Quit();
  if (log) fclose(log);
  return code;
}
