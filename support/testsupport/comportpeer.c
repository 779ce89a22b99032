/* A host program for the Windows suite: one pseudo-terminal held open for a whole run, linked where Wine looks for a COM port, with a peer that sends back every byte it gets. */
/*
 * Usage: comportpeer LINK PIDFILE [SECONDS]
 * Makes a pseudo-terminal pair, links LINK (for example <prefix>/dosdevices/com12) to its
 * slave side and returns once the link is in place, leaving a process that holds both sides
 * open and writes back to the line every byte the program on the port sends. Its process id
 * is in PIDFILE; it ends on SIGTERM, or by itself after SECONDS (default 3600) so that a run
 * that stopped half-way leaves nothing behind for long.
 *
 * One pair held for the whole run is what a COM port is: the line keeps the settings the last
 * handle left, where a link to /dev/ptmx gives every open a fresh pair with fresh settings.
 * The peer keeps the slave side open too, so the pair lives between the tests' handles.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t stopping = 0;

static void Stop(int signal_number) {
  (void)signal_number;
  stopping = 1;
}

/* Writes all of `size` bytes to the line; 0 when the line is gone. */
static int WriteAll(int fd, const unsigned char* bytes, ssize_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, (size_t)size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    bytes += n;
    size -= n;
  }
  return 1;
}

static void Echo(int master, int seconds) {
  const time_t end = time(NULL) + seconds;
  while (!stopping && time(NULL) < end) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    unsigned char chunk[4096];
    ssize_t n = read(master, chunk, sizeof(chunk));
    if (n > 0 && !WriteAll(master, chunk, n)) return;
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: %s LINK PIDFILE [SECONDS]\n", argv[0]);
    return 2;
  }
  const int seconds = argc == 4 ? atoi(argv[3]) : 3600;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  char slave[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slave, sizeof(slave)) != 0) {
    perror("comportpeer: pseudo-terminal");
    return 1;
  }
  int held = open(slave, O_RDWR | O_NOCTTY);
  if (held < 0) {
    perror("comportpeer: slave side");
    return 1;
  }
  /* The line starts raw, as a COM port does: no echo, no line editing, no translations. */
  struct termios t;
  if (tcgetattr(held, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(held, TCSANOW, &t);
  }
  unlink(argv[1]);
  if (symlink(slave, argv[1]) != 0) {
    perror("comportpeer: link");
    return 1;
  }

  fflush(NULL);
  pid_t child = fork();
  if (child < 0) {
    perror("comportpeer: fork");
    unlink(argv[1]);
    return 1;
  }
  if (child > 0) {
    FILE* pidfile = fopen(argv[2], "w");
    if (!pidfile || fprintf(pidfile, "%d\n", (int)child) < 0 || fclose(pidfile) != 0) {
      kill(child, SIGTERM);
      unlink(argv[1]);
      return 1;
    }
    return 0;
  }

  /* The peer: away from the test's terminal and output, so that the test that started it
     ends at once. */
  setsid();
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  signal(SIGHUP, SIG_IGN);
  Echo(master, seconds);
  close(held);
  close(master);
  return 0;
}
