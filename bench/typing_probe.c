/* The driver of bench/typing.sh: sends keys or wheel steps to one window through the
 * X server's test extension, one at a time and paced, and measures what each costs the
 * program behind the window: the time from the press to the window's first damage, the
 * damage reports the window got, and the processor time of the program's process (all
 * its threads, from /proc) until the next step. With a frame log (the program's own
 * record of its frames, ORVANE_FRAME_LOG) it also counts the frames the program drew
 * after each step.
 *
 * Usage: typing_probe WINDOW PID FRAME_LOG|- type TEXT INTERVAL_MS
 *        typing_probe WINDOW PID FRAME_LOG|- wheel STEPS INTERVAL_MS X Y
 *        typing_probe WINDOW PID FRAME_LOG|- keys "COMBO COMBO ..." INTERVAL_MS
 * A combo is key names joined by "+", as X names them, with ctrl, shift and alt for the
 * left modifier keys: "ctrl+Tab", "ctrl+shift+p", "Escape".
 * Prints one line per step: "step N latency_us L damage D cpu_us C frames F presents P
 * pixels X" (presents: those of a drawn frame's picture again, such as a caret's blink or
 * a layer's fade; pixels: the area repainted by both), then "total cpu_us C": the
 * process's time over all steps and half a second after the last, threads that ended
 * included.
 * Build: cc -O2 -Wall -Wextra typing_probe.c -lX11 -lXtst -lXdamage -lXfixes */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

/* The time on a processor of every thread of the process now running, in microseconds. */
static long long threads_cpu_us(int pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", pid);
  DIR* dir = opendir(path);
  if (!dir) return -1;
  long long total = 0;
  struct dirent* e;
  while ((e = readdir(dir))) {
    if (e->d_name[0] == '.') continue;
    char stat[320];
    snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", pid, e->d_name);
    FILE* f = fopen(stat, "r");
    if (!f) continue;
    long long ns = 0;
    if (fscanf(f, "%lld", &ns) == 1) total += ns / 1000;
    fclose(f);
  }
  closedir(dir);
  return total;
}

/* The process's user and system time, threads that ended included, in microseconds. */
static long long process_cpu_us(int pid) {
  char path[64], buf[4096];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* p = strrchr(buf, ')');
  if (!p) return -1;
  unsigned long utime = 0, stime = 0;
  /* After the command: state, then fields 4..13, then utime (14) and stime (15). */
  if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
    return -1;
  return (long long)(utime + stime) * 1000000 / sysconf(_SC_CLK_TCK);
}

static int damage_event;

/* Waits until `deadline` for damage reports of the window; the time of the first one
 * after `since` goes to *first (when it is still 0). Returns the number of reports. */
static int collect_damage(Display* dpy, long long deadline, long long since, long long* first) {
  int reports = 0;
  int fd = ConnectionNumber(dpy);
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != damage_event + XDamageNotify) continue;
      XDamageNotifyEvent* d = (XDamageNotifyEvent*)&ev;
      if (d->more) continue; /* one report per batch of rectangles */
      ++reports;
      long long t = now_us();
      if (first && !*first && t >= since) *first = t;
    }
    long long left = deadline - now_us();
    if (left <= 0) return reports;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv = {left / 1000000, left % 1000000};
    if (select(fd + 1, &set, NULL, NULL, &tv) < 0 && errno != EINTR) return reports;
  }
}

/* The frame log: one line per frame, "frame START_US END_US ..." or "blink ...". */
typedef struct {
  long long start;
  int drawn;
  double pixels;
} Frame;

static Frame* read_frames(const char* path, size_t* count) {
  *count = 0;
  if (strcmp(path, "-") == 0) return NULL;
  FILE* f = fopen(path, "r");
  if (!f) return NULL;
  size_t cap = 1024;
  Frame* out = malloc(cap * sizeof *out);
  char kind[16];
  long long start, end;
  char rest[256];
  while (fscanf(f, "%15s %lld %lld", kind, &start, &end) == 3) {
    if (!fgets(rest, sizeof rest, f)) rest[0] = 0;
    if (*count == cap) out = realloc(out, (cap *= 2) * sizeof *out);
    out[*count].start = start;
    out[*count].drawn = strcmp(kind, "frame") == 0;
    out[*count].pixels = atof(rest);
    ++*count;
  }
  fclose(f);
  return out;
}

/* The keycode and shift state that type `c` on the server's keyboard map. */
static int key_for(Display* dpy, char c, KeyCode* code, int* shift) {
  KeySym sym;
  if (c == '\n')
    sym = XK_Return;
  else if (c == ' ')
    sym = XK_space;
  else {
    char name[2] = {c, 0};
    sym = XStringToKeysym(name);
    if (sym == NoSymbol) {
      static const struct {
        char c;
        const char* name;
      } names[] = {{'(', "parenleft"}, {')', "parenright"}, {';', "semicolon"}, {'+', "plus"},
                   {'=', "equal"},     {',', "comma"},      {'_', "underscore"}, {'*', "asterisk"},
                   {'.', "period"},    {'-', "minus"},      {'<', "less"},       {'>', "greater"},
                   {'[', "bracketleft"}, {']', "bracketright"}, {'"', "quotedbl"}, {'/', "slash"}};
      for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (names[i].c == c) sym = XStringToKeysym(names[i].name);
    }
  }
  if (sym == NoSymbol) return 0;
  *code = XKeysymToKeycode(dpy, sym);
  if (!*code) return 0;
  *shift = XkbKeycodeToKeysym(dpy, *code, 0, 0) != sym;
  return 1;
}

/* Presses and releases the keys of `combo` ("ctrl+shift+p"), modifiers first. */
static int send_combo(Display* dpy, const char* combo) {
  KeyCode codes[8];
  int n = 0;
  char copy[128];
  snprintf(copy, sizeof copy, "%s", combo);
  for (char* part = strtok(copy, "+"); part && n < 8; part = strtok(NULL, "+")) {
    const char* name = strcmp(part, "ctrl") == 0    ? "Control_L"
                       : strcmp(part, "shift") == 0 ? "Shift_L"
                       : strcmp(part, "alt") == 0   ? "Alt_L"
                                                    : part;
    KeySym sym = XStringToKeysym(name);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (!code) {
      fprintf(stderr, "typing_probe: no key '%s'\n", part);
      return 0;
    }
    codes[n++] = code;
  }
  for (int i = 0; i < n; ++i) XTestFakeKeyEvent(dpy, codes[i], True, CurrentTime);
  for (int i = n; i-- > 0;) XTestFakeKeyEvent(dpy, codes[i], False, CurrentTime);
  return 1;
}

typedef struct {
  long long sent;
  long long latency;
  int damage;
  long long cpu;
} Step;

int main(int argc, char** argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: typing_probe WINDOW PID FRAME_LOG type TEXT INTERVAL_MS\n"
                    "       typing_probe WINDOW PID FRAME_LOG wheel STEPS INTERVAL_MS X Y\n"
                    "       typing_probe WINDOW PID FRAME_LOG keys \"COMBO ...\" INTERVAL_MS\n");
    return 2;
  }
  Window win = (Window)strtoul(argv[1], NULL, 0);
  int pid = atoi(argv[2]);
  const char* log = argv[3];
  const char* mode = argv[4];
  int wheel = strcmp(mode, "wheel") == 0;
  int keys = strcmp(mode, "keys") == 0;
  const char* text = argv[5];
  /* The combos of keys mode, split at spaces. */
  char* combos[512];
  int combo_count = 0;
  if (keys) {
    char* list = strdup(text);
    for (char* c = strtok(list, " "); c && combo_count < 512; c = strtok(NULL, " "))
      combos[combo_count++] = c;
  }
  int steps = wheel ? atoi(argv[5]) : keys ? combo_count : (int)strlen(text);
  long long interval = atoll(argv[6]) * 1000;
  if (wheel && argc < 9) return 2;

  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "typing_probe: no display\n");
    return 1;
  }
  int error_base, major, minor;
  if (!XDamageQueryExtension(dpy, &damage_event, &error_base) ||
      !XTestQueryExtension(dpy, &error_base, &error_base, &major, &minor)) {
    fprintf(stderr, "typing_probe: the server lacks DAMAGE or XTEST\n");
    return 1;
  }
  XDamageCreate(dpy, win, XDamageReportRawRectangles);
  XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
  if (wheel) XTestFakeMotionEvent(dpy, -1, atoi(argv[7]), atoi(argv[8]), CurrentTime);
  XSync(dpy, False);
  /* What the focus change and the pointer's arrival drew is not the first step's. */
  collect_damage(dpy, now_us() + 300000, 0, NULL);

  Step* out = calloc((size_t)steps, sizeof *out);
  const long long process_before = process_cpu_us(pid);
  KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L);
  for (int i = 0; i < steps; ++i) {
    long long before = threads_cpu_us(pid);
    long long sent = now_us();
    if (wheel) {
      XTestFakeButtonEvent(dpy, 5, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 5, False, CurrentTime);
    } else if (keys) {
      if (!send_combo(dpy, combos[i])) return 1;
    } else {
      KeyCode code;
      int shift;
      if (!key_for(dpy, text[i], &code, &shift)) {
        fprintf(stderr, "typing_probe: no key types '%c'\n", text[i]);
        return 1;
      }
      if (shift) XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
      XTestFakeKeyEvent(dpy, code, True, CurrentTime);
      XTestFakeKeyEvent(dpy, code, False, CurrentTime);
      if (shift) XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
    }
    XFlush(dpy);
    long long first = 0;
    out[i].damage = collect_damage(dpy, sent + interval, sent, &first);
    out[i].sent = sent;
    out[i].latency = first ? first - sent : -1;
    out[i].cpu = threads_cpu_us(pid) - before;
  }
  /* The frames of the last step, and the answers that follow it, settle. */
  collect_damage(dpy, now_us() + 500000, 0, NULL);

  size_t frames = 0;
  Frame* log_frames = read_frames(log, &frames);
  for (int i = 0; i < steps; ++i) {
    long long end = i + 1 < steps ? out[i + 1].sent : out[i].sent + interval;
    int drawn = -1, presents = -1;
    double pixels = -1;
    if (log_frames) {
      drawn = presents = 0;
      pixels = 0;
      for (size_t f = 0; f < frames; ++f) {
        if (log_frames[f].start < out[i].sent || log_frames[f].start >= end) continue;
        ++*(log_frames[f].drawn ? &drawn : &presents);
        pixels += log_frames[f].pixels;
      }
    }
    printf("step %d latency_us %lld damage %d cpu_us %lld frames %d presents %d pixels %.0f\n",
           i + 1, out[i].latency, out[i].damage, out[i].cpu, drawn, presents, pixels);
  }
  printf("total cpu_us %lld\n", process_cpu_us(pid) - process_before);
  free(out);
  free(log_frames);
  XCloseDisplay(dpy);
  return 0;
}
