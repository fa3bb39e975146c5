#pragma once
// The timeline zoom: timeline pixels per frame times 10000 (10000 is one pixel per frame).
#include <array>
#include <functional>

namespace Edit {

class FrameZoom {
public:
    // Runs on every value stored and may change it.
    using Validator = std::function<void(int& zoom)>;

    // The zoom levels the timeline steps through.
    static constexpr std::array<int, 27> levels = {20,   30,    40,    50,    75,    100,   150,   200,   300,
                                                   400,  500,   750,   1000,  1500,  2000,  3000,  4000,  5000,
                                                   7500, 10000, 15000, 20000, 30000, 40000, 50000, 75000, 100000};
    static constexpr int defaultZoom = 10000;

    // Any value that is not one of the levels becomes the default zoom.
    static void defaultValidator(int& zoom);

    FrameZoom();
    explicit FrameZoom(Validator validator);

    FrameZoom& operator=(int zoom) {
        set(zoom);
        return *this;
    }
    void set(int zoom);
    int get() const { return zoom_; }
    operator int() const { return zoom_; }

private:
    int zoom_ = defaultZoom;
    Validator validator_;
};

} // namespace Edit

namespace Component {

// The zoom that many levels away from `zoom`, clamped to the levels; a zoom that is not a level
// counts as lying just before the first. The result keeps the default validator.
Edit::FrameZoom stepFrameZoom(int zoom, int steps);

} // namespace Component
