// Bytes from a terminal through the key decoder into the line editor and
// its view: the same keys however the bytes are split, a bounded decoder,
// a line of at most 255 characters, and a cursor within the screen.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/key_decoder.h"
#include "core/line_editor.h"

namespace {

std::vector<ktrl::Key> decode(std::string_view bytes, std::size_t chunk) {
    ktrl::KeyDecoder decoder;
    std::vector<ktrl::Key> keys;
    while (!bytes.empty()) {
        const std::size_t take = std::min(chunk, bytes.size());
        decoder.push(bytes.substr(0, take));
        bytes.remove_prefix(take);
        while (auto key = decoder.next()) keys.push_back(*key);
        if (decoder.pending_bytes() > ktrl::KeyDecoder::kMaxSequence + 8) std::abort();
    }
    while (auto key = decoder.expire()) keys.push_back(*key);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 7;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto keys = decode(bytes, chunk);
    if (keys != decode(bytes, bytes.size() + 1)) std::abort();

    ktrl::Screen screen;
    screen.locate(1 + data[0] % 24, 1 + data[0] % 80);
    ktrl::LineEditor editor;
    ktrl::EntryView view(screen);
    for (const ktrl::Key& key : keys) {
        const ktrl::EditOutcome outcome = editor.apply(key);
        if (outcome.toggle_key_line) screen.set_key_line_shown(!screen.key_line_shown());
        view.show(outcome, editor);
        if (editor.line().size() > ktrl::LineEditor::kMaxLength || editor.position() > editor.line().size())
            std::abort();
        if (screen.cursor_row() < 1 || screen.cursor_row() > screen.rows()) std::abort();
        if (screen.cursor_column() < 1 || screen.cursor_column() > screen.columns()) std::abort();
        if (outcome.finished || outcome.broke) break;
    }
    return 0;
}
