// Draws what the program shows a user as SVG pictures, from the program
// itself running in the pseudo-terminal and emulator of the tests. With
// --check, compares them with the committed pictures instead, so that the
// README never shows a screen the program no longer draws.
//
//   screenshot DIR           writes DIR/<scene>.svg for every scene
//   screenshot --check DIR   exits 1 when any picture differs
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "support/harness.h"
#include "support/texts.h"

using namespace ktrl::testing;

namespace {

// Picture units for one character cell. An 80 by 25 screen, for example, becomes 800 by 500. The
// offsets 15 and 3 used in svg_of assume this height, so they change with it.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;

// The standard 16 colours of PC colour text modes.
constexpr std::array<const char*, 16> kPalette = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                                  "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                                  "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// Only the characters that would break SVG element content are replaced. Quotes pass through
// unchanged, so the result must not be put inside an attribute value.
void escape_into(std::string& out, char32_t glyph) {
    switch (glyph) {
        case U'&': out += "&amp;"; return;
        case U'<': out += "&lt;"; return;
        case U'>': out += "&gt;"; return;
        default: ktrl::append_utf8(glyph, out);
    }
}

// A blank shows no foreground: the renderer may leave any there.
ShownCell as_seen(ShownCell cell) {
    // Without one fixed value here, a blank's unseen foreground could split a run in svg_of and
    // change the file's bytes, and --check would then report a difference nobody can see.
    if (cell.code == ' ') cell.foreground = 7;
    return cell;
}

// Joins neighbouring cells of equal colours in a row into one run, and draws each run as a
// background rectangle followed by its text. SVG paints in document order, so the text has to come
// after its rectangle. The same screen gives the same bytes, which the comparison in main relies
// on.
std::string svg_of(const Emulator& screen) {
    std::ostringstream svg;
    const int width = screen.columns() * kCellWidth;
    const int height = screen.rows() * kCellHeight;
    svg << R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" << width << "\" height=\"" << height
        << "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"16.6\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
    for (int row = 1; row <= screen.rows(); ++row) {
        // There is no increment here because the body moves on to the end of the run. The first
        // cell matches itself, so each pass takes at least one cell.
        for (int column = 1; column <= screen.columns();) {
            const ShownCell first = as_seen(screen.cell(row, column));
            int end = column;
            std::string text;
            while (end <= screen.columns()) {
                const ShownCell cell = as_seen(screen.cell(row, end));
                if (cell.foreground != first.foreground || cell.background != first.background) break;
                escape_into(text, ktrl::cp437_to_unicode(static_cast<std::uint8_t>(cell.code < 0 ? '?' : cell.code)));
                ++end;
            }
            const int x = (column - 1) * kCellWidth;
            const int y = (row - 1) * kCellHeight;
            // Colour 0 needs no rectangle, since the black one behind the whole picture already
            // shows there.
            if (first.background != 0) {
                svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << (end - column) * kCellWidth
                    << "\" height=\"" << kCellHeight << "\" fill=\""
                    << kPalette[static_cast<std::size_t>(first.background)] << "\"/>\n";
            }
            if (text.find_first_not_of(' ') != std::string::npos) {
                // The y value is the text's baseline, 15 down in a cell of 20. textLength keeps
                // the glyphs on the grid whatever font the viewer has: a run over columns 5 to 9
                // starts at x 40 and is 50 wide. Without xml:space, repeated blanks would collapse
                // and shift the words after them.
                svg << "<text x=\"" << x << "\" y=\"" << y + 15 << "\" textLength=\"" << (end - column) * kCellWidth
                    << R"(" xml:space="preserve" fill=")" << kPalette[static_cast<std::size_t>(first.foreground & 15)]
                    << "\">" << text << "</text>\n";
            }
            column = end;
        }
    }
    // Drawn last so that it lies over the cell. On row 1 it starts at 17 and is 2 high, leaving
    // one unit free below.
    if (screen.cursor_visible()) {
        svg << "<rect x=\"" << (screen.cursor_column() - 1) * kCellWidth << "\" y=\""
            << screen.cursor_row() * kCellHeight - 3 << "\" width=\"" << kCellWidth
            << "\" height=\"2\" fill=\"#AAAAAA\"/>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

// The order is the order of typing, and the scenes pick answers by position, so adding or moving
// one changes what they send.
const std::vector<std::string> kAnswers = {"C:\\KAPOST\\KAPOST.LOG",
                                           "C:\\BBS\\AREAS.BBS",
                                           "C:\\BBS\\KATREL.ANS",
                                           "The Sysop's Board",
                                           "1:234/567",
                                           "1",
                                           "0",
                                           "1.1"};

// The name is also the picture's file name, so renaming a scene makes --check look for a new file.
struct Scene {
    const char* name;
    std::function<void(PtyRun&)> play;  // leaves the screen to be pictured
};

// Types the first count answers, each with a carriage return. The count must not exceed the size
// of kAnswers.
void answer(PtyRun& run, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) run.send(kAnswers[i] + "\r");
}

const std::vector<Scene> kScenes = {
    {"menu", [](PtyRun& run) { run.wait_for_text(5, 5, kMenu); }},
    {"questionnaire",
     [](PtyRun& run) {
         run.wait_for_text(5, 5, kMenu);
         run.send("C\r");
         answer(run, 7);
         // The last answer goes without a carriage return, so the questionnaire is still open when
         // pictured. The wait that follows holds until the typed text is on the screen.
         run.send(kAnswers[7]);
         run.wait_for_text(15, 66, kAnswers[7]);
     }},
    {"closing",
     [](PtyRun& run) {
         run.wait_for_text(5, 5, kMenu);
         run.send("C\r");
         answer(run, 8);
         run.wait_exit();
     }},
    {"reset",
     [](PtyRun& run) {
         run.wait_for_text(5, 5, kMenu);
         run.send("R\r");
         run.wait_exit();
     }},
};

// A file that cannot be opened reads as an empty string, which never equals a picture, so --check
// counts a missing one as differing.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::cerr << "usage: screenshot [--check] DIR\n";
        return 2;
    }
    const std::string dir = argv[argc - 1];
    int differing = 0;
    for (const Scene& scene : kScenes) {
        // Each scene gets its own directory and program run, so files written in one cannot alter
        // the next.
        WorkDir work;
        PtyRun run(work);
        scene.play(run);
        run.settle(50ms);
        const std::string picture = svg_of(run.screen());
        const std::string path = dir + "/" + scene.name + ".svg";
        if (check) {
            if (read_file(path) != picture) {
                std::cerr << path << " is not what the program draws today; run: screenshot " << dir << "\n";
                // The loop goes on after a mismatch, so one run names every differing picture.
                ++differing;
            }
        } else {
            std::ofstream(path, std::ios::binary) << picture;
        }
        // The picture is already taken, so ending the program here cannot affect it.
        run.send("\x03\x03");
        run.press_until_exit("\x03");
        if (!run.terminal_settings_unchanged()) return 3;
    }
    return differing == 0 ? 0 : 1;
}
