#include "decoder/Sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace decoder {
namespace {

// What the helper was seen to call once confined, traced while it decoded sound and damaged
// files of every format the program offers: reading and seeking the input, the heap, the
// thread that watches the output pipe, libjpeg's look at the machine's memory (sysinfo), and
// abort() on a heap corruption (its own process only, below).
constexpr int kAllowed[] = {
    SCMP_SYS(read),          SCMP_SYS(lseek),     SCMP_SYS(brk),         SCMP_SYS(munmap),
    SCMP_SYS(mremap),        SCMP_SYS(madvise),   SCMP_SYS(futex),       SCMP_SYS(poll),
    SCMP_SYS(set_robust_list), SCMP_SYS(rseq),    SCMP_SYS(sysinfo),     SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),  SCMP_SYS(getpid),    SCMP_SYS(gettid),      SCMP_SYS(restart_syscall),
    SCMP_SYS(exit),          SCMP_SYS(exit_group),
};

// The C library asks for a descriptor's status through newfstatat with an empty path and
// AT_EMPTY_PATH, but the same call with a path looks the path up, whatever the descriptor: a
// filter cannot read the path, so it traps the call, and this handler answers it by fstat on
// the descriptor when the path is empty and refuses it otherwise. No path is ever looked up,
// and every path gets the same answer, so none can be told to exist.
#if defined(__x86_64__)
constexpr bool kTrapsStatus = true;
void AnswerStatusCall(int, siginfo_t* info, void* context) {
  greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  if (info->si_syscall != SYS_newfstatat) return;
  const int saved = errno;
  const long descriptor = long(int(registers[REG_RDI]));
  const auto* path = reinterpret_cast<const char*>(registers[REG_RSI]);
  const long flags = long(registers[REG_R10]);
  long result = -EACCES;
  if (descriptor >= 0 && path && path[0] == '\0' && (flags & AT_EMPTY_PATH)) {
    result = ::syscall(SYS_fstat, descriptor, registers[REG_RDX]);
    if (result < 0) result = -errno;
  }
  registers[REG_RAX] = greg_t(result);
  errno = saved;
}
#else
constexpr bool kTrapsStatus = false;
#endif

}  // namespace

bool EnterSandbox() {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // Set before the filter, which forbids changing signal handlers afterwards.
  if constexpr (kTrapsStatus) {
    struct sigaction answer {};
    answer.sa_sigaction = AnswerStatusCall;
    answer.sa_flags = SA_SIGINFO;
    sigemptyset(&answer.sa_mask);
    if (::sigaction(SIGSYS, &answer, nullptr) != 0) return false;
  }
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (!filter) return false;
  bool built = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
  for (const int call : kAllowed) built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  // Output goes to the pipe only; standard error is /dev/null, where the C library may still
  // report a heap corruption before it aborts.
  for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(descriptor))) == 0;
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(writev), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(descriptor))) == 0;
  }
  // Memory may be mapped and remapped, but never made executable: nothing new can run.
  for (const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)}) {
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
  }
  // libtiff and the standard streams ask the size of a descriptor through fstat, which the C
  // library makes as newfstatat with an empty path; the call is answered by the handler above
  // (fstat itself takes no path and is allowed). Where there is no handler, the filter can at
  // least insist on a descriptor (AT_FDCWD is negative) and AT_EMPTY_PATH.
  built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fstat), 0) == 0;
  if constexpr (kTrapsStatus) {
    built = built && seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 0) == 0;
  } else {
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 2,
                                      SCMP_A0(SCMP_CMP_LT, scmp_datum_t(0x80000000u)),
                                      SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
  }
  // The HEVC and AV1 decoders behind libheif decode on threads of their own. A thread of this
  // process may be started (clone with CLONE_THREAD shares everything and makes no new
  // process); clone3 keeps its flags in memory the filter cannot read, so it is answered "not
  // implemented", and the C library falls back to clone.
  built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                    SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
  built = built && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  // The AV1 decoder sizes its thread pool by the processors the helper may run on, and names
  // its threads; a refused name changes nothing.
  built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(sched_getaffinity), 0) == 0;
  built = built && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 0) == 0;
  // The XML parser behind exiv2's XMP reading seeds its hash tables with random bytes; without
  // getrandom it would open /dev/urandom.
  built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(getrandom), 0) == 0;
  // abort() signals its own process; no other process may be signalled.
  built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid()))) == 0;
  // The standard streams ask whether they write to a terminal; the answer "no" costs nothing.
  built = built && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl), 0) == 0;
  built = built && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return built;
}

}  // namespace decoder
