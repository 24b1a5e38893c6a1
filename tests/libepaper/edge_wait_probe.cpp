// Opens the panel, shows one picture and says how its busy waits waited:
// "busy waits: edge events" or "busy waits: polling". The test of the
// real-lgpio build runs it under the kernel front door.
#include <cstdio>

#include <epaper/epaper.hpp>

int main() {
    try {
        epaper::Panel panel;
        panel.show_partial(epaper::Picture());
        std::printf("busy waits: %s\n", panel.waits_on_edges() ? "edge events" : "polling");
    } catch (const epaper::Error& error) {
        std::printf("error: %s\n", error.what());
        return 1;
    }
    return 0;
}
