#pragma once
// Confinement of the decode helper once it holds everything it needs (the open input, the
// output pipe, its limits): a seccomp filter that lets the process compute, manage its memory,
// read the input, write the pipe and end, and kills it on any other system call. No file can
// be opened or created, no socket made, no program started.

namespace decoder {

// Forbids gaining privileges (the filter's precondition) and installs the filter for every
// thread of the process. False when the system refused; the caller must not decode then.
bool EnterSandbox();

}  // namespace decoder
