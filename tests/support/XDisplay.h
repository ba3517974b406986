#pragma once

// The tests' own connection to the X display, apart from the framework's:
// what a user's mouse would do arrives through it as real window events, and
// what the screen shows can be read back. Plain Xlib behind plain functions,
// so that the X headers' macros stay out of the tests.

#include <cstdint>
#include <utility>
#include <vector>

namespace xtest {

// False without a display.
bool available();

// A bare virtual X server has no window manager, so the window-manager atoms
// the framework only looks up (never creates) are missing, and setting a
// property named by a missing atom is a fatal X error. Creates them; call it
// before the framework first opens the display. The connection stays open so
// the server keeps them.
void internWindowManagerAtoms();

void movePointer(int x, int y);

// A left click at a screen position, through the server's input path.
void click(int x, int y);

// The same with the right button.
void rightClick(int x, int y);

// A left-button drag through the server's input path: pressed at the first
// point, moved through the others, released at the last.
void drag(const std::vector<std::pair<int, int>>& points);

// A drag in steps, for tests that look between them: the button goes down at
// a point, the pointer moves with it held, the button comes up. The left
// button unless another is named (1 left, 2 middle, 3 right).
void press(int x, int y, int button = 1);
void moveHeld(int x, int y);
void release(int button = 1);
// Holds the left button down (or lets it go) where the pointer is, as a user
// holding a window's edge would.
void holdButton(bool down);

// Holds Shift down (or lets it go) as the keyboard would.
void holdShift(bool down);

// Where a top-level window lies on the screen, as the server has it; all zero
// when it cannot be asked.
struct Area
{
    int x = 0, y = 0, width = 0, height = 0;
};
Area windowArea(unsigned long window);

// A mapped top-level window of the tests' own, standing for a host's window
// that a plug-in embeds its editor in; 0 without a display.
unsigned long createWindow(int x, int y, int width, int height);
void destroyWindow(unsigned long window);

// The window's topmost child (the one embedded last); 0 when it has none.
unsigned long topChild(unsigned long window);

// What the screen shows in a rectangle, as 0xAARRGGBB rows (opaque); empty
// when it cannot be read.
std::vector<std::uint32_t> grab(int x, int y, int w, int h);

} // namespace xtest
