/*
 * Runs a libvterm terminal in memory, so that tests can feed it output and read back what it would
 * show. While bytes are fed, callbacks record the cursor's settings, the bells and the terminal's
 * answers; cells and the cursor's position are read from libvterm on request. Rows and columns
 * count from 1 here and from 0 in libvterm.
 */
#include "support/emulator.h"

#include <vterm.h>

#include <array>
#include <utility>

#include "core/cp437.h"

namespace ktrl::testing {

namespace {

// SGR colour index back to the PC colour number.
constexpr std::array<int, 8> kPcOfSgr{0, 4, 2, 6, 1, 5, 3, 7};

// SGR counts red as 1 and blue as 4, the PC the other way round: index 1 gives 4, and bright index
// 12 gives 8 + 1 = 9. A default or non-indexed colour gives default_index; an index from 16 up
// gives -1, which no PC colour equals.
int pc_colour(const VTermColor& colour, int default_index) {
    if (!VTERM_COLOR_IS_INDEXED(&colour) || VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return default_index;
    const int index = colour.indexed.idx;
    if (index < 8) return kPcOfSgr[static_cast<std::size_t>(index)];
    if (index < 16) return 8 + kPcOfSgr[static_cast<std::size_t>(index - 8)];
    return -1;
}

}  // namespace

Emulator::Emulator(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm keeps the pointer, not a copy. All emulators share the table, and
    // the user pointer tells them apart, so an emulator must stay at its address while it lives.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks cb{};
        cb.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            return Emulator::on_settermprop(static_cast<int>(prop), value, user);
        };
        cb.bell = [](void* user) { return Emulator::on_bell(user); };
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_output_set_callback(
        vt_,
        [](const char* bytes, size_t length, void* user) {
            static_cast<Emulator*>(user)->answers_.append(bytes, length);
        },
        this);
    // The reset comes after the callbacks are set, so the cursor's starting properties reach them
    // too.
    vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() { vterm_free(vt_); }

std::string Emulator::take_answers() { return std::exchange(answers_, std::string()); }

int Emulator::on_settermprop(int prop, void* raw, void* user) {
    auto* self = static_cast<Emulator*>(user);
    auto* value = static_cast<VTermValue*>(raw);
    switch (static_cast<VTermProp>(prop)) {
        case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = value->boolean != 0; break;
        case VTERM_PROP_CURSORSHAPE: self->cursor_shape_ = value->number; break;
        case VTERM_PROP_CURSORBLINK: self->cursor_blink_ = value->boolean != 0; break;
        default: break;
    }
    // Returning 1 accepts the property; on 0 libvterm would not apply it.
    return 1;
}

int Emulator::on_bell(void* user) {
    ++static_cast<Emulator*>(user)->bells_;
    return 1;
}

// Presses Left and looks at what libvterm sends: ESC O D in application mode, ESC [ D otherwise.
// The key's bytes land in answers_, so the answers waiting there are set aside first and put back
// after.
bool Emulator::cursor_keys_in_application_mode() {
    std::string answers = std::exchange(answers_, std::string());
    vterm_keyboard_key(vt_, VTERM_KEY_LEFT, VTERM_MOD_NONE);
    const bool application = answers_ == "\x1bOD";
    answers_ = std::move(answers);
    return application;
}

void Emulator::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
}

void Emulator::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

ShownCell Emulator::cell(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    ShownCell shown;
    const char32_t glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    const auto code = unicode_to_cp437(glyph);
    // A glyph outside code page 437 becomes -1, which equals no character code; row_text() shows
    // it as '?'.
    shown.code = code ? *code : -1;
    shown.foreground = pc_colour(raw.fg, 7);
    shown.background = pc_colour(raw.bg, 0);
    shown.blink = raw.attrs.blink != 0;
    return shown;
}

std::string Emulator::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
        const int code = cell(row, column).code;
        text += code < 0 ? '?' : static_cast<char>(code);
    }
    return text;
}

int Emulator::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int Emulator::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

}  // namespace ktrl::testing
