// Reading the keyboard: standard input as a terminal in raw mode, or as a
// redirected byte stream.
#pragma once

namespace ktrl {

// The short pause of the report's key wait.
void pause_before_key_wait();
// Drops every key typed so far, in the terminal and in our own buffer.
void discard_typeahead();
// Waits for one key, which is not shown; the end of input ends the wait too.
void wait_for_any_key();

}  // namespace ktrl
