// A file-size limit (`ulimit -f`) met by a write raises SIGXFSZ, whose
// default action ends the process mid-write, leaving temporary files behind.
#pragma once

namespace epd_host {

// SIGXFSZ, while it has its default action, given a handler that does
// nothing, so that a write past the limit fails with EFBIG ("File too
// large") like any other write error and the program can say so and clean
// up. A signal the program handles or ignores is left alone; being a
// handler rather than SIG_IGN, it is reset to the default in any program
// the process executes.
void turn_file_size_signal_into_error();

}  // namespace epd_host
