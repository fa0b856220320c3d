// The work of the mail helper program: one dialogue with a mail server per start, with as many mails as
// the scheduler hands over. The scheduler writes the requests, password included, to the helper's
// standard input, never to its arguments or environment, where other users' tools could read it, and
// reads the answers from its standard output.
#pragma once

namespace vmc {

// Reads the dialogue from in and holds it, aborted when in is closed: the POP3 log-in, or the mails of
// the requests after it, each answered on out before the next is read. An unreadable request is answered
// with its error and ends the dialogue. Returns the exit code: 0 once the answers are written, 1 when the
// last cannot be.
int ServeMailDialogue(int in, int out);

} // namespace vmc
