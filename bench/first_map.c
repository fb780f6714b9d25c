/* Time from starting a program to the X server mapping its first top-level
 * window. Watches the root window for the children it gains (structure
 * events of the root's children), starts the command in its own process
 * group, and prints the milliseconds between the fork and the first map of a
 * window the window manager would manage (override-redirect pop-ups do not
 * count), then the command's processor time (user and system) and its page
 * faults up to its end, which follows at once: the command and its children
 * are ended when the window maps.
 * Usage: first-map [-t SECONDS] COMMAND [ARGUMENT...]
 * Output: one line, "WALL_MS CPU_MS PAGE_FAULTS".
 * Exit status: 0 with the line printed; 1 when the command ended or the time
 * ran out before a window mapped (default 30 s); 2 on a usage or X error. */
#define _DEFAULT_SOURCE /* wait4 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds_now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

/* Ends the command's process group and returns the command's resource use. */
static struct rusage end_command(pid_t child)
{
    struct rusage used;
    memset(&used, 0, sizeof used);
    /* The whole group: xterm's shell and urxvt's child go with it. */
    kill(-child, SIGTERM);
    double until = seconds_now() + 5.0;
    while (wait4(child, NULL, WNOHANG, &used) == 0) {
        if (seconds_now() > until) {
            kill(-child, SIGKILL);
            wait4(child, NULL, 0, &used);
            return used;
        }
        struct timespec pause = {0, 2000000};
        nanosleep(&pause, NULL);
    }
    return used;
}

int main(int argc, char **argv)
{
    double limit = 30.0;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "-t") == 0) {
        limit = atof(argv[2]);
        first = 3;
    }
    if (first >= argc || limit <= 0) {
        fprintf(stderr, "usage: first-map [-t SECONDS] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "first-map: cannot open the display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    double start = seconds_now();
    pid_t child = fork();
    if (child < 0) {
        perror("first-map: fork");
        return 2;
    }
    if (child == 0) {
        setpgid(0, 0);
        close(ConnectionNumber(display));
        execvp(argv[first], argv + first);
        fprintf(stderr, "first-map: cannot run %s: %s\n", argv[first], strerror(errno));
        _exit(127);
    }
    setpgid(child, child);

    struct pollfd watch = {ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                double mapped = seconds_now();
                struct rusage used = end_command(child);
                double cpu = used.ru_utime.tv_sec + used.ru_stime.tv_sec +
                             (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
                printf("%.2f %.2f %ld\n", (mapped - start) * 1000.0, cpu * 1000.0, used.ru_minflt + used.ru_majflt);
                XCloseDisplay(display);
                return 0;
            }
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "first-map: %s ended before mapping a window\n", argv[first]);
            return 1;
        }
        double left = start + limit - seconds_now();
        if (left <= 0) {
            fprintf(stderr, "first-map: no window within %.0f s\n", limit);
            end_command(child);
            return 1;
        }
        /* Wake up now and then to notice a command that ended. */
        int wait_ms = left > 0.05 ? 50 : (int)(left * 1000) + 1;
        if (poll(&watch, 1, wait_ms) < 0 && errno != EINTR) {
            perror("first-map: poll");
            end_command(child);
            return 2;
        }
    }
}
