/* A host application as the integration guide describes it, writing its own
 * key in the shared settings file while the intro writes DontShowIntro:
 *
 *   settings_host FILE lock|nolock rename|inplace PAUSE_US
 *   settings_host FILE hold MS
 *
 * Each round it reads FILE, checks that its last update is still there,
 * writes [Host] Counter=<its next number> keeping every other line, and
 * pauses. With "lock" it holds the guide's lock (flock on FILE.lock) from the
 * read to the end of the write. It stops when FILE.stop exists, or after 60
 * seconds, and prints "wrote" after its first write and at the end how often
 * its last update had been reverted. With "hold" it only takes the lock,
 * prints "held", keeps it MS milliseconds and prints "released". */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char path[4096], lockPath[4200], tmpPath[4200], stopPath[4200];

/* The guide's lock, with a bound on the wait. */
static int TakeLock(void) {
  int fd = open(lockPath, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  for (int i = 0; i < 5000; ++i) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    usleep(1000);
  }
  close(fd);
  return -1;
}

static size_t ReadAll(char* buf, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t got = 0;
  ssize_t n;
  while (got < size - 1 && (n = read(fd, buf + got, size - 1 - got)) > 0) got += (size_t)n;
  close(fd);
  buf[got] = '\0';
  return got;
}

/* The value of Counter= in the file, 0 without one. */
static long CounterIn(const char* text) {
  const char* at = strstr(text, "\nCounter=");
  return at ? strtol(at + 9, NULL, 10) : 0;
}

/* The text with the Counter line set to n (or [Host] and it appended). */
static size_t WithCounter(const char* text, long n, char* out, size_t size) {
  const char* at = strstr(text, "\nCounter=");
  if (!at)
    return (size_t)snprintf(out, size, "%s%s[Host]\nCounter=%ld\n", text,
                            text[0] && text[strlen(text) - 1] != '\n' ? "\n" : "", n);
  const char* end = strchr(at + 1, '\n');
  return (size_t)snprintf(out, size, "%.*s\nCounter=%ld%s", (int)(at - text), text, n, end ? end : "");
}

static int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[2], "hold") == 0) {
    snprintf(path, sizeof path, "%s", argv[1]);
    snprintf(lockPath, sizeof lockPath, "%s.lock", path);
    const int lock = TakeLock();
    if (lock < 0) return 1;
    printf("held\n");
    fflush(stdout);
    usleep((useconds_t)(atol(argv[3]) * 1000));
    close(lock);
    printf("released\n");
    return 0;
  }
  if (argc != 5) {
    fprintf(stderr, "usage: settings_host FILE lock|nolock rename|inplace PAUSE_US\n");
    return 2;
  }
  snprintf(path, sizeof path, "%s", argv[1]);
  snprintf(lockPath, sizeof lockPath, "%s.lock", path);
  snprintf(tmpPath, sizeof tmpPath, "%s.host-tmp", path);
  snprintf(stopPath, sizeof stopPath, "%s.stop", path);
  const int locking = strcmp(argv[2], "lock") == 0;
  const int inPlace = strcmp(argv[3], "inplace") == 0;
  const long pause = atol(argv[4]);
  static char text[1 << 16], out[(1 << 16) + 64];
  long last = 0, updates = 0, lost = 0;
  const time_t start = time(NULL);
  for (;;) {
    const int done = access(stopPath, F_OK) == 0 || time(NULL) - start > 60;
    const int lock = locking ? TakeLock() : -1;
    if (locking && lock < 0) {
      fprintf(stderr, "settings_host: no lock\n");
      return 1;
    }
    ReadAll(text, sizeof text);
    const long seen = CounterIn(text);
    if (seen != last) ++lost; /* its last update is gone */
    if (done) {
      if (lock >= 0) close(lock);
      break;
    }
    const size_t size = WithCounter(text, last + 1, out, sizeof out);
    int fd = inPlace ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                     : open(tmpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || WriteAll(fd, out, size) != 0 || close(fd) != 0 ||
        (!inPlace && rename(tmpPath, path) != 0)) {
      fprintf(stderr, "settings_host: cannot write: %s\n", strerror(errno));
      return 1;
    }
    ++last;
    ++updates;
    if (updates == 1) {
      printf("wrote\n");
      fflush(stdout);
    }
    if (lock >= 0) close(lock);
    usleep((useconds_t)pause);
  }
  printf("updates=%ld lost=%ld\n", updates, lost);
  return 0;
}
