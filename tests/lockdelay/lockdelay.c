/* A preloaded stand-in for pthread_mutex_lock that delays every lock taken on a thread other than
 * the main one by 2 ms, so that a test racing its own workers fails every run instead of 1 in
 * hundreds. Use: LD_PRELOAD=build-test/tests/lockdelay/libnorvane_lockdelay.so <test program>. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

typedef int (*lock_function)(pthread_mutex_t*);

static lock_function real_lock;

/* Resolved before main, while only the main thread runs, so that no worker's first lock races the
 * look-up. */
__attribute__((constructor)) static void resolve(void) {
  real_lock = (lock_function)dlsym(RTLD_NEXT, "pthread_mutex_lock");
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (!real_lock) resolve();
  if (gettid() != getpid()) {
    struct timespec delay = {0, 2 * 1000 * 1000};
    /* A signal may cut the sleep short; the lock is then only delayed less. */
    nanosleep(&delay, NULL);
  }
  return real_lock(mutex);
}
