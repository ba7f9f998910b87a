// xscroll: turn the wheel over a window through XTEST at a steady rate and count its repaints.
//   xscroll -p X,Y -r X,Y,W,H [-n CLICKS] [-i INTERVAL_MS] [-b BUTTON] [-s SETTLE_MS] [-t TIMEOUT_MS]
// The pointer is moved to X,Y (which picks the window), then CLICKS presses of BUTTON (5: down,
// 4: up) are sent, one every INTERVAL_MS. A frame is a repaint that changed the screen: on every
// Damage of a top-level window the root's pixels in the rectangle are read, and a frame counted
// when they differ from the last read. It ends when no Damage came for SETTLE_MS after the last
// press, or at TIMEOUT_MS. One JSON line, times in ms after the first press was sent:
//   frames        screen changes in the rectangle
//   first, last   the first and the last of them
//   sent          when the last press was sent
//   damage        Damage events of the top-level windows
//   ms_per_frame  (last - first) / (frames - 1), -1 below two frames
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display* d;
static Window root;
static int rx, ry, rw, rh;
static char* prev;
static size_t prev_len;

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
static int ignore_err(Display* dd, XErrorEvent* e)
{
    (void)dd;
    (void)e;
    return 0;
}

/* 1 when the rectangle's pixels differ from the last read, which they replace */
static int changed(void)
{
    XImage* im = XGetImage(d, root, rx, ry, rw, rh, AllPlanes, ZPixmap);
    if (!im)
        return 0;
    size_t n = (size_t)im->bytes_per_line * im->height;
    int ch = 0;
    if (!prev || prev_len != n) {
        free(prev);
        prev = malloc(n);
        prev_len = n;
        memcpy(prev, im->data, n);
    } else if (memcmp(prev, im->data, n)) {
        memcpy(prev, im->data, n);
        ch = 1;
    }
    XDestroyImage(im);
    return ch;
}

static void usage(void)
{
    fprintf(stderr,
            "usage: xscroll -p X,Y -r X,Y,W,H [-n CLICKS] [-i INTERVAL_MS] [-b BUTTON] "
            "[-s SETTLE_MS] [-t TIMEOUT_MS]\n");
    exit(2);
}

int main(int argc, char** argv)
{
    int px = -1, py = -1, clicks = 40, interval = 25, button = 5, settle = 500, timeout = 20000;
    rw = 0;
    for (int a = 1; a < argc; a += 2) {
        if (a + 1 >= argc)
            usage();
        const char *o = argv[a], *v = argv[a + 1];
        if (!strcmp(o, "-p")) {
            if (sscanf(v, "%d,%d", &px, &py) != 2)
                usage();
        } else if (!strcmp(o, "-r")) {
            if (sscanf(v, "%d,%d,%d,%d", &rx, &ry, &rw, &rh) != 4)
                usage();
        } else if (!strcmp(o, "-n"))
            clicks = atoi(v);
        else if (!strcmp(o, "-i"))
            interval = atoi(v);
        else if (!strcmp(o, "-b"))
            button = atoi(v);
        else if (!strcmp(o, "-s"))
            settle = atoi(v);
        else if (!strcmp(o, "-t"))
            timeout = atoi(v);
        else
            usage();
    }
    if (px < 0 || rw <= 0 || rh <= 0 || clicks < 1 || interval < 1 || button < 1)
        usage();
    d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xscroll: no display\n");
        return 2;
    }
    XSetErrorHandler(ignore_err);
    int dmg_ev, dmg_err;
    if (!XDamageQueryExtension(d, &dmg_ev, &dmg_err)) {
        fprintf(stderr, "xscroll: no DAMAGE\n");
        return 2;
    }
    root = DefaultRootWindow(d);
    Window r, parent, *kids;
    unsigned int nk;
    if (XQueryTree(d, root, &r, &parent, &kids, &nk)) {
        for (unsigned int i = 0; i < nk; i++)
            XDamageCreate(d, kids[i], XDamageReportNonEmpty);
        if (kids)
            XFree(kids);
    }
    XTestFakeMotionEvent(d, -1, px, py, 0);
    XSync(d, False);
    /* the pointer's arrival may repaint (a hover); that is not scrolling */
    usleep(300 * 1000);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == dmg_ev + XDamageNotify)
            XDamageSubtract(d, ((XDamageNotifyEvent*)&e)->damage, None, None);
    }
    changed();

    double t0 = now_ms(), sent = -1, first = -1, last = -1, lastd = t0;
    int n = 0, frames = 0, damage = 0;
    int fd = ConnectionNumber(d);
    for (;;) {
        double t = now_ms();
        if (t - t0 > timeout)
            break;
        if (n < clicks && t >= t0 + (double)n * interval) {
            XTestFakeButtonEvent(d, button, True, 0);
            XTestFakeButtonEvent(d, button, False, 0);
            XFlush(d);
            sent = now_ms() - t0;
            n++;
            continue;
        }
        if (n == clicks && t - lastd > settle && t - t0 - sent > settle)
            break;
        if (!XPending(d)) {
            double wait = n < clicks ? t0 + (double)n * interval - t : 4;
            struct pollfd pf = { fd, POLLIN, 0 };
            poll(&pf, 1, wait < 0 ? 0 : wait > 4 ? 4 : (int)wait + 1);
        }
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != dmg_ev + XDamageNotify)
                continue;
            XDamageSubtract(d, ((XDamageNotifyEvent*)&e)->damage, None, None);
            damage++;
            lastd = now_ms();
            if (changed()) {
                double te = now_ms() - t0;
                if (first < 0)
                    first = te;
                last = te;
                frames++;
            }
        }
    }
    double per = frames >= 2 ? (last - first) / (frames - 1) : -1;
    printf("{\"clicks\": %d, \"frames\": %d, \"first\": %.2f, \"last\": %.2f, \"sent\": %.2f, \"damage\": %d, "
           "\"ms_per_frame\": %.3f}\n",
           n, frames, first, last, sent, damage, per);
    return 0;
}
