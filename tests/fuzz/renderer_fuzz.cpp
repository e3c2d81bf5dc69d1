// The renderer under random edits of the model, on terminals of several
// sizes and kinds: after every frame, libvterm shows what the model holds
// in every cell both have, colours and blink included.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/renderer.h"
#include "core/screen.h"
#include "support/emulator.h"

namespace {

// A shorter terminal shows the key line on its own last row while it is
// on, else the model's row of that number.
void check_shows(const ktrl::testing::Emulator& term, const ktrl::Screen& model) {
    const int last_shows = model.key_line_shown() ? model.rows() : term.rows();
    for (int row = 1; row <= std::min(model.rows(), term.rows()); ++row) {
        const int model_row = term.rows() >= model.rows() || row < term.rows() ? row : last_shows;
        for (int column = 1; column <= std::min(model.columns(), term.columns()); ++column) {
            const ktrl::Cell want = model.cell(model_row, column);
            const auto shown = term.cell(row, column);
            const int code = want.code == 0 ? ' ' : want.code;
            if (shown.code != code || shown.background != ((want.attr >> 4) & 0x07)) std::abort();
            if (want.code != ' ' && want.code != 0 &&
                (shown.foreground != (want.attr & 0x0F) || shown.blink != ((want.attr & 0x80) != 0)))
                std::abort();
        }
    }
}

}  // namespace

// Byte 0 picks the terminal's size, and the bits of byte 1 pick its capabilities and the model's
// height; the rest are edits of three bytes each, a choice and two arguments. One or two bytes
// left at the end are ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int sizes[][2] = {{25, 80}, {30, 100}, {24, 80}, {10, 30}, {50, 132}};
    const int* shape = sizes[data[0] % 5];
    ktrl::testing::Emulator term(shape[0], shape[1]);
    ktrl::TerminalCapabilities capabilities;
    if ((data[1] & 1) != 0) capabilities.shapes = ktrl::CursorShapes::linux_console;
    if ((data[1] & 4) != 0) capabilities.back_colour_erase = false;
    if ((data[1] & 8) != 0) capabilities.erase_line = false;
    if ((data[1] & 16) != 0) capabilities.scroll_region = false;
    ktrl::Renderer renderer(shape[0], shape[1], capabilities);
    ktrl::Screen model((data[1] & 2) != 0 ? 43 : 25, 80);
    for (std::size_t i = 2; i + 2 < size; i += 3) {
        const std::uint8_t a = data[i + 1];
        const std::uint8_t b = data[i + 2];
        switch (data[i] % 9) {
            case 0: model.set_color(a % 32, b % 16); break;
            case 1: model.locate(1 + a % model.rows(), 1 + b % 80); break;
            case 2: model.write_char(a); break;
            case 3: model.print_line(std::string(a % 200, static_cast<char>(b))); break;
            case 4: model.put_glyph(a); break;
            case 5:
                if (a % 8 == 0) model.clear_screen();
                break;
            case 6:
                if (a % 4 == 0) model.set_key_line_shown(!model.key_line_shown());
                break;
            case 7:
                if (a % 8 == 0) {
                    // These bytes move the cursor, change the colours and overwrite cells behind
                    // the renderer's back. Without forget(), the next frame could still count on
                    // what it drew before.
                    term.feed("\x1b[H\x1b[41;93mscribbled over");  // the terminal was taken from us
                    renderer.forget();
                }
                break;
            default:
                term.feed(renderer.frame(model));
                check_shows(term, model);
                break;
        }
    }
    // Edits made since the last drawn frame, or in an input that never asked for one, are checked
    // here.
    term.feed(renderer.frame(model));
    check_shows(term, model);
    return 0;
}
