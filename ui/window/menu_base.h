#pragma once
// One part of the menu bar: it fills its top menu, at start-up and again after a language change
// (the bar is emptied first).
namespace Menu {

class MenuBase {
public:
    virtual ~MenuBase() = default;
    virtual void createMenu() = 0;
};

} // namespace Menu
