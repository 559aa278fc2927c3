// The page's side of the browser layer: functions written in JavaScript
// (library_quarnel.js) over the page's canvas, the decoded pictures and
// sounds, the browser's file storage and the error box. Plain C types only.
#pragma once

#include <cstdint>

extern "C" {

// Sets up the game's area of the page at the client size; writes into `out`
// why the page cannot run the game (no canvas, the labels' font did not
// load) and returns non-zero if it cannot.
int quarnel_page_problem(int width, int height, char* out, int size);

// Copies rows sy..sy+sh, columns sx..sx+sw of a width x height RGBA picture
// held at `rgba` to the canvas, its (sx, sy) landing on (dx, dy).
void quarnel_put_stage(const std::uint8_t* rgba, int width, int height, int sx, int sy, int sw,
                       int sh, int dx, int dy);
// Copies the rectangle of the game's canvas that a frame changed onto the
// page, enlarged: called once at the end of each frame drawn.
void quarnel_show(int x, int y, int w, int h);
// The address's ?scale= value, if it has one, into `out`; returns non-zero
// when there is one.
int quarnel_address_scale(char* out, int size);
// Shows the width x height game as large as the viewport's room for it
// allows: a whole number of device pixels per game pixel when that fills
// most of the room, else the largest size; `requested` (0: no choice) when
// it fits. Chosen again whenever the viewport or its pixel ratio changes.
void quarnel_set_scale(int width, int height, int requested);

// Calls quarnel_timer() once after `ms` (negative: never), from a clock a
// hidden page keeps; replaces the call armed before.
void quarnel_arm(double ms);

// Tells a screen reader, politely.
void quarnel_say(const char* text);

void quarnel_fill(int x, int y, int w, int h, std::uint32_t rgb);
int quarnel_text_width(int font_px, const char* utf8);
void quarnel_text(int font_px, std::uint32_t rgb, const char* utf8, int x, int y, int clip_x,
                  int clip_y, int clip_w, int clip_h);

// A picture decoded by the browser before the game started: its size, or
// -1 with the reason in `why` when it could not be fetched or decoded.
int quarnel_picture_size(const char* file, int* width, int* height, char* why, int why_size);
// Copies its RGBA bytes (width * height * 4) to `out`.
void quarnel_picture_pixels(const char* file, std::uint8_t* out);

// Starts a cue by its file name, fading out the one still sounding.
void quarnel_play(const char* file);
// A key was pressed: the page may start its sound now.
void quarnel_wake_audio();

void quarnel_show_game();
void quarnel_hide_game();
void quarnel_show_error(const char* title, const char* message);
}
