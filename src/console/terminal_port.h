// What the console services need of the system, as small interfaces that
// the Linux layer implements and the tests can fake: somewhere to send
// bytes, the terminal with its size and its questions, and the keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/cursor_report.h"
#include "core/key.h"
#include "core/terminal_capabilities.h"

namespace ktrl {

class ByteOutput {
public:
    virtual ~ByteOutput() = default;
    // Sends all of the bytes, in one write where the system takes them so;
    // an output that is closed or failing loses the rest silently.
    virtual void write(std::string_view bytes) = 0;
};

class TerminalOutput : public ByteOutput {
public:
    virtual std::optional<TerminalSize> size() = 0;
    // What the terminal can show, handed over once to what draws on it.
    virtual TerminalCapabilities take_capabilities() = 0;
    // The bytes that give the terminal back, kept ready for an end that
    // cannot wait for the screen service: a signal.
    virtual void prepare_hand_back(std::string_view bytes) = 0;
    // Sends the terminal a question, which it answers on the keys; false
    // where the question could not be sent.
    virtual bool ask(std::string_view questions) = 0;
};

class KeySource {
public:
    virtual ~KeySource() = default;
    // The next key, waiting for it; or the continue or resize that woke the
    // wait, with the terminal taken again; neither at the end of input.
    virtual KeyRead next_key() = 0;
    // The next key only if it is already waiting. A wake-up seen here is
    // kept for the next next_key().
    virtual std::optional<Key> waiting_key() = 0;
    // Plain characters already read and waiting, up to `most` of them, put
    // after `into`; how many. A paste goes in without a call for each byte.
    virtual std::size_t waiting_characters(std::string& /*into*/, std::size_t /*most*/) { return 0; }
    virtual void unread(Key key) = 0;
    // Whether the keys come from the terminal, which answers questions there.
    virtual bool from_terminal() const = 0;
    // The terminal's answers to the cursor question just sent (and, when
    // fenced, to the attributes question after it); keys that arrive
    // meanwhile are kept for later.
    virtual CursorAnswer read_cursor_answer(bool fenced) = 0;
    // Waits, a little, for the answers of questions whose wait ended before
    // they came, and takes them out of the input, so that whoever reads the
    // terminal next does not get them; waits for nothing when none is due.
    virtual void take_late_answers() {}
};

}  // namespace ktrl
