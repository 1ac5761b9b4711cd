// A stand-in for a few system calls, loaded into a program under test with
// LD_PRELOAD, for what a test cannot make the system do on demand:
//
//   MCEVAL_STAND_IN_FAIL_FSYNC=2,5   the 2nd and the 5th call of fsync (or
//                                    fdatasync) fail with EIO; "all" for
//                                    every one. Unset: none fails.
//   MCEVAL_STAND_IN_LOG=/path/log    each fsync, fdatasync and flock call is
//                                    appended to the file, one line each:
//                                      fsync 4 /tmp/x/runs.csv -> 0
//                                      flock 4 LOCK_EX|LOCK_NB /tmp/x/runs.csv -> 0
//                                      fsync 4 /tmp/x/runs.csv -> EIO
//                                    the descriptor, the operation (flock),
//                                    what the descriptor is open on, and the
//                                    result (0, or the errno's name).
//   MCEVAL_STAND_IN_FAIL_FLOCK=ENOLCK every flock call fails with ENOLCK
//                                    (a network file system without its
//                                    lock manager), or with EIO for EIO.
//   MCEVAL_STAND_IN_CONTINUE_AT_TCFLUSH=1
//                                    each tcflush is preceded by a SIGCONT
//                                    to the process itself, as a "kill -CONT"
//                                    arriving at that moment would be.
//   MCEVAL_STAND_IN_STOP_AT_TCFLUSH=1
//                                    each tcflush is preceded by a SIGTSTP
//                                    to the process itself, as a Ctrl-Z
//                                    typed at that moment would be.
//
// Everything else goes to the real calls. Only async-signal-safe calls are
// used here, so that a call from a signal handler is logged safely too.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace {

std::atomic<int> g_syncs{0};

// Whether the numbered sync is one the environment asks to fail.
bool asked_to_fail(int number) {
  const char* list = getenv("MCEVAL_STAND_IN_FAIL_FSYNC");
  if (list == nullptr || *list == '\0') return false;
  if (strcmp(list, "all") == 0) return true;
  for (const char* at = list; *at != '\0';) {
    char* end = nullptr;
    const long value = strtol(at, &end, 10);
    if (end == at) return false;
    if (value == number) return true;
    at = *end == ',' ? end + 1 : end;
  }
  return false;
}

void append(char* line, std::size_t& size, std::size_t capacity, const char* text) {
  while (*text != '\0' && size + 1 < capacity) line[size++] = *text++;
  line[size] = '\0';
}

void append_number(char* line, std::size_t& size, std::size_t capacity, long value) {
  char digits[24];
  std::size_t count = 0;
  unsigned long rest = value < 0 ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) append(line, size, capacity, "-");
  while (count > 0) {
    const char digit[2] = {digits[--count], '\0'};
    append(line, size, capacity, digit);
  }
}

const char* error_name(int error_number) {
  switch (error_number) {
    case EIO:
      return "EIO";
    case EBADF:
      return "EBADF";
    case EINVAL:
      return "EINVAL";
    case EROFS:
      return "EROFS";
    case EWOULDBLOCK:
      return "EWOULDBLOCK";
    case EINTR:
      return "EINTR";
    case ENOLCK:
      return "ENOLCK";
    default:
      return "error";
  }
}

void log_call(const char* call, int fd, const char* operation, int result, int error_number) {
  const char* path = getenv("MCEVAL_STAND_IN_LOG");
  if (path == nullptr || *path == '\0') return;
  char line[1024];
  std::size_t size = 0;
  line[0] = '\0';
  append(line, size, sizeof line, call);
  append(line, size, sizeof line, " ");
  append_number(line, size, sizeof line, fd);
  if (operation != nullptr) {
    append(line, size, sizeof line, " ");
    append(line, size, sizeof line, operation);
  }
  char proc[64] = "/proc/self/fd/";
  std::size_t proc_size = strlen(proc);
  append_number(proc, proc_size, sizeof proc, fd);
  char target[512];
  const ssize_t length = readlink(proc, target, sizeof target - 1);
  target[length > 0 ? length : 0] = '\0';
  append(line, size, sizeof line, " ");
  append(line, size, sizeof line, length > 0 ? target : "?");
  append(line, size, sizeof line, result == 0 ? " -> 0" : " -> ");
  if (result != 0) append(line, size, sizeof line, error_name(error_number));
  append(line, size, sizeof line, "\n");
  const int log = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) return;
  (void)!write(log, line, size);
  close(log);
}

const char* lock_operation(int operation) {
  switch (operation) {
    case LOCK_SH:
      return "LOCK_SH";
    case LOCK_SH | LOCK_NB:
      return "LOCK_SH|LOCK_NB";
    case LOCK_EX:
      return "LOCK_EX";
    case LOCK_EX | LOCK_NB:
      return "LOCK_EX|LOCK_NB";
    case LOCK_UN:
      return "LOCK_UN";
    default:
      return "?";
  }
}

// Whether the environment sets the variable to 1.
bool switched_on(const char* variable) {
  const char* value = getenv(variable);
  return value != nullptr && strcmp(value, "1") == 0;
}

template <typename Call>
Call real(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

int stand_in_sync(const char* name, int fd) {
  using Sync = int (*)(int);
  const int number = ++g_syncs;
  int result = 0;
  int error_number = 0;
  if (asked_to_fail(number)) {
    result = -1;
    error_number = EIO;
  } else {
    static const Sync fsync_call = real<Sync>("fsync");
    static const Sync fdatasync_call = real<Sync>("fdatasync");
    result = (strcmp(name, "fsync") == 0 ? fsync_call : fdatasync_call)(fd);
    error_number = errno;
  }
  log_call(name, fd, nullptr, result, error_number);
  errno = error_number;
  return result;
}

}  // namespace

extern "C" {

int fsync(int fd) { return stand_in_sync("fsync", fd); }

int fdatasync(int fd) { return stand_in_sync("fdatasync", fd); }

int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  static const Flock flock_call = real<Flock>("flock");
  const char* fail = getenv("MCEVAL_STAND_IN_FAIL_FLOCK");
  int result = 0;
  int error_number = 0;
  if (fail != nullptr && strcmp(fail, "ENOLCK") == 0) {
    result = -1;
    error_number = ENOLCK;
  } else if (fail != nullptr && strcmp(fail, "EIO") == 0) {
    result = -1;
    error_number = EIO;
  } else {
    result = flock_call(fd, operation);
    error_number = errno;
  }
  log_call("flock", fd, lock_operation(operation), result, error_number);
  errno = error_number;
  return result;
}

int tcflush(int fd, int queue) {
  using Tcflush = int (*)(int, int);
  static const Tcflush tcflush_call = real<Tcflush>("tcflush");
  if (switched_on("MCEVAL_STAND_IN_CONTINUE_AT_TCFLUSH")) (void)raise(SIGCONT);
  if (switched_on("MCEVAL_STAND_IN_STOP_AT_TCFLUSH")) (void)raise(SIGTSTP);
  return tcflush_call(fd, queue);
}

}  // extern "C"
