#pragma once
// The person at the machine: mouse and keys that the X server takes for the local user's, because
// they come from the desktop's own "Local keyboard" and "Local mouse" devices and not from the XTEST
// devices that injected input comes from. What watches for local input (the block, the curtain's
// owner check) sees these as a real person's hands.
//
// Threads: used on one thread. Make it after its desktop and let it go before: it holds a connection
// to that desktop's server. Each call returns once the server has taken the events, not once an
// application has handled them. A device or key that cannot be found throws `std::runtime_error`.

#include <memory>
#include <string_view>

namespace mirl::desktop {

class TestDesktop;

class Person {
  public:
    explicit Person(const TestDesktop& desktop);
    ~Person();
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    /// The pointer to a point of the screen.
    void moveTo(int x, int y);
    /// The pointer by so many pixels from where it is, as a real mouse moves it: such motion stops at
    /// pointer barriers, which absolute moves pass.
    void moveBy(int dx, int dy);
    /// Buttons 1 (left), 2 (middle), 3 (right); 4 to 7 scroll.
    void press(int button = 1);
    void release(int button = 1);
    /// Moves there, then presses and releases.
    void click(int x, int y, int button = 1);
    /// Presses at one point, moves in `steps` to the other and releases there.
    void drag(int fromX, int fromY, int toX, int toY, int steps = 8);

    /// A key by its keysym name ("Return", "a", "F5").
    void keyDown(std::string_view keysym);
    void keyUp(std::string_view keysym);
    /// A chord such as "ctrl+shift+t" or "Escape": each key down in order, then up in reverse.
    /// The names ctrl, shift, alt and super stand for the left-hand modifier keys; "plus" is "+".
    void key(std::string_view chord);
    /// Printable ASCII, with Shift where the US layout needs it; "\n" presses Return, "\t" Tab.
    void type(std::string_view ascii);

    /// The XInput ids of the two devices, to tell their events apart from injected ones.
    int keyboardId() const;
    int mouseId() const;

  private:
    struct Devices;
    std::unique_ptr<Devices> devices_;
};

}  // namespace mirl::desktop
