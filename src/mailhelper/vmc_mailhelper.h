// The work of the mail helper program: one dialogue with a mail server per start. The scheduler writes
// the request, password included, to the helper's standard input, never to its arguments or environment,
// where other users' tools could read it, and reads the result from its standard output.
#pragma once

namespace vmc {

// Reads the request from in, holds the dialogue, aborted when in is closed, and writes its result to out;
// an unreadable request is answered with its error. Returns the exit code: 0 once the result is written,
// 1 when it cannot be.
int ServeMailDialogue(int in, int out);

} // namespace vmc
