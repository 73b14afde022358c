// Starts the companion with the one capability it needs to read the game
// where the system keeps programs from reading processes they did not
// start. The package's setup gives this small file that capability, and
// lets only the members of one group run it, when the administrator says
// so; the program itself never carries it. The capability goes on as an
// ambient one, which the program drops at once for everything it starts.
// Without the capability (not granted, or run by root) it simply starts
// the program.
#include <linux/capability.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv) {
  (void)argc;
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {{0}};
  const unsigned bit = 1u << CAP_SYS_PTRACE;
  if (syscall(SYS_capget, &header, data) == 0 && (data[0].permitted & bit)) {
    data[0].inheritable |= bit;
    if (syscall(SYS_capset, &header, data) == 0) prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_SYS_PTRACE, 0, 0);
  }
  // The window's class and the program's name follow the first argument.
  argv[0] = (char*)QM_PROGRAM_NAME;
  execv(QM_PROGRAM_PATH, argv);
  perror(QM_PROGRAM_PATH);
  return 127;
}
