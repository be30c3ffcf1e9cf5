// What tests do to a private X display: lay out monitors, draw, move and shape the pointer. Each call
// waits until the server has done it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace vyn::test {

struct Monitor {
  const char* name;
  int x;
  int y;
  int breite;
  int hoehe;
  bool primaer = false;
};

// Replaces the user-defined monitors with the given rectangles. The first takes over the screen's
// output, so the server drops its automatic monitor for that output. Gives the monitors' IDs (their name
// atoms) in order.
std::vector<std::uint32_t> monitoreSetzen(Display* d, const std::vector<Monitor>& monitore);

// Fills a rectangle of the root window with a colour 0xRRGGBB.
void rechteckFuellen(Display* d, int x, int y, int breite, int hoehe, std::uint32_t farbe);

// Maps a window without decoration filled with a colour 0xRRGGBB, as an application's window would
// appear; it stays until the connection closes.
Window fensterZeigen(Display* d, int x, int y, int breite, int hoehe, std::uint32_t farbe);

// Moves the pointer to a point of the root window.
void mausSetzen(Display* d, int x, int y);

// Gives the root window a cursor that is a black square of `seite` pixels with its hot spot top left.
void mausQuadrat(Display* d, int seite);

// Puts the keyboard layout with these XKB symbols ("pc+de+inet(evdev)") in place, on the core keyboard
// and the device XTest types on. False when the server refused it.
bool tastaturBelegung(Display* d, const char* symbole);

// Presses or releases the key at an XKB position ("AD06", "LFSH") as a person would, by XTest.
void tasteDruecken(Display* d, const char* position, bool runter);

// Presses or releases a mouse button (1 left, 3 right) where the pointer is, by XTest.
void knopfDruecken(Display* d, unsigned knopf, bool runter);

}  // namespace vyn::test
